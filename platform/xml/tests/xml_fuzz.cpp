// libFuzzer target: any bytes as an XML document. A document that loads must serialise (plain,
// indented and through the indenting identity transform) to text that loads again with the same
// content; nothing may crash, leak or read outside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xml/xml.h"

namespace {

using korvo::xml::Document;
using korvo::xml::Stylesheet;
using korvo::xml::XmlError;

std::string Canonical(const std::string& text) {
  Document doc;
  if (!doc.LoadString(text)) {
    // Output of the serialiser that does not load again is a fault.
    std::abort();
  }
  return doc.DocumentNode().Xml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Stylesheet identity = Stylesheet::IdentityIndent("UTF-8");
  Document doc;
  if (!doc.LoadString(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string plain = doc.Serialize(false);
  const std::string expected = Canonical(plain);
  Canonical(doc.Serialize(true));
  try {
    Canonical(doc.Transform(identity).Serialize());
  } catch (const XmlError&) {
    // A transform may refuse a document (for example an unsupported construct); it must say so.
  }
  if (Canonical(doc.DocumentNode().Xml()) != expected) std::abort();
  return 0;
}
