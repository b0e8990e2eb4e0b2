#pragma once
// RAII wrappers over libxml2/libxslt: DOM with XPath 1.0 selection, an indenting identity
// transform, W3C XML Schema validation. Parsing never loads external entities, DTDs or anything
// from the network; only a schema location the caller names explicitly is ever fetched.
// Internal entities are replaced by their content when a document loads; a document that needs
// an external entity fails to load, and so does one whose entities would expand its text beyond
// ExpansionLimit(). Library messages go into ParseError or XmlError, never to stderr.
// Node is a non-owning handle that stays valid while its Document lives and the node is in it
// (or was created by it and not yet freed).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef struct _xmlDoc xmlDoc;

namespace korvo::xml {

/// The expanded size of a document is the size of its source text plus, for every entity
/// reference in its content and attribute values, the size of the text the entity stands for
/// (its replacement text with each reference in it counted the same way, and at least 1). A
/// document whose expanded size would pass this limit fails to load: 10 MB, or 100 times the
/// size of its source text when that is larger.
constexpr std::size_t kMinExpansionLimit = 10'000'000;
constexpr std::size_t kExpansionFactor = 100;
std::size_t ExpansionLimit(std::size_t sourceSize);

/// What went wrong in a load, a parse or a validation. Code 0 means no error.
struct ParseError {
  int Code = 0;         ///< libxml2 error code (xmlParserErrors); 0 = none
  int Line = 0;         ///< 1-based line in the source, 0 when unknown
  int Column = 0;       ///< 1-based column, 0 when unknown
  std::string Reason;   ///< the library's message, trailing line end removed
  std::string SrcText;  ///< text of the offending source line (may be empty)
};

/// A failure the caller did not test for (bad XPath, a broken tree operation, save failure).
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Node {
 public:
  Node() = default;
  explicit Node(xmlNode* raw) : raw_(raw) {}
  explicit operator bool() const noexcept { return raw_ != nullptr; }
  xmlNode* Raw() const noexcept { return raw_; }
  bool operator==(const Node& other) const noexcept { return raw_ == other.raw_; }

  bool IsElement() const;
  /// Qualified name ("prefix:local" or "local"); "#text", "#comment" for those node kinds.
  std::string Name() const;
  /// Local name without any prefix; empty for nodes that have no name (text, comment, ...).
  std::string BaseName() const;
  /// Namespace URI of an element or attribute; empty when it is in no namespace.
  std::string NamespaceUri() const;

  /// Concatenated text content of the node (for an attribute node, its value).
  std::string Text() const;
  /// Replaces all children by one text node (for an attribute node, sets its value).
  void SetText(std::string_view text);

  /// XPath 1.0 relative to this node; the first match in document order or an empty Node.
  /// Throws XmlError when the expression does not compile.
  Node SelectSingleNode(std::string_view xpath) const;
  /// All matches in document order. Throws XmlError when the expression does not compile.
  std::vector<Node> SelectNodes(std::string_view xpath) const;

  Node Parent() const;
  Node FirstChild() const;
  Node NextSibling() const;
  /// Every child node (elements, text, comments, ...) in order.
  std::vector<Node> Children() const;
  /// Child elements only, in order.
  std::vector<Node> ChildElements() const;

  /// Appends `child` (a node of the same document, not in the tree, or moved from elsewhere in
  /// the same document) as the last child; returns it. Adjacent text nodes are not merged.
  /// Throws XmlError for a node of another document, an attribute, or a move into its own
  /// subtree.
  Node AppendChild(Node child);
  /// Unlinks `child` from this node and frees it with its subtree. Throws XmlError when `child`
  /// is not a child of this node.
  void RemoveChild(Node child);

  // Attribute map of an element (attributes in document order; index 0 = first).
  std::size_t AttributeCount() const;
  /// Attribute node by index (its Name() and Text() give name and value); empty when out of range.
  Node AttributeAt(std::size_t index) const;
  /// Attribute node by exact name; empty Node when absent.
  Node AttributeNamed(std::string_view name) const;
  std::optional<std::string> GetAttribute(std::string_view name) const;
  /// Sets the value of the attribute `name`, adding it as the last attribute when absent.
  /// A prefixed name needs its prefix declared in scope. Throws XmlError for a bad name or value.
  void SetAttribute(std::string_view name, std::string_view value);

  /// Serialised XML of this node and its subtree (UTF-8, no declaration, no added indentation).
  std::string Xml() const;

 private:
  xmlNode* raw_ = nullptr;
};

class Schema;
class Stylesheet;

struct LoadOptions {
  /// Validate against this schema after parsing; a document that breaks it fails to load and the
  /// validation error (with its line) is the load's ParseError.
  const Schema* schema = nullptr;
  bool keepBlanks = true;  ///< keep whitespace-only text nodes as read
};

class Document {
 public:
  /// A fresh, empty, independent document (no root element).
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// Loads from a file path or a local "file:" URL. False for a missing, unreadable, ill-formed or
  /// (with a schema) invalid file; the reason is in LastError(). On failure the document is left
  /// empty.
  bool LoadFile(const std::filesystem::path& path, const LoadOptions& options = {});
  /// Loads from text held in memory (bytes in the encoding its declaration names; UTF-8 default).
  bool LoadString(std::string_view text, const LoadOptions& options = {});
  const ParseError& LastError() const noexcept { return error_; }

  /// Validates the current tree against a schema; false with LastError() set when it breaks it.
  bool Validate(const Schema& schema);

  Node DocumentElement() const;
  /// The document node itself (parent of the root element; XPath "/" is relative to it).
  Node DocumentNode() const;
  /// Makes `element` the root (replacing any old root, which is freed).
  void SetDocumentElement(Node element);

  /// A new element not yet in the tree; with a namespace URI the element is in that namespace.
  /// Nodes created and never appended are freed with the document. Names and texts are checked:
  /// a bad name, malformed UTF-8 or a character XML cannot hold throws XmlError.
  Node CreateElement(std::string_view name, std::string_view namespaceUri = {});
  Node CreateTextNode(std::string_view text);
  Node CreateComment(std::string_view text);

  /// The encoding named by the document's XML declaration ("UTF-8" when none).
  std::string Encoding() const;
  /// Sets the encoding the declaration names and the file is saved in.
  void SetEncoding(std::string_view encoding);

  /// Serialised text with the XML declaration, encoded in Encoding(); `indent` adds line breaks
  /// and indentation (libxml2 format mode). A document made by Transform keeps the output
  /// settings of its stylesheet (indent, omitted declaration, encoding). Characters the encoding
  /// cannot hold are written as character references.
  std::string Serialize(bool indent = false) const;
  /// Saves Serialize(false) atomically (temporary file + rename). Throws XmlError on failure.
  void Save(const std::filesystem::path& path, bool ownerOnly = false) const;

  /// Runs an XSLT 1.0 stylesheet (output method "xml") over this document; throws XmlError
  /// when the transform fails. The stylesheet may not read or write files or the network.
  Document Transform(const Stylesheet& stylesheet) const;

  xmlDoc* Raw() const noexcept { return doc_; }

 private:
  explicit Document(xmlDoc* adopted);
  bool Parse(std::string_view text, const char* url, const LoadOptions& options);
  void Adopt(xmlDoc* doc);
  void Release() noexcept;
  xmlDoc* doc_ = nullptr;
  // Holder of created nodes that are not in the tree yet, so that the document frees them.
  xmlNode* detached_ = nullptr;
  bool indentOutput_ = false;     // xsl:output indent="yes" of the stylesheet that made it
  bool omitDeclaration_ = false;  // xsl:output omit-xml-declaration="yes"
  ParseError error_;
  friend class Stylesheet;
};

/// A compiled W3C XML Schema.
class Schema {
 public:
  /// From schema text held in memory. Throws XmlError (with the parser's message) when invalid.
  static Schema FromString(std::string_view xsdText);
  /// From a schema document (copied).
  static Schema FromDocument(const Document& xsd);
  /// From a file path or URL the caller names. This is the only place a load may reach outside
  /// the source text. Throws XmlError when it cannot be loaded or compiled.
  static Schema FromLocation(std::string_view location);
  ~Schema();
  Schema(Schema&&) noexcept;
  Schema& operator=(Schema&&) noexcept;

  struct Impl;
  Impl* impl() const noexcept { return impl_.get(); }

 private:
  Schema();
  std::unique_ptr<Impl> impl_;
};

/// A compiled XSLT 1.0 stylesheet.
class Stylesheet {
 public:
  /// Compiles stylesheet text. Throws XmlError when it does not compile.
  static Stylesheet FromString(std::string_view xsltText);
  /// The fixed identity transform with indenting output used to pretty-print documents:
  /// output method "xml", the given encoding, declaration kept, indent "yes".
  static Stylesheet IdentityIndent(std::string_view encoding);
  ~Stylesheet();
  Stylesheet(Stylesheet&&) noexcept;
  Stylesheet& operator=(Stylesheet&&) noexcept;

  struct Impl;
  Impl* impl() const noexcept { return impl_.get(); }

 private:
  Stylesheet();
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvo::xml
