// W3C XML Schema: compiling schemas and validating documents against them.

#include <libxml/xmlschemas.h>

#include "platform/xml/internal.h"

namespace korvo::xml {

using detail::EnsureInit;
using detail::ErrorCapture;
using detail::OnStructuredError;
using detail::Require;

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
  detail::AllowExternalLoads
      allow;  // this location and its includes and imports, on this thread only
  out.impl_->schema = CompileSchema(xmlSchemaNewParserCtxt(where.c_str()), capture);
  return out;
}

bool Document::Validate(const Schema& schema) {
  EnsureInit();
  Require(doc_);
  error_ = ParseError{};
  if (schema.impl() == nullptr) throw XmlError("validation against an empty schema");
  ErrorCapture capture;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema.impl()->schema);
  if (context == nullptr) throw XmlError("out of memory while validating XML");
  xmlSchemaSetValidStructuredErrors(context, OnStructuredError, nullptr);
  int result = xmlSchemaValidateDoc(context, doc_);
  xmlSchemaFreeValidCtxt(context);
  if (result == 0) return true;
  error_ = detail::ToParseError(capture, result > 0 ? result : XML_ERR_INTERNAL_ERROR,
                                "the document does not match the schema", {});
  return false;
}

}  // namespace korvo::xml
