// Documents and nodes: loading, selection, tree edits, serialising and saving.

#include "platform/xml/xml.h"

#include <libxml/chvalid.h>
#include <libxml/uri.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/text/text.h"
#include "platform/xml/internal.h"

namespace korvo::xml {

using detail::C;
using detail::EnsureInit;
using detail::ErrorCapture;
using detail::Require;
using detail::Str;
using detail::X;

namespace {

// Frees a string libxml2 allocated and returns it as std::string.
std::string TakeString(xmlChar* s) {
  std::string out = Str(s);
  xmlFree(s);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Checks on what callers put into a tree, so that a saved document always reads back.

void CheckText(std::string_view text, const char* what) {
  if (!text::IsValidUtf8(text)) throw XmlError(std::string(what) + " is not valid UTF-8");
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
  const bool whole = node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
  long written =
      whole ? xmlSaveDoc(save, reinterpret_cast<xmlDoc*>(node)) : xmlSaveTree(save, node);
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
  const std::filesystem::path local = LocalPath(path);
  std::string bytes;
  try {
    bytes = text::ReadFileBytes(local);
  } catch (const std::exception& e) {
    Adopt(xmlNewDoc(X("1.0")));
    error_ = ParseError{};
    error_.Code = XML_IO_LOAD_ERROR;
    error_.Reason = e.what();
    return false;
  }
  return Parse(bytes, local.c_str(), options);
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
  int parseOptions = detail::kParseOptions | (options.keepBlanks ? 0 : XML_PARSE_NOBLANKS);
  detail::BoundedRead read = detail::ReadBounded(text, url, parseOptions);
  if (read.refused) return fail(*read.refused);
  xmlDocPtr doc = read.doc;
  if (doc == nullptr || !read.wellFormed || capture.First()) {
    if (doc != nullptr) xmlFreeDoc(doc);
    return fail(detail::ToParseError(capture,
                                     read.errorCode != 0 ? read.errorCode : XML_ERR_INTERNAL_ERROR,
                                     "the document could not be parsed", text));
  }
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    if (std::optional<ParseError> error = detail::ExpandEntityReferences(doc, text)) {
      xmlFreeDoc(doc);
      return fail(*error);
    }
  }
  Adopt(doc);
  if (options.schema != nullptr && !Validate(*options.schema)) {
    ParseError error = error_;
    error.SrcText = detail::SourceLine(text, error.Line);
    return fail(error);
  }
  return true;
}

Node Document::DocumentElement() const { return Node(xmlDocGetRootElement(doc_)); }

Node Document::DocumentNode() const { return Node(reinterpret_cast<xmlNode*>(doc_)); }

void Document::SetDocumentElement(Node element) {
  xmlNode* node = element.Raw();
  if (node == nullptr || node->type != XML_ELEMENT_NODE) {
    throw XmlError("the document element must be an element");
  }
  if (node->doc != doc_) throw XmlError("cannot use an element of another document as root");
  if (node == xmlDocGetRootElement(Require(doc_))) return;
  xmlUnlinkNode(node);
  xmlNode* old = xmlDocSetRootElement(doc_, node);
  if (old != nullptr) xmlFreeNode(old);
  ReconcileNamespaces(node);
}

namespace {

// Parks a new node under the document's holder of detached nodes, so the document frees it when
// it never joins the tree.
Node Detached(xmlDoc* doc, xmlNode*& holder, xmlNode* node) {
  if (holder == nullptr) holder = xmlNewDocNode(doc, nullptr, X("detached"), nullptr);
  if (holder == nullptr) {
    xmlFreeNode(node);
    throw XmlError("out of memory while creating a node");
  }
  return Node(holder).AppendChild(Node(node));
}

}  // namespace

Node Document::CreateElement(std::string_view nameView, std::string_view namespaceUri) {
  std::string name(nameView);
  CheckQName(name, "element");
  CheckText(namespaceUri, "the namespace URI");
  auto [prefix, local] = SplitQName(name);
  if (!prefix.empty() && namespaceUri.empty()) {
    throw XmlError("the element '" + name + "' has a prefix but no namespace URI");
  }
  xmlNode* node = xmlNewDocNode(Require(doc_), nullptr, X(local.c_str()), nullptr);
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
  return Detached(doc_, detached_, node);
}

Node Document::CreateTextNode(std::string_view text) {
  CheckText(text, "the text");
  xmlNode* node =
      xmlNewDocTextLen(Require(doc_), X(std::string(text).c_str()), static_cast<int>(text.size()));
  if (node == nullptr) throw XmlError("out of memory while creating a text node");
  return Detached(doc_, detached_, node);
}

Node Document::CreateComment(std::string_view text) {
  CheckText(text, "the comment");
  std::string value(text);
  if (value.find("--") != std::string::npos || (!value.empty() && value.back() == '-')) {
    throw XmlError("a comment cannot contain \"--\" or end with \"-\"");
  }
  xmlNode* node = xmlNewDocComment(Require(doc_), X(value.c_str()));
  if (node == nullptr) throw XmlError("out of memory while creating a comment");
  return Detached(doc_, detached_, node);
}

std::string Document::Encoding() const {
  return Require(doc_)->encoding != nullptr ? Str(doc_->encoding) : std::string("UTF-8");
}

void Document::SetEncoding(std::string_view encoding) {
  std::string name(encoding);
  xmlCharEncodingHandlerPtr handler =
      name.empty() ? nullptr : xmlFindCharEncodingHandler(name.c_str());
  if (handler == nullptr) throw XmlError("unknown encoding '" + name + "'");
  xmlCharEncCloseFunc(handler);
  xmlFree(const_cast<xmlChar*>(Require(doc_)->encoding));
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

}  // namespace korvo::xml
