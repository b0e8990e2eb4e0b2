// XSLT 1.0: compiling stylesheets and transforming documents with them.

#include <libxml/encoding.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <climits>

#include "platform/xml/internal.h"

namespace korvo::xml {

using detail::EnsureInit;
using detail::ErrorCapture;
using detail::Require;
using detail::X;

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
  // Stylesheets want their internal entities substituted and CDATA as text; external entities
  // are still refused by the loader.
  detail::BoundedRead read = detail::ReadBounded(
      xsltText, nullptr, detail::kParseOptions | XML_PARSE_NOENT | XML_PARSE_NOCDATA);
  if (read.refused) throw XmlError("the stylesheet is refused: " + read.refused->Reason);
  xmlDocPtr doc = read.doc;
  if (doc == nullptr || !read.wellFormed) {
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

Document Document::Transform(const Stylesheet& stylesheet) const {
  EnsureInit();
  xsltStylesheetPtr style = stylesheet.impl()->style;
  const xmlChar* method = nullptr;
  XSLT_GET_IMPORT_PTR(method, style, method)
  if (method != nullptr && !xmlStrEqual(method, X("xml"))) {
    throw XmlError("only stylesheets with XML output are supported");
  }
  ErrorCapture capture;
  xsltTransformContextPtr context = xsltNewTransformContext(style, Require(doc_));
  if (context == nullptr) throw XmlError("cannot start the XSLT transform");
  xsltSetTransformErrorFunc(context, nullptr, detail::OnGenericError);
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

}  // namespace korvo::xml
