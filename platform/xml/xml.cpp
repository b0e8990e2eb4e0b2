#include "platform/xml/xml.h"

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/text/text.h"

namespace korvo::xml {
namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
std::string Str(const xmlChar* s) { return s ? std::string(C(s)) : std::string(); }

// Frees a string libxml2 allocated and returns it as std::string.
std::string TakeString(xmlChar* s) {
  std::string out = Str(s);
  xmlFree(s);
  return out;
}

std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------------------------
// Error capture. libxml2 and libxslt report through process-wide callbacks; they are pointed once
// at handlers that hand every report to the capture active on the calling thread, or drop it.
// Nothing ever reaches stderr.

struct CapturedError {
  int code = 0;
  int level = 0;
  int line = 0;
  int column = 0;
  std::string message;
};

class ErrorCapture {
 public:
  ErrorCapture() : previous_(current_) { current_ = this; }
  ~ErrorCapture() { current_ = previous_; }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  static ErrorCapture* Current() { return current_; }

  void Add(const xmlError& e) {
    if (e.level < XML_ERR_ERROR || first_) return;
    first_ = CapturedError{e.code, e.level, e.line, e.int2, TrimLineEnd(Str(X(e.message)))};
    if (e.domain == XML_FROM_SCHEMASV || e.domain == XML_FROM_SCHEMASP) {
      // Validation reports carry the offending node; its line is the best we have.
      if (first_->line == 0 && e.node != nullptr) {
        first_->line = static_cast<int>(xmlGetLineNo(static_cast<xmlNode*>(e.node)));
      }
      first_->column = 0;
    }
  }
  void AddText(const std::string& text) {
    text_ += text;
    if (text_.size() > 4096) text_.resize(4096);
  }

  const std::optional<CapturedError>& First() const { return first_; }
  /// The best one-line description of what went wrong, or `fallback`.
  std::string Describe(const std::string& fallback) const {
    if (first_ && !first_->message.empty()) {
      std::string out = first_->message;
      if (first_->line > 0) out += " (line " + std::to_string(first_->line) + ")";
      return out;
    }
    std::string text = TrimLineEnd(text_);
    return text.empty() ? fallback : text;
  }

 private:
  static thread_local ErrorCapture* current_;
  ErrorCapture* previous_;
  std::optional<CapturedError> first_;
  std::string text_;
};

thread_local ErrorCapture* ErrorCapture::current_ = nullptr;

#if LIBXML_VERSION >= 21200
void OnStructuredError(void*, const xmlError* error) {
#else
void OnStructuredError(void*, xmlErrorPtr error) {
#endif
  if (error == nullptr) return;
  if (ErrorCapture* capture = ErrorCapture::Current()) capture->Add(*error);
}

__attribute__((format(printf, 2, 3))) void OnGenericError(void*, const char* format, ...) {
  ErrorCapture* capture = ErrorCapture::Current();
  if (capture == nullptr || format == nullptr) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  capture->AddText(buffer);
}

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

class AllowExternalLoads {
 public:
  AllowExternalLoads() { ++allowExternalLoads; }
  ~AllowExternalLoads() { --allowExternalLoads; }
  AllowExternalLoads(const AllowExternalLoads&) = delete;
  AllowExternalLoads& operator=(const AllowExternalLoads&) = delete;
};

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

// Entities are never substituted and no DTD is loaded; internal entity expansion stays within
// libxml2's default amplification limits (no XML_PARSE_HUGE).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

// ---------------------------------------------------------------------------------------------
// Checks on what callers put into a tree, so that a saved document always reads back.

void CheckText(std::string_view text, const char* what) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    int len = static_cast<int>(std::min<std::size_t>(text.size() - pos, 4));
    int c = xmlGetUTF8Char(bytes + pos, &len);
    if (c < 0 || len <= 0) {
      throw XmlError(std::string(what) + " is not valid UTF-8");
    }
    if (!xmlIsCharQ(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      throw XmlError(std::string(what) + " contains the character " + hex +
                     ", which XML cannot hold");
    }
    pos += static_cast<std::size_t>(len);
  }
}

void CheckQName(const std::string& name, const char* what) {
  if (name.empty() || xmlValidateQName(X(name.c_str()), 0) != 0) {
    throw XmlError(std::string("'") + name + "' is not a valid " + what + " name");
  }
}

std::pair<std::string, std::string> SplitQName(const std::string& name) {
  auto colon = name.find(':');
  if (colon == std::string::npos) return {std::string(), name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

bool IsDetachedHolder(const xmlNode* n) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && n->parent == nullptr;
}

bool IsParentKind(const xmlNode* n) {
  return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE;
}

// The text of line `line` (1-based) of `text`, without its line end; bytes that are not UTF-8
// (a document in ISO-8859-1) are taken as Latin-1.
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

// Serialises `node` (or the whole document when `node` is the document node) with xmlsave.
std::string SaveToString(xmlNode* node, const char* encoding, int options) {
  EnsureInit();
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) throw XmlError("out of memory while serialising XML");
  ErrorCapture capture;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, options);
  if (save == nullptr) {
    xmlBufferFree(buffer);
    throw XmlError(std::string("cannot write XML in the encoding '") + encoding + "'");
  }
  long written = node->type == XML_DOCUMENT_NODE ? xmlSaveDoc(save, reinterpret_cast<xmlDoc*>(node))
                                                 : xmlSaveTree(save, node);
  int closed = xmlSaveClose(save);
  std::string out(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  if (written < 0 || closed < 0) {
    throw XmlError("cannot serialise XML: " + capture.Describe("output error"));
  }
  return out;
}

void ReplaceNsReferences(xmlNode* node, xmlNs* from, xmlNs* to) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (n->ns == from) n->ns = to;
    for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      if (a->ns == from) a->ns = to;
    }
    ReplaceNsReferences(n->children, from, to);
  }
}

// After `child` was linked under its new parent: drop namespace declarations the new ancestors
// already make, keep an element created without a namespace out of an inherited default
// namespace (xmlns=""), and declare anything the subtree uses that is not in scope.
void ReconcileNamespaces(xmlNode* child) {
  if (child->type != XML_ELEMENT_NODE) return;
  xmlNode* parent = child->parent;
  xmlNs** link = &child->nsDef;
  while (*link != nullptr) {
    xmlNs* decl = *link;
    xmlNs* outer = xmlSearchNs(child->doc, parent, decl->prefix);
    if (outer != nullptr && xmlStrEqual(outer->href, decl->href) && decl->href != nullptr &&
        decl->href[0] != 0) {
      *link = decl->next;
      decl->next = nullptr;
      xmlNode* saveNext = child->next;
      child->next = nullptr;
      ReplaceNsReferences(child, decl, outer);
      child->next = saveNext;
      xmlFreeNs(decl);
    } else {
      link = &decl->next;
    }
  }
  if (child->ns == nullptr) {
    bool ownDefault = false;
    for (xmlNs* d = child->nsDef; d != nullptr; d = d->next) ownDefault |= d->prefix == nullptr;
    xmlNs* inherited = xmlSearchNs(child->doc, parent, nullptr);
    if (!ownDefault && inherited != nullptr && inherited->href != nullptr &&
        inherited->href[0] != 0) {
      xmlNewNs(child, X(""), nullptr);
    }
  }
  xmlReconciliateNs(child->doc, child);
}

}  // namespace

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

// =============================================================================================
// Node

bool Node::IsElement() const { return raw_ != nullptr && raw_->type == XML_ELEMENT_NODE; }

std::string Node::Name() const {
  if (raw_ == nullptr) return {};
  switch (raw_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      std::string name = Str(raw_->name);
      if (raw_->ns != nullptr && raw_->ns->prefix != nullptr) {
        return Str(raw_->ns->prefix) + ":" + name;
      }
      return name;
    }
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return "#document";
    default:
      return Str(raw_->name);
  }
}

std::string Node::BaseName() const {
  if (raw_ == nullptr) return {};
  switch (raw_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_DTD_NODE:
      return Str(raw_->name);
    default:
      return {};
  }
}

std::string Node::NamespaceUri() const {
  if (raw_ == nullptr) return {};
  if (raw_->type != XML_ELEMENT_NODE && raw_->type != XML_ATTRIBUTE_NODE) return {};
  return raw_->ns != nullptr ? Str(raw_->ns->href) : std::string();
}

std::string Node::Text() const {
  if (raw_ == nullptr) return {};
  return TakeString(xmlNodeGetContent(raw_));
}

void Node::SetText(std::string_view text) {
  if (raw_ == nullptr) throw XmlError("cannot set the text of an empty node");
  CheckText(text, "the text");
  std::string value(text);
  switch (raw_->type) {
    case XML_ATTRIBUTE_NODE: {
      auto* attr = reinterpret_cast<xmlAttr*>(raw_);
      if (attr->parent != nullptr) {
        xmlSetNsProp(attr->parent, attr->ns, attr->name, X(value.c_str()));
      } else {
        xmlFreeNodeList(attr->children);
        attr->children = attr->last = xmlNewDocText(attr->doc, X(value.c_str()));
        if (attr->children != nullptr) attr->children->parent = raw_;
      }
      return;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      // Raw content: these node kinds store the text as is, with no entity parsing.
      xmlNodeSetContentLen(raw_, X(value.c_str()), static_cast<int>(value.size()));
      return;
    case XML_COMMENT_NODE:
      if (value.find("--") != std::string::npos || (!value.empty() && value.back() == '-')) {
        throw XmlError("a comment cannot contain \"--\" or end with \"-\"");
      }
      xmlNodeSetContentLen(raw_, X(value.c_str()), static_cast<int>(value.size()));
      return;
    case XML_ELEMENT_NODE: {
      xmlNode* old = raw_->children;
      raw_->children = raw_->last = nullptr;
      for (xmlNode* n = old; n != nullptr; n = n->next) n->parent = nullptr;
      xmlFreeNodeList(old);
      if (!value.empty()) {
        xmlNode* textNode =
            xmlNewDocTextLen(raw_->doc, X(value.c_str()), static_cast<int>(value.size()));
        if (textNode == nullptr) throw XmlError("out of memory while setting text");
        textNode->parent = raw_;
        raw_->children = raw_->last = textNode;
      }
      return;
    }
    default:
      throw XmlError("cannot set the text of a node of type " + Name());
  }
}

std::vector<Node> Node::SelectNodes(std::string_view xpath) const {
  if (raw_ == nullptr) return {};
  EnsureInit();
  ErrorCapture capture;
  std::string expression(xpath);
  xmlXPathContextPtr context = xmlXPathNewContext(raw_->doc);
  if (context == nullptr) throw XmlError("out of memory while evaluating XPath");
  context->node = raw_;
  // Prefixes declared in the document are usable in the expression.
  if (raw_->type == XML_ELEMENT_NODE) {
    if (xmlNs** list = xmlGetNsList(raw_->doc, raw_)) {
      for (xmlNs** ns = list; *ns != nullptr; ++ns) {
        if ((*ns)->prefix != nullptr) xmlXPathRegisterNs(context, (*ns)->prefix, (*ns)->href);
      }
      xmlFree(list);
    }
  }
  xmlXPathCompExprPtr compiled = xmlXPathCtxtCompile(context, X(expression.c_str()));
  if (compiled == nullptr) {
    xmlXPathFreeContext(context);
    throw XmlError("invalid XPath expression '" + expression +
                   "': " + capture.Describe("does not compile"));
  }
  xmlXPathObjectPtr result = xmlXPathCompiledEval(compiled, context);
  xmlXPathFreeCompExpr(compiled);
  xmlXPathFreeContext(context);
  if (result == nullptr) {
    throw XmlError("XPath expression '" + expression +
                   "' failed: " + capture.Describe("evaluation error"));
  }
  if (result->type != XPATH_NODESET) {
    xmlXPathFreeObject(result);
    throw XmlError("XPath expression '" + expression + "' does not select nodes");
  }
  std::vector<Node> nodes;
  if (xmlNodeSetPtr set = result->nodesetval) {
    xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Namespace nodes are copies owned by the result; they cannot be handed out.
      if (set->nodeTab[i]->type == XML_NAMESPACE_DECL) continue;
      nodes.emplace_back(set->nodeTab[i]);
    }
  }
  xmlXPathFreeObject(result);
  return nodes;
}

Node Node::SelectSingleNode(std::string_view xpath) const {
  std::vector<Node> nodes = SelectNodes(xpath);
  return nodes.empty() ? Node() : nodes.front();
}

Node Node::Parent() const {
  if (raw_ == nullptr || raw_->type == XML_DOCUMENT_NODE) return Node();
  if (IsDetachedHolder(raw_->parent)) return Node();
  return Node(raw_->parent);
}

Node Node::FirstChild() const {
  if (raw_ == nullptr) return Node();
  return Node(raw_->children);
}

Node Node::NextSibling() const {
  if (raw_ == nullptr || raw_->type == XML_DOCUMENT_NODE || IsDetachedHolder(raw_->parent)) {
    return Node();
  }
  return Node(raw_->next);
}

std::vector<Node> Node::Children() const {
  std::vector<Node> out;
  if (raw_ == nullptr) return out;
  for (xmlNode* n = raw_->children; n != nullptr; n = n->next) out.emplace_back(n);
  return out;
}

std::vector<Node> Node::ChildElements() const {
  std::vector<Node> out;
  if (raw_ == nullptr) return out;
  for (xmlNode* n = raw_->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) out.emplace_back(n);
  }
  return out;
}

Node Node::AppendChild(Node childNode) {
  EnsureInit();
  xmlNode* child = childNode.raw_;
  if (raw_ == nullptr || child == nullptr) throw XmlError("cannot append: empty node");
  if (!IsParentKind(raw_)) throw XmlError("cannot append a child to a node of type " + Name());
  if (child->doc != raw_->doc) throw XmlError("cannot append a node of another document");
  if (child->type == XML_ATTRIBUTE_NODE || child->type == XML_DOCUMENT_NODE ||
      child->type == XML_NAMESPACE_DECL || child->type == XML_DTD_NODE) {
    throw XmlError("cannot append a node of type " + childNode.Name() + " as a child");
  }
  for (xmlNode* n = raw_; n != nullptr; n = n->parent) {
    if (n == child) throw XmlError("cannot append a node into its own subtree");
  }
  if (raw_->type == XML_DOCUMENT_NODE) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE) {
      throw XmlError("a document cannot hold text outside its root element");
    }
    xmlNode* root = xmlDocGetRootElement(raw_->doc);
    if (child->type == XML_ELEMENT_NODE && root != nullptr && root != child) {
      throw XmlError("the document already has a root element");
    }
  }
  xmlUnlinkNode(child);
  // Linked by hand: xmlAddChild would merge adjacent text nodes and free `child`.
  child->parent = raw_;
  child->prev = raw_->last;
  child->next = nullptr;
  if (raw_->last != nullptr) {
    raw_->last->next = child;
  } else {
    raw_->children = child;
  }
  raw_->last = child;
  ReconcileNamespaces(child);
  return Node(child);
}

void Node::RemoveChild(Node childNode) {
  xmlNode* child = childNode.raw_;
  if (raw_ == nullptr || child == nullptr) throw XmlError("cannot remove: empty node");
  if (child->parent != raw_ || child->type == XML_ATTRIBUTE_NODE) {
    throw XmlError("cannot remove a node that is not a child of this node");
  }
  xmlUnlinkNode(child);
  xmlFreeNode(child);
}

std::size_t Node::AttributeCount() const {
  if (!IsElement()) return 0;
  std::size_t count = 0;
  for (xmlAttr* a = raw_->properties; a != nullptr; a = a->next) ++count;
  return count;
}

Node Node::AttributeAt(std::size_t index) const {
  if (!IsElement()) return Node();
  for (xmlAttr* a = raw_->properties; a != nullptr; a = a->next) {
    if (index-- == 0) return Node(reinterpret_cast<xmlNode*>(a));
  }
  return Node();
}

Node Node::AttributeNamed(std::string_view name) const {
  if (!IsElement()) return Node();
  for (xmlAttr* a = raw_->properties; a != nullptr; a = a->next) {
    Node attr(reinterpret_cast<xmlNode*>(a));
    if (attr.Name() == name) return attr;
  }
  return Node();
}

std::optional<std::string> Node::GetAttribute(std::string_view name) const {
  Node attr = AttributeNamed(name);
  if (!attr) return std::nullopt;
  return attr.Text();
}

void Node::SetAttribute(std::string_view nameView, std::string_view value) {
  if (!IsElement()) throw XmlError("attributes can only be set on an element");
  std::string name(nameView);
  CheckQName(name, "attribute");
  CheckText(value, "the attribute value");
  std::string text(value);
  auto [prefix, local] = SplitQName(name);
  if (name == "xmlns" || prefix == "xmlns") {
    // A namespace declaration: allowed when it agrees with what the element already declares.
    const xmlChar* declared = prefix.empty() ? nullptr : X(local.c_str());
    for (xmlNs* d = raw_->nsDef; d != nullptr; d = d->next) {
      if (xmlStrEqual(d->prefix, declared)) {
        if (xmlStrEqual(d->href, X(text.c_str()))) return;
        throw XmlError("cannot change the namespace declaration '" + name + "'");
      }
    }
    if (xmlNewNs(raw_, X(text.c_str()), declared) == nullptr) {
      throw XmlError("cannot declare the namespace '" + name + "'");
    }
    return;
  }
  xmlNs* ns = nullptr;
  if (!prefix.empty()) {
    ns = xmlSearchNs(raw_->doc, raw_, X(prefix.c_str()));
    if (ns == nullptr) throw XmlError("the namespace prefix '" + prefix + "' is not declared");
  }
  if (xmlSetNsProp(raw_, ns, X(local.c_str()), X(text.c_str())) == nullptr) {
    throw XmlError("cannot set the attribute '" + name + "'");
  }
}

std::string Node::Xml() const {
  if (raw_ == nullptr) return {};
  std::string out = SaveToString(raw_, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  // An attribute is written as ` name="value"`; the leading blank is not part of it.
  if (raw_->type == XML_ATTRIBUTE_NODE && !out.empty() && out.front() == ' ') out.erase(0, 1);
  // A document ends every top-level node with a line break; a node's text has none.
  if (raw_->type == XML_DOCUMENT_NODE && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// =============================================================================================
// Document

Document::Document() {
  EnsureInit();
  doc_ = xmlNewDoc(X("1.0"));
  if (doc_ == nullptr) throw XmlError("out of memory while creating a document");
}

Document::Document(xmlDoc* adopted) : doc_(adopted) {}

Document::~Document() { Release(); }

void Document::Release() noexcept {
  // Created nodes that never joined the tree belong to the holder, which is outside the tree.
  if (detached_ != nullptr) xmlFreeNode(detached_);
  detached_ = nullptr;
  if (doc_ != nullptr) xmlFreeDoc(doc_);
  doc_ = nullptr;
}

void Document::Adopt(xmlDoc* doc) {
  Release();
  doc_ = doc;
  indentOutput_ = false;
  omitDeclaration_ = false;
}

Document::Document(Document&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)),
      detached_(std::exchange(other.detached_, nullptr)),
      indentOutput_(other.indentOutput_),
      omitDeclaration_(other.omitDeclaration_),
      error_(std::move(other.error_)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    Release();
    doc_ = std::exchange(other.doc_, nullptr);
    detached_ = std::exchange(other.detached_, nullptr);
    indentOutput_ = other.indentOutput_;
    omitDeclaration_ = other.omitDeclaration_;
    error_ = std::move(other.error_);
  }
  return *this;
}

namespace {

// A "file:" URL names a local file; anything else is taken as a path.
std::filesystem::path LocalPath(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.size() < 5 || xmlStrncasecmp(X(name.c_str()), X("file:"), 5) != 0) return path;
  xmlURIPtr uri = xmlParseURI(name.c_str());
  std::filesystem::path local = path;
  if (uri != nullptr && uri->path != nullptr &&
      (uri->server == nullptr || uri->server[0] == 0 ||
       std::strcmp(uri->server, "localhost") == 0)) {
    local = uri->path;
  }
  xmlFreeURI(uri);
  return local;
}

}  // namespace

bool Document::LoadFile(const std::filesystem::path& path, const LoadOptions& options) {
  EnsureInit();
  std::string bytes;
  try {
    bytes = text::ReadFileBytes(LocalPath(path));
  } catch (const std::exception& e) {
    Adopt(xmlNewDoc(X("1.0")));
    error_ = ParseError{};
    error_.Code = XML_IO_LOAD_ERROR;
    error_.Reason = e.what();
    return false;
  }
  return Parse(bytes, path.c_str(), options);
}

bool Document::LoadString(std::string_view text, const LoadOptions& options) {
  EnsureInit();
  return Parse(text, nullptr, options);
}

bool Document::Parse(std::string_view text, const char* url, const LoadOptions& options) {
  error_ = ParseError{};
  auto fail = [&](ParseError error) {
    Adopt(xmlNewDoc(X("1.0")));
    error_ = std::move(error);
    return false;
  };
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    ParseError error;
    error.Code = XML_ERR_DOCUMENT_END;
    error.Reason = "the document is too large";
    return fail(error);
  }
  ErrorCapture capture;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) throw XmlError("out of memory while parsing XML");
  int parseOptions = kParseOptions | (options.keepBlanks ? 0 : XML_PARSE_NOBLANKS);
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), url,
                                    nullptr, parseOptions);
  bool wellFormed = context->wellFormed != 0 && context->nsWellFormed != 0;
  int contextError = context->errNo;
  xmlFreeParserCtxt(context);
  if (doc == nullptr || !wellFormed || capture.First()) {
    if (doc != nullptr) xmlFreeDoc(doc);
    return fail(ToParseError(capture, contextError != 0 ? contextError : XML_ERR_INTERNAL_ERROR,
                             "the document could not be parsed", text));
  }
  Adopt(doc);
  if (options.schema != nullptr && !Validate(*options.schema)) {
    ParseError error = error_;
    error.SrcText = SourceLine(text, error.Line);
    return fail(error);
  }
  return true;
}

bool Document::Validate(const Schema& schema) {
  EnsureInit();
  error_ = ParseError{};
  if (schema.impl() == nullptr) throw XmlError("validation against an empty schema");
  ErrorCapture capture;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema.impl()->schema);
  if (context == nullptr) throw XmlError("out of memory while validating XML");
  xmlSchemaSetValidStructuredErrors(context, OnStructuredError, nullptr);
  int result = xmlSchemaValidateDoc(context, doc_);
  xmlSchemaFreeValidCtxt(context);
  if (result == 0) return true;
  error_ = ToParseError(capture, result > 0 ? result : XML_ERR_INTERNAL_ERROR,
                        "the document does not match the schema", {});
  return false;
}

Node Document::DocumentElement() const { return Node(xmlDocGetRootElement(doc_)); }

Node Document::DocumentNode() const { return Node(reinterpret_cast<xmlNode*>(doc_)); }

void Document::SetDocumentElement(Node element) {
  xmlNode* node = element.Raw();
  if (node == nullptr || node->type != XML_ELEMENT_NODE) {
    throw XmlError("the document element must be an element");
  }
  if (node->doc != doc_) throw XmlError("cannot use an element of another document as root");
  if (node == xmlDocGetRootElement(doc_)) return;
  xmlUnlinkNode(node);
  xmlNode* old = xmlDocSetRootElement(doc_, node);
  if (old != nullptr) xmlFreeNode(old);
  ReconcileNamespaces(node);
}

Node Document::CreateElement(std::string_view nameView, std::string_view namespaceUri) {
  std::string name(nameView);
  CheckQName(name, "element");
  CheckText(namespaceUri, "the namespace URI");
  auto [prefix, local] = SplitQName(name);
  if (!prefix.empty() && namespaceUri.empty()) {
    throw XmlError("the element '" + name + "' has a prefix but no namespace URI");
  }
  xmlNode* node = xmlNewDocNode(doc_, nullptr, X(local.c_str()), nullptr);
  if (node == nullptr) throw XmlError("out of memory while creating an element");
  if (!namespaceUri.empty()) {
    std::string uri(namespaceUri);
    xmlNs* ns = xmlNewNs(node, X(uri.c_str()), prefix.empty() ? nullptr : X(prefix.c_str()));
    if (ns == nullptr) {
      xmlFreeNode(node);
      throw XmlError("cannot put the element '" + name + "' into the namespace '" + uri + "'");
    }
    xmlSetNs(node, ns);
  }
  if (detached_ == nullptr) detached_ = xmlNewDocNode(doc_, nullptr, X("detached"), nullptr);
  Node holder(detached_);
  holder.AppendChild(Node(node));
  return Node(node);
}

Node Document::CreateTextNode(std::string_view text) {
  CheckText(text, "the text");
  xmlNode* node =
      xmlNewDocTextLen(doc_, X(std::string(text).c_str()), static_cast<int>(text.size()));
  if (node == nullptr) throw XmlError("out of memory while creating a text node");
  if (detached_ == nullptr) detached_ = xmlNewDocNode(doc_, nullptr, X("detached"), nullptr);
  Node(detached_).AppendChild(Node(node));
  return Node(node);
}

Node Document::CreateComment(std::string_view text) {
  CheckText(text, "the comment");
  std::string value(text);
  if (value.find("--") != std::string::npos || (!value.empty() && value.back() == '-')) {
    throw XmlError("a comment cannot contain \"--\" or end with \"-\"");
  }
  xmlNode* node = xmlNewDocComment(doc_, X(value.c_str()));
  if (node == nullptr) throw XmlError("out of memory while creating a comment");
  if (detached_ == nullptr) detached_ = xmlNewDocNode(doc_, nullptr, X("detached"), nullptr);
  Node(detached_).AppendChild(Node(node));
  return Node(node);
}

std::string Document::Encoding() const {
  return doc_->encoding != nullptr ? Str(doc_->encoding) : std::string("UTF-8");
}

void Document::SetEncoding(std::string_view encoding) {
  std::string name(encoding);
  xmlCharEncodingHandlerPtr handler =
      name.empty() ? nullptr : xmlFindCharEncodingHandler(name.c_str());
  if (handler == nullptr) throw XmlError("unknown encoding '" + name + "'");
  xmlCharEncCloseFunc(handler);
  xmlFree(const_cast<xmlChar*>(doc_->encoding));
  doc_->encoding = xmlStrdup(X(name.c_str()));
}

std::string Document::Serialize(bool indent) const {
  EnsureInit();
  int options = XML_SAVE_AS_XML;
  if (indent || indentOutput_) options |= XML_SAVE_FORMAT;
  if (omitDeclaration_) options |= XML_SAVE_NO_DECL;
  std::string encoding = Encoding();
  return SaveToString(reinterpret_cast<xmlNode*>(doc_), encoding.c_str(), options);
}

void Document::Save(const std::filesystem::path& path, bool ownerOnly) const {
  std::string bytes = Serialize(false);
  try {
    text::AtomicWriteFile(path, bytes, text::WriteOptions{ownerOnly});
  } catch (const std::exception& e) {
    throw XmlError(e.what());
  }
}

Document Document::Transform(const Stylesheet& stylesheet) const {
  EnsureInit();
  xsltStylesheetPtr style = stylesheet.impl()->style;
  const xmlChar* method = nullptr;
  XSLT_GET_IMPORT_PTR(method, style, method)
  if (method != nullptr && !xmlStrEqual(method, X("xml"))) {
    throw XmlError("only stylesheets with XML output are supported");
  }
  ErrorCapture capture;
  xsltTransformContextPtr context = xsltNewTransformContext(style, doc_);
  if (context == nullptr) throw XmlError("cannot start the XSLT transform");
  xsltSetTransformErrorFunc(context, nullptr, OnGenericError);
  xmlDocPtr result = xsltApplyStylesheetUser(style, doc_, nullptr, nullptr, nullptr, context);
  bool failed = result == nullptr || context->state == XSLT_STATE_ERROR ||
                context->state == XSLT_STATE_STOPPED;
  xsltFreeTransformContext(context);
  if (failed) {
    if (result != nullptr) xmlFreeDoc(result);
    throw XmlError("XSLT transform failed: " + capture.Describe("unknown error"));
  }
  Document out(result);
  int indent = -1;
  int omitDeclaration = -1;
  const xmlChar* encoding = nullptr;
  XSLT_GET_IMPORT_INT(indent, style, indent)
  XSLT_GET_IMPORT_INT(omitDeclaration, style, omitXmlDeclaration)
  XSLT_GET_IMPORT_PTR(encoding, style, encoding)
  out.indentOutput_ = indent == 1;
  out.omitDeclaration_ = omitDeclaration == 1;
  if (encoding != nullptr) {
    xmlFree(const_cast<xmlChar*>(result->encoding));
    result->encoding = xmlStrdup(encoding);
  }
  return out;
}

// =============================================================================================
// Schema

namespace {

// Compiles a schema from a parser context, which it frees. Throws XmlError.
xmlSchemaPtr CompileSchema(xmlSchemaParserCtxtPtr parser, ErrorCapture& capture) {
  if (parser == nullptr) throw XmlError("out of memory while reading a schema");
  xmlSchemaSetParserStructuredErrors(parser, OnStructuredError, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (schema == nullptr) {
    throw XmlError("the schema cannot be used: " + capture.Describe("it does not compile"));
  }
  return schema;
}

}  // namespace

Schema::Schema() : impl_(std::make_unique<Impl>()) {}
Schema::~Schema() = default;
Schema::Schema(Schema&&) noexcept = default;
Schema& Schema::operator=(Schema&&) noexcept = default;

Schema Schema::FromString(std::string_view xsdText) {
  Document xsd;
  if (!xsd.LoadString(xsdText)) {
    const ParseError& e = xsd.LastError();
    throw XmlError("the schema is not well-formed: " + e.Reason + " (line " +
                   std::to_string(e.Line) + ")");
  }
  return FromDocument(xsd);
}

Schema Schema::FromDocument(const Document& xsd) {
  EnsureInit();
  if (xsd.DocumentElement().Raw() == nullptr) throw XmlError("the schema document is empty");
  Schema out;
  out.impl_->doc = xmlCopyDoc(xsd.Raw(), 1);
  if (out.impl_->doc == nullptr) throw XmlError("out of memory while copying a schema");
  ErrorCapture capture;
  out.impl_->schema = CompileSchema(xmlSchemaNewDocParserCtxt(out.impl_->doc), capture);
  return out;
}

Schema Schema::FromLocation(std::string_view location) {
  EnsureInit();
  std::string where(location);
  if (where.empty()) throw XmlError("no schema location given");
  Schema out;
  ErrorCapture capture;
  AllowExternalLoads allow;  // this location and its includes and imports, on this thread only
  out.impl_->schema = CompileSchema(xmlSchemaNewParserCtxt(where.c_str()), capture);
  return out;
}

// =============================================================================================
// Stylesheet

Stylesheet::Stylesheet() : impl_(std::make_unique<Impl>()) {}
Stylesheet::~Stylesheet() = default;
Stylesheet::Stylesheet(Stylesheet&&) noexcept = default;
Stylesheet& Stylesheet::operator=(Stylesheet&&) noexcept = default;

Stylesheet Stylesheet::FromString(std::string_view xsltText) {
  EnsureInit();
  if (xsltText.size() > static_cast<std::size_t>(INT_MAX)) {
    throw XmlError("the stylesheet is too large");
  }
  ErrorCapture capture;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) throw XmlError("out of memory while reading a stylesheet");
  // Stylesheets want their internal entities substituted and CDATA as text; external entities
  // are still refused by the loader.
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, xsltText.data(), static_cast<int>(xsltText.size()), nullptr,
                        nullptr, kParseOptions | XML_PARSE_NOENT | XML_PARSE_NOCDATA);
  bool wellFormed = context->wellFormed != 0;
  xmlFreeParserCtxt(context);
  if (doc == nullptr || !wellFormed) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw XmlError("the stylesheet is not well-formed: " + capture.Describe("parse error"));
  }
  xsltStylesheetPtr style = xsltParseStylesheetDoc(doc);
  if (style == nullptr) {
    xmlFreeDoc(doc);  // not taken over on failure
    throw XmlError("the stylesheet does not compile: " + capture.Describe("unknown error"));
  }
  Stylesheet out;
  out.impl_->style = style;
  if (style->errors != 0) {
    throw XmlError("the stylesheet does not compile: " + capture.Describe("unknown error"));
  }
  return out;
}

Stylesheet Stylesheet::IdentityIndent(std::string_view encoding) {
  EnsureInit();
  std::string name(encoding);
  bool plain = !name.empty();
  for (char c : name) {
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == ':');
  }
  xmlCharEncodingHandlerPtr handler = plain ? xmlFindCharEncodingHandler(name.c_str()) : nullptr;
  if (handler == nullptr) throw XmlError("unknown encoding '" + name + "'");
  xmlCharEncCloseFunc(handler);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
      "    xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">\n"
      "  <xsl:output method=\"xml\" encoding=\"" +
      name +
      "\" omit-xml-declaration=\"no\" indent=\"yes\"/>\n"
      "  <xsl:template match=\"/ | @* | node()\">\n"
      "    <xsl:copy>\n"
      "      <xsl:apply-templates select=\"@* | node()\"/>\n"
      "    </xsl:copy>\n"
      "  </xsl:template>\n"
      "</xsl:stylesheet>\n";
  return FromString(text);
}

}  // namespace korvo::xml
