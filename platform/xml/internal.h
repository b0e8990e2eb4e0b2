#pragma once
// Shared by the parts of the XML service: library set-up, error capture and the owners of
// compiled schemas and stylesheets. Not for use outside platform/xml.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxslt/xsltInternals.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/xml.h"

namespace korvo::xml {

struct Schema::Impl {
  xmlDocPtr doc = nullptr;  // the schema document; compiled components point into it
  xmlSchemaPtr schema = nullptr;
  ~Impl() {
    if (schema != nullptr) xmlSchemaFree(schema);
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

struct Stylesheet::Impl {
  xsltStylesheetPtr style = nullptr;
  ~Impl() {
    if (style != nullptr) xsltFreeStylesheet(style);
  }
};

namespace detail {

inline const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
inline std::string Str(const xmlChar* s) { return s ? std::string(C(s)) : std::string(); }

std::string TrimLineEnd(std::string s);

/// Initialises libxml2 and libxslt once per process (error handlers, the guarded entity loader,
/// the stylesheet security settings) and the per-thread error handlers. Call at every entry.
void EnsureInit();

// Entities are never substituted and no DTD is loaded; libxml2's default limits stay in force (no
// XML_PARSE_HUGE) beside the bound on entity expansion that ReadBounded keeps.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

struct CapturedError {
  int code = 0;
  int line = 0;
  int column = 0;
  std::string message;
};

/// Collects what libxml2 and libxslt report on this thread while it lives (nested captures
/// shadow outer ones). Keeps the first error and any free-form messages.
class ErrorCapture {
 public:
  ErrorCapture() : previous_(current_) { current_ = this; }
  ~ErrorCapture() { current_ = previous_; }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  static ErrorCapture* Current() { return current_; }

  void Add(const xmlError& error);
  void AddText(const std::string& text);

  const std::optional<CapturedError>& First() const { return first_; }
  /// The best one-line description of what went wrong, or `fallback`.
  std::string Describe(const std::string& fallback) const;

 private:
  static inline thread_local ErrorCapture* current_ = nullptr;
  ErrorCapture* previous_;
  std::optional<CapturedError> first_;
  std::string text_;
};

#if LIBXML_VERSION >= 21200
void OnStructuredError(void* context, const xmlError* error);
#else
void OnStructuredError(void* context, xmlErrorPtr error);
#endif
__attribute__((format(printf, 2, 3))) void OnGenericError(void* context, const char* format, ...);

/// While it lives, the entity loader lets this thread load external resources (only for a
/// schema location the caller named).
class AllowExternalLoads {
 public:
  AllowExternalLoads();
  ~AllowExternalLoads();
  AllowExternalLoads(const AllowExternalLoads&) = delete;
  AllowExternalLoads& operator=(const AllowExternalLoads&) = delete;
};

/// The text of line `line` (1-based) of `text` as UTF-8, without its line end.
std::string SourceLine(std::string_view text, int line);

/// The captured first error as a ParseError, with its source line taken from `source`.
ParseError ToParseError(const ErrorCapture& capture, int fallbackCode, const char* fallbackReason,
                        std::string_view source);

// ---------------------------------------------------------------------------------------------
// Entities (entities.cpp)

/// A document read from text with the entity-expansion bound in force.
struct BoundedRead {
  xmlDocPtr doc = nullptr;  ///< owned by the caller; null when the text could not be parsed
  bool wellFormed = false;
  int errorCode = 0;  ///< the parser's last error number
  /// Set when the parse was stopped because the document's entities expand beyond the bound (or
  /// refer to themselves); `doc` is then null.
  std::optional<ParseError> refused;
};

/// Parses `text` (`url` names it, or null) with `options`. Every entity reference in the
/// document's content and attribute values is charged with the expanded size of its entity,
/// measured from the declarations (once per entity) before anything is expanded; once the total
/// passes ExpansionLimit(text.size()) the parse stops. All parsing of document text goes through
/// here.
BoundedRead ReadBounded(std::string_view text, const char* url, int options);

/// Replaces the entity references that a parse without substitution left in `doc` by copies of
/// the entities' content, in one pass; text that ends up side by side becomes one text node.
/// Returns the error when a reference names an external or undeclared entity (nothing is
/// loaded for it; the caller drops the document).
std::optional<ParseError> ExpandEntityReferences(xmlDoc* doc, std::string_view source);

/// A moved-from Document holds no tree; using it throws.
xmlDoc* Require(xmlDoc* doc);

}  // namespace detail
}  // namespace korvo::xml
