// RTML text: building the XML from the object tree, pretty-printing, the self-check, and filling
// the tree from a document.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/regex/regex.h"
#include "platform/text/number.h"
#include "platform/xml/xml.h"
#include "rtml/internal.h"
#include "rtml/rtml.h"

namespace korvo::rtml {

namespace {

using detail::CollectionBase;
using detail::Kind;
using detail::ObjectBase;
using detail::PropertyInfo;
using detail::ValueBase;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n";
constexpr std::string_view kEncoding = "ISO-8859-1";
constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

enum class SchemaChoice { BuiltIn, None, Location };

SchemaChoice Choose(std::string_view schemaUri) {
  if (schemaUri.empty()) return SchemaChoice::BuiltIn;
  if (text::ToLowerAscii(schemaUri) == "included") return SchemaChoice::None;
  return SchemaChoice::Location;
}

// Compiled once per process; libxml2 only reads it after that.
const xml::Schema& BuiltInCompiled() {
  static const xml::Schema schema = xml::Schema::FromString(BuiltInSchema());
  return schema;
}

const regex::RegExp& LeadingSpace() {
  thread_local const regex::RegExp pattern("^\\s*");
  return pattern;
}

const regex::RegExp& SplitEmptyCorrection() {
  thread_local const regex::RegExp pattern("\\>\\s*\\</Correction>");
  return pattern;
}

// The parser's reason comes without its final line break; the message puts one back so that
// "Offending text" starts a line of its own.
[[noreturn]] void RaiseInvalid(const xml::ParseError& error) {
  detail::Raise(kErrNotSet, "XML is invalid at line " + std::to_string(error.Line) + "\r\n" +
                                "Reason: " + error.Reason + "\r\n" +
                                "Offending text: " + LeadingSpace().Replace(error.SrcText, ""));
}

std::string EscapeAttribute(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reading -------------------------------------------------------------------------------------

struct Input {
  std::string_view text;  // the document itself, or
  std::string_view path;  // where to load it from
};

// Parses (and, as chosen, validates) a document and returns it with its RTML root checked.
// The check of our own output may drop the indentation between elements, which no schema type
// looks at; a document read in keeps its text as it is.
xml::Document ReadDocument(const Input& source, std::string_view schemaUri,
                           bool keepBlanks = true) {
  xml::LoadOptions options;
  options.keepBlanks = keepBlanks;
  std::optional<xml::Schema> located;
  switch (Choose(schemaUri)) {
    case SchemaChoice::None:
      break;
    case SchemaChoice::BuiltIn:
      options.schema = &BuiltInCompiled();
      break;
    case SchemaChoice::Location:
      try {
        located.emplace(xml::Schema::FromLocation(schemaUri));
      } catch (const xml::XmlError& e) {
        detail::Raise(kErrNotSet,
                      "The schema " + std::string(schemaUri) + " cannot be used: " + e.what());
      }
      options.schema = &*located;
      break;
  }
  xml::Document doc;
  const bool loaded = source.path.empty() ? doc.LoadString(source.text, options)
                                          : doc.LoadFile(std::string(source.path), options);
  if (!loaded) RaiseInvalid(doc.LastError());
  const xml::Node root = doc.DocumentElement();
  if (!root || root.Name() != "RTML") detail::Raise(kErrNotSet, "The top level node is not RTML");
  return doc;
}

void CheckReadGate(const PropertyInfo& info) {
  const float version = detail::ThreadVersion();
  if (info.readGate >= 2.3f && version < 2.3f) {
    detail::Raise(kErrNeeds23,
                  detail::MessageName(info, true) + " is invalid for RTML 2.1 or 2.2.");
  }
  if (info.readGate >= 2.2f && version < 2.2f) {
    detail::Raise(kErrNeeds22, detail::MessageName(info, true) + " is invalid for RTML 2.1.");
  }
}

// Fills `object` from `element`: every property of the table that the element carries, in table
// order. Nested objects are stored only once they are filled.
void Fill(Element& object, const xml::Node& element) {
  const std::vector<xml::Node> children = element.ChildElements();
  std::vector<std::string> names;
  names.reserve(children.size());
  for (const xml::Node& child : children) names.push_back(child.Name());
  auto firstNamed = [&](std::string_view name) -> xml::Node {
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (names[i] == name) return children[i];
    }
    return {};
  };

  for (detail::PropertyBase* property : object.Properties()) {
    const PropertyInfo& info = property->Info();
    switch (info.kind) {
      case Kind::Attribute: {
        const xml::Node attribute = element.AttributeNamed(info.name);
        if (!attribute) break;
        CheckReadGate(info);
        static_cast<ValueBase*>(property)->Read(attribute.Text());
        break;
      }
      case Kind::Element: {
        const xml::Node child = firstNamed(info.name);
        if (!child) break;
        CheckReadGate(info);
        static_cast<ValueBase*>(property)->Read(child.Text());
        break;
      }
      case Kind::Object: {
        const xml::Node child = firstNamed(info.XmlName());
        if (!child) break;
        CheckReadGate(info);
        auto* holder = static_cast<ObjectBase*>(property);
        std::shared_ptr<Element> nested = holder->Create();
        Fill(*nested, child);
        holder->Store(std::move(nested));
        break;
      }
      case Kind::Collection: {
        auto* collection = static_cast<CollectionBase*>(property);
        for (std::size_t i = 0; i < children.size(); ++i) {
          if (names[i] != info.XmlName()) continue;
          CheckReadGate(info);
          std::shared_ptr<Element> item = collection->Create();
          Fill(*item, children[i]);
          collection->Append(std::move(item));
        }
        break;
      }
    }
  }
}

void Attach(RTML& rtml, const Input& source, std::string_view schemaUri) {
  const xml::Document doc = ReadDocument(source, schemaUri);
  const xml::Node root = doc.DocumentElement();
  // Only a document read without a schema can lack a usable version.
  const std::optional<std::string> version = root.GetAttribute("version");
  if (!version) detail::RaiseDataError("version", "attribute is missing");
  const std::optional<double> number = text::ParseDouble(*version);
  if (!number) detail::RaiseDataError("version", "must be a number");
  // Any single is taken here (the schema names the three versions); a larger number is not.
  if (!detail::FitsSingle(*number)) detail::RaiseVersionOutOfRange();
  detail::ThreadVersion() = static_cast<float>(*number);
  Fill(rtml, root);
}

// Writing -------------------------------------------------------------------------------------

// Appends the set properties of `object` to `element` in table order.
void Write(const Element& object, xml::Node element, xml::Document& doc) {
  for (const detail::PropertyBase* property : object.Properties()) {
    const PropertyInfo& info = property->Info();
    switch (info.kind) {
      case Kind::Attribute: {
        if (!property->IsSet()) break;
        if (auto text = static_cast<const ValueBase*>(property)->Text()) {
          element.SetAttribute(info.name, *text);
        }
        break;
      }
      case Kind::Element: {
        if (!property->IsSet()) break;
        if (auto text = static_cast<const ValueBase*>(property)->Text()) {
          xml::Node child = element.AppendChild(doc.CreateElement(info.name));
          child.SetText(*text);
        }
        break;
      }
      case Kind::Object: {
        if (!property->IsSet()) break;
        xml::Node child = element.AppendChild(doc.CreateElement(info.XmlName()));
        Write(*static_cast<const ObjectBase*>(property)->Object(), child, doc);
        break;
      }
      case Kind::Collection:
        for (const auto& item : static_cast<const CollectionBase*>(property)->Items()) {
          xml::Node child = element.AppendChild(doc.CreateElement(info.XmlName()));
          Write(*item, child, doc);
        }
        break;
    }
  }
}

// The document's bytes without the declaration libxml2 writes and without the final line end.
std::string Body(std::string text) {
  if (text.starts_with("<?xml")) {
    const std::size_t end = text.find("?>");
    std::size_t start = end == std::string::npos ? 0 : end + 2;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    text.erase(0, start);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string BuildText(const RTML& rtml, std::string_view schemaUri, bool formatted) {
  xml::Document doc;
  std::string skeleton = "<RTML/>";
  if (Choose(schemaUri) == SchemaChoice::Location) {
    // The document names the schema it was checked against.
    skeleton = "<RTML xmlns:xsi=\"" + std::string(kXsiNamespace) +
               "\" xsi:noNamespaceSchemaLocation=\"" + EscapeAttribute(schemaUri) + "\"/>";
  }
  if (!doc.LoadString(skeleton) || !doc.DocumentElement()) {
    detail::Raise(doc.LastError().Code, doc.LastError().Reason);
  }
  xml::Node root = doc.DocumentElement();
  root.SetAttribute("version", rtml.Version());
  Write(rtml, root, doc);

  if (!formatted) {
    doc.SetEncoding(kEncoding);
    return std::string(kDeclaration) + Body(doc.Serialize(false));
  }
  // libxml2's indenting serialiser writes what an XSLT identity transform with indent="yes"
  // would, one element per line, without building a copy of the tree first.
  doc.SetEncoding(kEncoding);
  const std::string text = std::string(kDeclaration) + CrLfLines(Body(doc.Serialize(true)));
  return SplitEmptyCorrection().Replace(text, "/>");
}

}  // namespace

std::string RTML::XML(std::string_view SchemaURI, bool Formatted) const {
  std::string text;
  try {
    text = BuildText(*this, SchemaURI, Formatted);
  } catch (const xml::XmlError& e) {
    detail::Raise(kErrNotSet, std::string("The RTML document cannot be built: ") + e.what());
  }
  ReadDocument(Input{.text = text, .path = {}}, SchemaURI, /*keepBlanks=*/false);
  return text;
}

void RTML::AttachXML(std::string_view Source, std::string_view SchemaURI) {
  // An empty source is an empty document: its parse error is reported like any other.
  Attach(*this, {.text = {}, .path = Source}, SchemaURI);
}

void RTML::AttachXMLText(std::string_view text, std::string_view SchemaURI) {
  Attach(*this, {.text = text, .path = {}}, SchemaURI);
}

}  // namespace korvo::rtml
