// Process-wide set-up of libxml2 and libxslt: where their reports go, which external loads they
// may make, and how reports become ParseError values.

#include <libxml/xmlIO.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/text/text.h"
#include "platform/xml/internal.h"

namespace korvo::xml::detail {

std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

xmlDoc* Require(xmlDoc* doc) {
  if (doc == nullptr) throw XmlError("the document was moved from");
  return doc;
}

// ---------------------------------------------------------------------------------------------
// Error capture. libxml2 and libxslt report through process-wide callbacks; they are pointed once
// at handlers that hand every report to the capture active on the calling thread, or drop it.
// Nothing ever reaches stderr.

void ErrorCapture::Add(const xmlError& e) {
  if (e.level < XML_ERR_ERROR || first_) return;
  first_ = CapturedError{e.code, e.line, e.int2, TrimLineEnd(Str(X(e.message)))};
  if (e.domain == XML_FROM_SCHEMASV || e.domain == XML_FROM_SCHEMASP) {
    // Schema reports carry the offending node; its line is the best position there is.
    if (first_->line == 0 && e.node != nullptr) {
      first_->line = static_cast<int>(xmlGetLineNo(static_cast<xmlNode*>(e.node)));
    }
    first_->column = 0;
  }
}

void ErrorCapture::AddText(const std::string& text) {
  text_ += text;
  if (text_.size() > 4096) text_.resize(4096);
}

std::string ErrorCapture::Describe(const std::string& fallback) const {
  if (first_ && !first_->message.empty()) {
    std::string out = first_->message;
    if (first_->line > 0) out += " (line " + std::to_string(first_->line) + ")";
    return out;
  }
  // Free-form reports come in pieces, several lines at times; they are given as one line.
  std::string text;
  for (char c : TrimLineEnd(text_)) {
    if (c == '\n') {
      if (!text.empty() && text.back() != ' ') text += ';';
      text += ' ';
    } else {
      text += c;
    }
  }
  return text.empty() ? fallback : text;
}

#if LIBXML_VERSION >= 21200
void OnStructuredError(void*, const xmlError* error) {
#else
void OnStructuredError(void*, xmlErrorPtr error) {
#endif
  if (error == nullptr) return;
  if (ErrorCapture* capture = ErrorCapture::Current()) capture->Add(*error);
}

void OnGenericError(void*, const char* format, ...) {
  ErrorCapture* capture = ErrorCapture::Current();
  if (capture == nullptr || format == nullptr) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  capture->AddText(buffer);
}

namespace {

__attribute__((format(printf, 2, 3))) void IgnoreMessage(void*, const char*, ...) {}

// ---------------------------------------------------------------------------------------------
// External loads. Every load of an external entity, DTD, schema include or stylesheet document
// goes through this loader; it refuses all of them except while a caller-named schema location
// is being compiled on this thread.

xmlExternalEntityLoader defaultLoader = nullptr;
thread_local int allowExternalLoads = 0;

xmlParserInputPtr GuardedLoader(const char* url, const char* id, xmlParserCtxtPtr context) {
  if (allowExternalLoads > 0 && defaultLoader != nullptr) return defaultLoader(url, id, context);
  if (ErrorCapture* capture = ErrorCapture::Current()) {
    capture->AddText(std::string("refused to load external resource '") + (url ? url : "") + "'\n");
  }
  return nullptr;
}

}  // namespace

AllowExternalLoads::AllowExternalLoads() { ++allowExternalLoads; }
AllowExternalLoads::~AllowExternalLoads() { --allowExternalLoads; }

void EnsureInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    defaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(GuardedLoader);
    // Defaults for threads that start using libxml2 later.
    xmlThrDefSetStructuredErrorFunc(nullptr, OnStructuredError);
    xmlThrDefSetGenericErrorFunc(nullptr, OnGenericError);
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, OnGenericError);
    xsltSetGenericDebugFunc(nullptr, IgnoreMessage);
    // Stylesheets never read or write files or the network (document(), xsl:include,
    // extension elements that write).
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    for (xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
      xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    }
    xsltSetDefaultSecurityPrefs(prefs);
  });
  // libxml2 keeps its error callbacks per thread.
  thread_local bool threadReady = false;
  if (!threadReady) {
    xmlSetStructuredErrorFunc(nullptr, OnStructuredError);
    xmlSetGenericErrorFunc(nullptr, OnGenericError);
    threadReady = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Reports as ParseError values.

// Bytes that are not UTF-8 (a document in ISO-8859-1) are taken as Latin-1.
std::string SourceLine(std::string_view text, int line) {
  if (line <= 0) return {};
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  std::string out(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (text::IsValidUtf8(out)) return out;
  std::string utf8;
  for (unsigned char b : out) {
    if (b < 0x80) {
      utf8 += static_cast<char>(b);
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

ParseError ToParseError(const ErrorCapture& capture, int fallbackCode, const char* fallbackReason,
                        std::string_view source) {
  ParseError error;
  if (const auto& first = capture.First()) {
    error.Code = first->code != 0 ? first->code : fallbackCode;
    error.Line = first->line;
    error.Column = first->column;
    error.Reason = first->message;
  } else {
    error.Code = fallbackCode;
    error.Reason = capture.Describe(fallbackReason);
  }
  error.SrcText = SourceLine(source, error.Line);
  return error;
}

}  // namespace korvo::xml::detail
