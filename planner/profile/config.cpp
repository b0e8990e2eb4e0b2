#include "planner/profile/config.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::profile {

namespace {

constexpr std::string_view kBadRootMessage = "Bad profile file:  The top level node is not Korvo";
constexpr std::string_view kLoadFailedMessage = "Failed to load config file ";
constexpr std::string_view kDescAttribute = "desc";
// libxml2's XML_ERR_ENTITY_LOOP: the document's entities refer to themselves or would expand it
// beyond the limit. The reason says which entity; the user is told it.
constexpr int kEntityRefused = 89;
constexpr std::string_view kValueElement = "value";

// A name character within Latin-1 (the profile is saved as ISO-8859-1, and a name, unlike text,
// cannot be written as a character reference). `start` asks for a name-start character.
bool IsLatin1NameChar(unsigned c, bool start) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return true;
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF)) return true;
  if (start) return false;
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// True when `component` (UTF-8) is an XML element name without a prefix: then, as an XPath
// step, it selects child elements of that name and nothing else (not "..", "*", "@x", "a|b").
bool IsElementName(std::string_view component) {
  if (component.empty()) return false;
  bool first = true;
  for (std::size_t i = 0; i < component.size(); ++i) {
    unsigned c = static_cast<unsigned char>(component[i]);
    if (c >= 0x80) {
      // Only the two-byte forms of U+0080..U+00FF.
      if ((c != 0xC2 && c != 0xC3) || i + 1 >= component.size()) return false;
      const unsigned next = static_cast<unsigned char>(component[i + 1]);
      if ((next & 0xC0) != 0x80) return false;
      c = ((c & 0x1F) << 6) | (next & 0x3F);
      ++i;
    }
    if (!IsLatin1NameChar(c, first)) return false;
    first = false;
  }
  return true;
}

}  // namespace

// True when every character of the UTF-8 text can stand in an XML 1.0 document.
bool Config::CanStore(std::string_view text) {
  if (!text::IsValidUtf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

namespace {

void RequireXmlText(std::string_view what, std::string_view text) {
  if (!Config::CanStore(text))
    throw std::invalid_argument("The profile cannot store this " + std::string(what) +
                                ": it holds characters an XML file cannot hold");
}

// Lower case (the letters Windows-1252 holds), "\" as "/".
std::string NormalisePath(std::string_view key) {
  std::string path = text::ToLower1252(key);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The components of a normalised path, or nothing when one of them is not an element name (an
// empty one included: a leading, doubled or trailing separator) or is "value", the name of the
// value elements: a key path must not address a value as if it were a key.
std::optional<std::vector<std::string>> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!IsElementName(part) || part == kValueElement) return std::nullopt;
    parts.push_back(std::move(part));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Text with surrounding blanks and line breaks removed (a hand-written file may put a value on
// its own indented line).
std::string TrimmedText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The first <value name="..."> child of `key` with that (lower-cased) name.
xml::Node FindValue(const xml::Node& key, const std::string& lowerName) {
  for (const xml::Node& child : key.ChildElements())
    if (child.Name() == kValueElement &&
        text::ToLower1252(child.GetAttribute("name").value_or("")) == lowerName)
      return child;
  return {};
}

std::string TemplateText() {
  text::CrLfWriter out;
  out.Line("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  out.Line("<Korvo version=\"1.0\">");
  out.Line("\t<description>Korvo configuration database</description>");
  out.Line("</Korvo>");
  return out.Bytes();
}

// True when `bytes` load as a profile the way EnsureLoaded loads it.
bool IsLoadableProfile(std::string_view bytes) {
  xml::Document check;
  return check.LoadString(bytes, {.keepBlanks = false}) && check.DocumentElement() &&
         check.DocumentElement().Name() == "Korvo";
}

}  // namespace

Config::Config(std::filesystem::path profileFile, core::Prompter& prompter)
    : path_(std::move(profileFile)), prompter_(prompter) {}

Config::~Config() = default;

void Config::EnsureLoaded() {
  if (doc_) return;

  // The message names the file, shows it, and the program ends: without its profile the
  // planner cannot go on.
  const auto fail = [&](std::string message) {
    prompter_.Message(message, core::MsgIcon::Critical);
    throw ProgramEnd(std::move(message));
  };
  const std::string loadFailed = std::string(kLoadFailedMessage) + path_.string();

  std::error_code ec;
  if (!std::filesystem::exists(path_, ec) && !ec) {
    try {
      // The profile will hold the observatory password: owner-only from the start.
      text::AtomicWriteFile(path_, TemplateText(), {.ownerOnly = true});
    } catch (const text::FileError&) {
      fail(loadFailed);
    }
  }

  xml::Document doc;
  // Whitespace between elements is dropped so that the indenting flush lays the file out anew.
  if (!doc.LoadFile(path_, {.keepBlanks = false})) {
    const xml::ParseError& error = doc.LastError();
    if (error.Code == kEntityRefused && !error.Reason.empty()) {
      fail(loadFailed + "\r\n" + error.Reason +
           (error.Line > 0 ? " (line " + std::to_string(error.Line) + ")" : std::string()) + ".");
    }
    fail(loadFailed);
  }
  const xml::Node root = doc.DocumentElement();
  if (!root || root.Name() != "Korvo") fail(std::string(kBadRootMessage));
  doc_.emplace(std::move(doc));
}

xml::Node Config::FindProfileKey(std::string_view key) {
  EnsureLoaded();
  const xml::Node root = doc_->DocumentElement();
  const std::string path = NormalisePath(key);
  if (path.empty()) return root;
  // Only a path of element names goes to XPath, so outside text cannot make it address
  // anything but child elements.
  if (!SplitPath(path)) return {};
  try {
    const xml::Node found = root.SelectSingleNode(path);
    return found && found.IsElement() ? found : xml::Node{};
  } catch (const xml::XmlError&) {
    return {};
  }
}

xml::Node Config::CreateProfileKey(std::string_view key) {
  if (xml::Node found = FindProfileKey(key)) return found;
  const std::optional<std::vector<std::string>> parts = SplitPath(NormalisePath(key));
  if (!parts)
    throw std::invalid_argument("Bad profile key \"" + std::string(key) +
                                "\": every part must be a name of letters, digits, '_', '-' or "
                                "'.' that starts with a letter or '_', other than \"value\"");
  xml::Node current = doc_->DocumentElement();
  for (const std::string& part : *parts) {
    xml::Node child = current.SelectSingleNode(part);
    if (!child) child = current.AppendChild(doc_->CreateElement(part));
    current = child;
  }
  return current;
}

std::string Config::GetProfile(std::string_view key, std::string_view name, std::string_view def) {
  const xml::Node node = FindProfileKey(key);
  if (!node) return std::string(def);
  if (name.empty()) {
    if (node.AttributeCount() == 0) return std::string(def);
    return node.AttributeAt(0).Text();
  }
  const xml::Node value = FindValue(node, text::ToLower1252(name));
  if (!value) return std::string(def);
  return TrimmedText(value.Text());
}

void Config::WriteProfile(std::string_view key, std::string_view name, std::string_view value) {
  const std::string trimmed(text::TrimBlanks(value));
  const std::string lowerName = text::ToLower1252(name);
  // Refused before anything changes: a character XML cannot hold would make the saved file
  // unreadable, and the next start would end on it.
  RequireXmlText("value", trimmed);
  RequireXmlText("value name", lowerName);

  xml::Node node = CreateProfileKey(key);
  if (name.empty()) {
    if (node.AttributeCount() > 0)
      node.AttributeAt(0).SetText(trimmed);
    else
      node.SetAttribute(kDescAttribute, trimmed);
    return;
  }
  if (xml::Node existing = FindValue(node, lowerName)) {
    existing.SetText(trimmed);
    return;
  }
  xml::Node element = doc_->CreateElement(kValueElement);
  element.SetText(trimmed);
  element.SetAttribute("name", lowerName);
  node.AppendChild(element);
}

OrderedDict<std::optional<std::string>> Config::EnumProfile(std::string_view key) {
  OrderedDict<std::optional<std::string>> subkeys;
  const xml::Node node = FindProfileKey(key);
  if (!node) return subkeys;
  for (const xml::Node& child : node.ChildElements()) {
    const std::string name = child.Name();
    // Two subkeys of one name (only a hand-written file has them): the first is the one a path
    // addresses, so it is the one listed.
    if (name == kValueElement || subkeys.Exists(name)) continue;
    std::optional<std::string> item;
    if (child.AttributeCount() > 0) item = child.AttributeAt(0).Text();
    subkeys.Add(name, std::move(item));
  }
  return subkeys;
}

void Config::DeleteProfileKey(std::string_view key) {
  const xml::Node node = FindProfileKey(key);
  if (!node) return;
  if (node == doc_->DocumentElement())
    throw std::invalid_argument("The top level of the profile cannot be deleted");
  node.Parent().RemoveChild(node);
}

void Config::FlushProfile() {
  if (!doc_) return;
  // The identity transform with indenting output lays the file out one element per line.
  xml::Document pretty = doc_->Transform(xml::Stylesheet::IdentityIndent("ISO-8859-1"));
  std::string bytes = pretty.Serialize();
  if (!IsLoadableProfile(bytes)) {
    // A name outside Latin-1 (a hand-written file in UTF-8) cannot be written in ISO-8859-1:
    // names have no character references. Saved as such the file would not load again, and the
    // next start would end on it; UTF-8 keeps it whole.
    pretty.SetEncoding("UTF-8");
    bytes = pretty.Serialize();
    if (!IsLoadableProfile(bytes))
      throw xml::XmlError("The profile could not be written as a readable XML file");
  }
  // Through a temporary file: a failure leaves the old profile whole.
  text::AtomicWriteFile(path_, bytes, {.ownerOnly = true});
}

void Config::DiscardProfile() { doc_.reset(); }

}  // namespace korvo::profile
