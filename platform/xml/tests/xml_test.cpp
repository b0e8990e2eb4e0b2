#include "platform/xml/xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvo::xml {
namespace {

namespace fs = std::filesystem;

const fs::path kData = TEST_DATA_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch folder removed after each test.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/korvo-xml-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Document Loaded(const std::string& text, const LoadOptions& options = {}) {
  Document doc;
  EXPECT_TRUE(doc.LoadString(text, options)) << doc.LastError().Reason;
  return doc;
}

Document Profile() {
  Document doc;
  EXPECT_TRUE(doc.LoadFile(kData / "profile_oneline.xml")) << doc.LastError().Reason;
  return doc;
}

// Canonical form for comparing content regardless of indentation.
std::string Content(const std::string& text) {
  Document doc;
  LoadOptions options;
  options.keepBlanks = false;
  EXPECT_TRUE(doc.LoadString(text, options)) << doc.LastError().Reason;
  return doc.DocumentNode().Xml();
}

// ---------------------------------------------------------------------------------------------
// Loading and parse errors

struct BadInput {
  const char* name;
  std::string text;
  int line;
  std::string srcText;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ParseErrorTest : public testing::TestWithParam<BadInput> {};

TEST_P(ParseErrorTest, ReportsCodeLineReasonAndSourceLine) {
  const BadInput& c = GetParam();
  Document doc;
  ASSERT_TRUE(doc.LoadString("<kept/>"));
  EXPECT_FALSE(doc.LoadString(c.text));
  const ParseError& e = doc.LastError();
  EXPECT_NE(e.Code, 0);
  EXPECT_EQ(e.Line, c.line);
  EXPECT_FALSE(e.Reason.empty());
  EXPECT_NE(e.Reason.back(), '\n');
  EXPECT_EQ(e.SrcText, c.srcText);
  // A failed load leaves the document empty, not holding the previous content.
  EXPECT_FALSE(doc.DocumentElement());
}

INSTANTIATE_TEST_SUITE_P(
    XmlIllFormed, ParseErrorTest,
    testing::Values(BadInput{"MismatchedEndTag", "<a>\r\n  <b>text</c>\r\n</a>", 2,
                             "  <b>text</c>"},
                    BadInput{"UnclosedRoot", "<?xml version=\"1.0\"?>\n<a>\n<b/>", 3, "<b/>"},
                    BadInput{"Empty", "", 1, ""}, BadInput{"TwoRoots", "<a/>\n<b/>", 2, "<b/>"},
                    BadInput{"UndeclaredPrefix", "<a>\n<p:b/>\n</a>", 2, "<p:b/>"},
                    BadInput{"Latin1LineReportedAsUtf8",
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</b>", 2,
                             "<a>caf\xC3\xA9</b>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlLoad, MissingFileFailsWithReason) {
  Document doc;
  EXPECT_FALSE(doc.LoadFile("/nonexistent/korvo/ActiveProfile.xml"));
  EXPECT_NE(doc.LastError().Code, 0);
  EXPECT_NE(doc.LastError().Reason.find("ActiveProfile.xml"), std::string::npos);
  EXPECT_FALSE(doc.DocumentElement());
}

TEST(XmlLoad, FileInLatin1KeepsTextAndEncoding) {
  Document doc = Profile();
  EXPECT_EQ(doc.Encoding(), "ISO-8859-1");
  Node root = doc.DocumentElement();
  EXPECT_EQ(root.Name(), "Korvo");
  EXPECT_EQ(root.SelectSingleNode("tessary/value[@name='observatory']").Text(), "Caf\xC3\xA9 Hill");
}

TEST(XmlLoad, FileUrlNamesALocalFile) {
  TempDir dir;
  fs::path file = dir.path() / "a plan.rtml";
  WriteAll(file, "<RTML version=\"2.3\"/>");
  std::string url = "file://" + dir.path().string() + "/a%20plan.rtml";
  Document doc;
  ASSERT_TRUE(doc.LoadFile(url)) << doc.LastError().Reason;
  EXPECT_EQ(doc.DocumentElement().GetAttribute("version"), "2.3");
  EXPECT_FALSE(doc.LoadFile("file://elsewhere.example" + file.string()));
}

TEST(XmlLoad, ErrorsStayWithTheirThread) {
  std::vector<std::thread> threads;
  std::vector<int> lines(4, -1);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &lines] {
      std::string text = "<a>" + std::string(static_cast<std::size_t>(i), '\n') + "</b>";
      for (int round = 0; round < 50; ++round) {
        Document doc;
        lines[static_cast<std::size_t>(i)] = doc.LoadString(text) ? 0 : doc.LastError().Line;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
}

TEST(XmlLoad, InternalEntitiesBecomeContent) {
  Document doc = Loaded(
      "<!DOCTYPE r [<!ENTITY a \"x&#38;#38;y\"><!ENTITY b \"<i>&a;</i>!\">]>"
      "<r t=\"&a;\">&b;&b;</r>");
  Node r = doc.DocumentElement();
  EXPECT_EQ(r.GetAttribute("t"), "x&y");
  EXPECT_EQ(r.Text(), "x&y!x&y!");
  ASSERT_EQ(r.ChildElements().size(), 2u);
  EXPECT_EQ(r.SelectSingleNode("i[2]").Text(), "x&y");
  // Without references left in the tree, transformed output stands on its own.
  std::string pretty = doc.Transform(Stylesheet::IdentityIndent("UTF-8")).Serialize();
  EXPECT_EQ(Loaded(pretty).DocumentElement().Text(), "x&y!x&y!");
}

TEST(XmlLoad, EntitiesExpandInTextAndAttributes) {
  Document doc = Loaded(
      "<!DOCTYPE r [<!ENTITY x \"1&#38;#38;2\"><!ENTITY y \"&x;&x;&lt;\"><!ENTITY n \"\">"
      "<!ENTITY c \"<!-- &c; -->c\">]>\n"
      "<r a=\"[&y;&n;]\" b=\"&x;\">t&y;&n;t<i k=\"&y;\">&x;</i>&c;</r>");
  Node r = doc.DocumentElement();
  EXPECT_EQ(r.GetAttribute("a"), "[1&21&2<]");
  EXPECT_EQ(r.GetAttribute("b"), "1&2");
  EXPECT_EQ(r.SelectSingleNode("i").GetAttribute("k"), "1&21&2<");
  EXPECT_EQ(r.SelectSingleNode("i").Text(), "1&2");
  // Text from entities joins the text around it, as a parser that substitutes entities builds
  // it; a reference inside a comment is no reference.
  std::vector<Node> children = r.Children();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0].Text(), "t1&21&2<t");
  EXPECT_EQ(children[2].Name(), "#comment");
  EXPECT_EQ(children[3].Text(), "c");
  EXPECT_EQ(r.Xml(),
            "<r a=\"[1&amp;21&amp;2&lt;]\" b=\"1&amp;2\">t1&amp;21&amp;2&lt;t"
            "<i k=\"1&amp;21&amp;2&lt;\">1&amp;2</i><!-- &c; -->c</r>");
}

TEST(XmlLoad, KeepBlanksControlsWhitespaceNodes) {
  const std::string text = "<a>\n  <b/>\n</a>";
  LoadOptions strip;
  strip.keepBlanks = false;
  EXPECT_EQ(Loaded(text).DocumentElement().Children().size(), 3u);
  EXPECT_EQ(Loaded(text, strip).DocumentElement().Children().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Selection

TEST(XmlSelect, RelativePathsFromAnElement) {
  Document doc = Profile();
  Node root = doc.DocumentElement();
  Node p3 = root.SelectSingleNode("tessary/presets/p3");
  ASSERT_TRUE(p3);
  EXPECT_EQ(p3.Name(), "p3");
  EXPECT_EQ(p3.Parent().Name(), "presets");
  EXPECT_EQ(p3.SelectSingleNode("value").Text(), "Ha");
  EXPECT_FALSE(root.SelectSingleNode("tessary/presets/p2"));
  // Relative to the element, not the document: "presets" is not a child of the root.
  EXPECT_FALSE(root.SelectSingleNode("presets"));

  std::vector<Node> values = root.SelectNodes("tessary/value");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].GetAttribute("name"), "bin1time");
  EXPECT_EQ(values[1].GetAttribute("name"), "observatory");
  EXPECT_EQ(root.SelectNodes("//value").size(), 3u);
  EXPECT_EQ(doc.DocumentNode().SelectSingleNode("Korvo"), root);
}

TEST(XmlSelect, ExpressionsThatDoNotSelectNodesThrow) {
  Document doc = Profile();
  Node root = doc.DocumentElement();
  for (const char* bad :
       {"", "tessary/[", "tessary//", "a b", "count(tessary)", "nosuchfn()", "tessary\\presets"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(root.SelectNodes(bad), XmlError);
    EXPECT_THROW(root.SelectSingleNode(bad), XmlError);
  }
}

TEST(XmlSelect, PrefixesDeclaredInTheDocumentCanBeUsed) {
  Document doc = Loaded("<r xmlns:k='urn:k'><k:item>1</k:item><item>2</item></r>");
  Node root = doc.DocumentElement();
  Node item = root.SelectSingleNode("k:item");
  ASSERT_TRUE(item);
  EXPECT_EQ(item.Name(), "k:item");
  EXPECT_EQ(item.BaseName(), "item");
  EXPECT_EQ(item.NamespaceUri(), "urn:k");
  EXPECT_EQ(root.SelectSingleNode("item").Text(), "2");
}

// ---------------------------------------------------------------------------------------------
// Attributes and tree changes

TEST(XmlAttributes, ByIndexAndByName) {
  Document doc = Loaded("<k desc='Nebulae' name='p3' x:y='z' xmlns:x='urn:x'/>");
  Node k = doc.DocumentElement();
  ASSERT_EQ(k.AttributeCount(), 3u);
  EXPECT_EQ(k.AttributeAt(0).Name(), "desc");
  EXPECT_EQ(k.AttributeAt(0).Text(), "Nebulae");
  EXPECT_EQ(k.AttributeAt(2).Name(), "x:y");
  EXPECT_FALSE(k.AttributeAt(3));
  EXPECT_EQ(k.AttributeNamed("name").Text(), "p3");
  EXPECT_FALSE(k.AttributeNamed("Name"));  // exact name only
  EXPECT_EQ(k.GetAttribute("x:y"), "z");
  EXPECT_EQ(k.GetAttribute("missing"), std::nullopt);

  k.AttributeAt(0).SetText("Dark & <nebulae>");
  k.SetAttribute("name", "p4");
  k.SetAttribute("added", "last");
  k.SetAttribute("x:w", "ns");
  ASSERT_EQ(k.AttributeCount(), 5u);
  EXPECT_EQ(k.AttributeAt(0).Text(), "Dark & <nebulae>");
  EXPECT_EQ(k.AttributeAt(1).Text(), "p4");
  EXPECT_EQ(k.AttributeAt(3).Name(), "added");
  EXPECT_EQ(k.AttributeAt(4).NamespaceUri(), "urn:x");
  EXPECT_EQ(k.AttributeAt(0).Xml(), "desc=\"Dark &amp; &lt;nebulae&gt;\"");
  EXPECT_EQ(Loaded(doc.Serialize()).DocumentElement().GetAttribute("desc"), "Dark & <nebulae>");
  EXPECT_THROW(k.SetAttribute("q:w", "undeclared prefix"), XmlError);
}

TEST(XmlTree, BuildAppendRemove) {
  Document doc;
  EXPECT_FALSE(doc.DocumentElement());
  Node root = doc.CreateElement("Korvo");
  EXPECT_FALSE(root.Parent());
  doc.SetDocumentElement(root);
  Node tessary = root.AppendChild(doc.CreateElement("tessary"));
  Node a = tessary.AppendChild(doc.CreateElement("value"));
  a.SetAttribute("name", "a");
  a.SetText("1 < 2 & &amp;");
  Node b = tessary.AppendChild(doc.CreateElement("value"));
  tessary.AppendChild(doc.CreateComment(" note "));
  doc.CreateElement("never-appended");  // freed with the document

  EXPECT_EQ(a.Text(), "1 < 2 & &amp;");
  EXPECT_EQ(a.Parent(), tessary);
  EXPECT_EQ(tessary.ChildElements().size(), 2u);
  EXPECT_EQ(tessary.Children().size(), 3u);
  EXPECT_EQ(root.SelectSingleNode("tessary/value[@name='a']"), a);

  // Two text nodes appended side by side stay two nodes; the handle stays valid.
  Node t1 = b.AppendChild(doc.CreateTextNode("x"));
  Node t2 = b.AppendChild(doc.CreateTextNode("y"));
  EXPECT_EQ(b.Children().size(), 2u);
  EXPECT_EQ(t2.Text(), "y");
  EXPECT_EQ(b.Text(), "xy");
  EXPECT_EQ(t1.NextSibling(), t2);

  // Moving within the document keeps order: the moved node becomes last.
  tessary.AppendChild(a);
  EXPECT_EQ(tessary.ChildElements().back(), a);

  tessary.RemoveChild(b);
  EXPECT_EQ(tessary.ChildElements().size(), 1u);
  EXPECT_EQ(root.Xml(),
            "<Korvo><tessary><!-- note --><value name=\"a\">1 &lt; 2 &amp; &amp;amp;</value>"
            "</tessary></Korvo>");

  root.RemoveChild(tessary);
  EXPECT_FALSE(root.FirstChild());

  // A descendant of the old root can become the root; the rest of the old tree goes.
  Document nested = Loaded("<old><keep><x/></keep><drop/></old>");
  nested.SetDocumentElement(nested.DocumentElement().FirstChild());
  EXPECT_EQ(nested.DocumentElement().Xml(), "<keep><x/></keep>");
}

TEST(XmlTree, RefusesBrokenOperations) {
  Document doc = Loaded("<r><a><b/></a><c/></r>");
  Document other;
  Node r = doc.DocumentElement();
  Node a = r.SelectSingleNode("a");
  Node b = a.SelectSingleNode("b");
  EXPECT_THROW(r.RemoveChild(b), XmlError);                         // grandchild
  EXPECT_THROW(b.AppendChild(a), XmlError);                         // into its own subtree
  EXPECT_THROW(a.AppendChild(a), XmlError);                         // onto itself
  EXPECT_THROW(a.AppendChild(other.CreateElement("x")), XmlError);  // another document
  EXPECT_THROW(a.AppendChild(r.AttributeAt(0)), XmlError);          // empty node
  EXPECT_THROW(doc.DocumentNode().AppendChild(doc.CreateElement("second")), XmlError);
  EXPECT_EQ(r.Xml(), "<r><a><b/></a><c/></r>");
}

TEST(XmlTree, RefusesNamesAndTextsThatWouldNotReadBack) {
  Document doc = Loaded("<r/>");
  Node r = doc.DocumentElement();
  for (const char* name : {"", "1abc", "a b", "a:b:c", "<x>"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(doc.CreateElement(name), XmlError);
    EXPECT_THROW(r.SetAttribute(name, "v"), XmlError);
  }
  EXPECT_THROW(doc.CreateElement("p:x"), XmlError);  // prefix without a namespace
  for (std::string text : {std::string("bad\x01"), std::string("nul\0x", 5),
                           std::string("half \xC3"), std::string("\xED\xA0\x80")}) {
    EXPECT_THROW(r.SetText(text), XmlError);
    EXPECT_THROW(r.SetAttribute("a", text), XmlError);
    EXPECT_THROW(doc.CreateTextNode(text), XmlError);
  }
  EXPECT_THROW(doc.CreateComment("a -- b"), XmlError);
  EXPECT_EQ(r.Xml(), "<r/>");
}

TEST(XmlTree, NamespacesFollowTheParent) {
  Document doc = Loaded("<RTML xmlns=\"x-schema:rtml.xsd\"/>");
  Node root = doc.DocumentElement();
  root.SetAttribute("version", "2.3");
  Node contact = root.AppendChild(doc.CreateElement("Contact", root.NamespaceUri()));
  contact.AppendChild(doc.CreateElement("User", contact.NamespaceUri())).SetText("me");
  Node plain = root.AppendChild(doc.CreateElement("Plain"));
  EXPECT_EQ(root.Xml(),
            "<RTML xmlns=\"x-schema:rtml.xsd\" version=\"2.3\"><Contact><User>me</User>"
            "</Contact><Plain xmlns=\"\"/></RTML>");
  Document again = Loaded(doc.Serialize());
  EXPECT_EQ(again.DocumentElement().ChildElements()[0].NamespaceUri(), "x-schema:rtml.xsd");
  EXPECT_EQ(again.DocumentElement().ChildElements()[1].NamespaceUri(), "");
  EXPECT_EQ(plain.NamespaceUri(), "");
}

// ---------------------------------------------------------------------------------------------
// Serialising and saving

TEST(XmlSerialize, DeclaredEncodingGivesItsBytes) {
  Document doc = Loaded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>");
  doc.DocumentElement().SetText("Caf\xC3\xA9 \xE2\x82\xAC");  // é and €, which Latin-1 lacks
  std::string bytes = doc.Serialize();
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
  EXPECT_NE(bytes.find("Caf\xE9 &#8364;"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("\xC3\xA9"), std::string::npos);
  Document again = Loaded(bytes);
  EXPECT_EQ(again.DocumentElement().Text(), "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(again.Encoding(), "ISO-8859-1");

  Document fresh;
  fresh.SetDocumentElement(fresh.CreateElement("r"));
  EXPECT_EQ(fresh.Encoding(), "UTF-8");
  fresh.SetEncoding("ISO-8859-1");
  EXPECT_EQ(fresh.Serialize().rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
  EXPECT_THROW(fresh.SetEncoding("no-such-charset"), XmlError);
}

TEST(XmlSerialize, SaveWritesTheDocumentAtomically) {
  TempDir dir;
  Document doc = Profile();
  fs::path target = dir.path() / "ActiveProfile.xml";
  WriteAll(target, "old");
  doc.Save(target, /*ownerOnly=*/true);
  EXPECT_EQ(ReadAll(target), doc.Serialize());
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  EXPECT_THROW(doc.Save(dir.path() / "missing" / "p.xml"), XmlError);
  EXPECT_EQ(ReadAll(target), doc.Serialize());
}

// ---------------------------------------------------------------------------------------------
// Transform

TEST(XmlTransform, IdentityIndentPrettyPrintsTheSameContent) {
  Document doc = Profile();
  Document out = doc.Transform(Stylesheet::IdentityIndent("ISO-8859-1"));
  std::string text = out.Serialize();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Korvo", 0), 0u) << text;
  EXPECT_NE(text.find("\n  <tessary>\n    <value name=\"bin1time\">45</value>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<!-- kept -->"), std::string::npos);
  EXPECT_NE(text.find("<?korvo-note keep me?>"), std::string::npos);
  EXPECT_NE(text.find("Caf\xE9 Hill"), std::string::npos);
  EXPECT_EQ(text.find("xmlns:fo"), std::string::npos);
  EXPECT_EQ(Content(text), Content(doc.Serialize()));

  // Saving the transformed document writes the indented text.
  TempDir dir;
  out.Save(dir.path() / "p.xml");
  EXPECT_EQ(ReadAll(dir.path() / "p.xml"), text);
  Document reread;
  ASSERT_TRUE(reread.LoadFile(dir.path() / "p.xml"));
  EXPECT_EQ(reread.DocumentElement().SelectSingleNode("tessary/presets/p3").GetAttribute("desc"),
            "Nebulae");
}

TEST(XmlTransform, StylesheetOutputSettingsAreKept) {
  Stylesheet sheet = Stylesheet::FromString(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" omit-xml-declaration="yes" indent="yes" encoding="ISO-8859-1"/>
  <xsl:template match="/ | node() | @*">
    <xsl:copy><xsl:apply-templates select="node() | @*"/></xsl:copy>
  </xsl:template>
</xsl:stylesheet>)");
  Document out = Loaded("<RTML version=\"2.3\"><Contact><User>J\xC3\xB6rg</User></Contact></RTML>")
                     .Transform(sheet);
  EXPECT_EQ(out.Serialize(),
            "<RTML version=\"2.3\">\n  <Contact>\n    <User>J\xF6rg</User>\n  </Contact>\n"
            "</RTML>\n");
}

TEST(XmlTransform, BadStylesheetsAreRefused) {
  EXPECT_THROW(Stylesheet::FromString("<xsl:stylesheet"), XmlError);
  EXPECT_THROW(Stylesheet::FromString("<notxsl/>"), XmlError);
  EXPECT_THROW(Stylesheet::FromString(
                   "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                   "<xsl:template match='['/></xsl:stylesheet>"),
               XmlError);
  EXPECT_THROW(Stylesheet::IdentityIndent("ISO-8859-1\"/><x a=\""), XmlError);
  EXPECT_THROW(Stylesheet::IdentityIndent("no-such-charset"), XmlError);
}

// ---------------------------------------------------------------------------------------------
// Schema validation

const char* const kTargetSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" elementFormDefault="qualified">
  <xs:element name="Plan">
    <xs:complexType><xs:sequence>
      <xs:element name="Target" maxOccurs="unbounded">
        <xs:complexType><xs:sequence>
          <xs:element name="Name" type="xs:string"/>
          <xs:element name="Binning" type="xs:unsignedByte" minOccurs="0"/>
        </xs:sequence></xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";

const char* const kValidPlan =
    "<Plan>\n  <Target><Name>M 31</Name><Binning>2</Binning></Target>\n</Plan>";
const char* const kInvalidPlan =
    "<Plan>\n  <Target><Name>M 31</Name></Target>\n  "
    "<Target><Binning>2</Binning></Target>\n</Plan>";

TEST(XmlSchema, ValidatesOnLoadAndAfterwards) {
  for (const Schema& schema :
       {Schema::FromString(kTargetSchema), Schema::FromDocument(Loaded(kTargetSchema)),
        Schema::FromLocation((kData / "plan_main.xsd").string())}) {
    LoadOptions options;
    options.schema = &schema;
    Document doc;
    EXPECT_TRUE(doc.LoadString(kValidPlan, options)) << doc.LastError().Reason;
    EXPECT_EQ(doc.LastError().Code, 0);

    EXPECT_FALSE(doc.LoadString(kInvalidPlan, options));
    EXPECT_NE(doc.LastError().Code, 0);
    EXPECT_EQ(doc.LastError().Line, 3);
    EXPECT_NE(doc.LastError().Reason.find("Binning"), std::string::npos);
    EXPECT_EQ(doc.LastError().SrcText, "  <Target><Binning>2</Binning></Target>");
    EXPECT_FALSE(doc.DocumentElement());

    Document loose = Loaded(kInvalidPlan);
    EXPECT_FALSE(loose.Validate(schema));
    EXPECT_EQ(loose.LastError().Line, 3);
    loose.DocumentElement().RemoveChild(loose.DocumentElement().ChildElements()[1]);
    EXPECT_TRUE(loose.Validate(schema)) << loose.LastError().Reason;
  }
}

TEST(XmlSchema, SchemasThatCannotBeUsedThrow) {
  EXPECT_THROW(Schema::FromString("<xs:schema"), XmlError);
  EXPECT_THROW(Schema::FromString("<notaschema/>"), XmlError);
  EXPECT_THROW(Schema::FromLocation((kData / "missing.xsd").string()), XmlError);
  EXPECT_THROW(Schema::FromDocument(Document()), XmlError);
  // Schema text in memory never pulls in what it includes; only a named location may.
  std::string including = ReadAll(kData / "plan_main.xsd");
  EXPECT_THROW(Schema::FromString(including), XmlError);
}

// ---------------------------------------------------------------------------------------------
// Safety: nothing outside the text is read while loading

class ExternalLoadTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    secretFile_ = dir_.path() / "secret.txt";
    WriteAll(secretFile_, "TOPSECRET");
    WriteAll(dir_.path() / "ext.dtd",
             "<!ENTITY s \"TOPSECRET\"><!ATTLIST r leak CDATA \"TOPSECRET\">");
    WriteAll(dir_.path() / "pe.ent", "<!ENTITY s \"TOPSECRET\">");
  }
  std::string Expand(std::string text) const {
    for (auto pos = text.find("DIR"); pos != std::string::npos; pos = text.find("DIR")) {
      text.replace(pos, 3, dir_.path().string());
    }
    return text;
  }
  TempDir dir_;
  fs::path secretFile_;
};

TEST_P(ExternalLoadTest, SecretNeverReachesTextOrOutput) {
  Document doc;
  if (!doc.LoadString(Expand(GetParam()))) {
    EXPECT_EQ(doc.LastError().Reason.find("TOPSECRET"), std::string::npos);
    return;
  }
  Node root = doc.DocumentElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.Text().find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(root.Xml().find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(doc.Serialize().find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(doc.Transform(Stylesheet::IdentityIndent("UTF-8")).Serialize().find("TOPSECRET"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    XmlRefused, ExternalLoadTest,
    testing::Values(
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://DIR/secret.txt\">]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"DIR/secret.txt\">]><r a='x'>&e;<b>&e;</b></r>",
        "<!DOCTYPE r SYSTEM \"file://DIR/ext.dtd\"><r>&s;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://DIR/pe.ent\"> %p;]><r>&s;</r>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"DIR/secret.txt\" "
        "parse=\"text\"/></r>"));

TEST(XmlSafety, StylesheetsCannotReadFiles) {
  TempDir dir;
  WriteAll(dir.path() / "secret.xml", "<s>TOPSECRET</s>");
  Stylesheet sheet = Stylesheet::FromString(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><out><xsl:copy-of select=\"document('" +
      (dir.path() / "secret.xml").string() + "')\"/></out></xsl:template></xsl:stylesheet>");
  try {
    Document out = Loaded("<r/>").Transform(sheet);
    EXPECT_EQ(out.Serialize().find("TOPSECRET"), std::string::npos);
  } catch (const XmlError& e) {
    EXPECT_EQ(std::string(e.what()).find("TOPSECRET"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------
// Entity expansion is bounded: 10 MB, or 100 times the document's size when that is larger

// Entities a0 to a<levels>: a0 is `base`, each further one refers `fan` times to the one before.
std::string Nest(const std::string& base, int levels, int fan) {
  std::string out = "<!ENTITY a0 \"" + base + "\">\n";
  for (int i = 1; i <= levels; ++i) {
    out += "<!ENTITY a" + std::to_string(i) + " \"" +
           Repeat("&a" + std::to_string(i - 1) + ";", static_cast<std::size_t>(fan)) + "\">\n";
  }
  return out;
}

struct Amplifier {
  const char* name;
  std::string (*text)();
  const char* reason;  // what the refusal says
};

void PrintTo(const Amplifier& c, std::ostream* os) { *os << c.name; }

const char* const kBeyondLimit = "takes the document's expanded text beyond the limit of";

const Amplifier kAmplifiers[] = {
    // 160 KB: one 100 KB entity used 20,000 times would make 2 GB.
    {"BigEntityInProfile",
     [] {
       return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE Korvo [<!ENTITY e \"" +
              std::string(100'000, 'x') +
              "\">]>\n<Korvo>\n<tessary>\n<value name=\"observatory\">" + Repeat("&e;", 20'000) +
              "</value>\n</tessary>\n</Korvo>\n";
     },
     kBeyondLimit},
    // 195 KB: a 1,000-character entity used 64,000 times, in text and in attribute values.
    {"ShortEntityInRtml",
     [] {
       return "<!DOCTYPE RTML [<!ENTITY e \"" + std::string(1'000, 'y') +
              "\">]>\n<RTML version=\"2.3\">\n" +
              Repeat("<Request><Description>" + Repeat("&e;", 64) + "</Description></Request>\n",
                     500) +
              Repeat("<Request ID=\"" + Repeat("&e;", 64) + "\"/>\n", 500) + "</RTML>\n";
     },
     kBeyondLimit},
    {"ManyUsesInAttributes",
     [] {
       return "<!DOCTYPE r [<!ENTITY e \"" + std::string(1'000, 'y') + "\">]>\n<r>\n" +
              Repeat("<v a=\"" + Repeat("&e;", 64) + "\"/>\n", 1'000) + "</r>\n";
     },
     kBeyondLimit},
    // 10^11 bytes from one reference.
    {"BillionLaughs",
     [] { return "<!DOCTYPE r [" + Nest("0123456789", 10, 10) + "]>\n<r>&a10;</r>"; },
     kBeyondLimit},
    // A modest nest (a2 stands for 1,600 characters) used 50,000 times: 80 MB from 200 KB.
    {"NestUsedOften",
     [] {
       return "<!DOCTYPE r [" + Nest(std::string(100, 'z'), 2, 4) + "]>\n<r>\n" +
              Repeat(Repeat("&a2;", 50) + "\n", 1'000) + "</r>";
     },
     kBeyondLimit},
    // Nothing but references: a billion of them, each to nothing.
    {"EmptyNest", [] { return "<!DOCTYPE r [" + Nest("", 9, 10) + "]>\n<r>&a9;</r>"; },
     kBeyondLimit},
    {"Loop",
     [] {
       return std::string(
           "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"<i>&a;</i>\">]>\n<r>&a;</r>");
     },
     "refers to itself"},
};

class EntityAmplificationTest : public testing::TestWithParam<Amplifier> {};

TEST_P(EntityAmplificationTest, IsRefusedWithAReason) {
  const std::string text = GetParam().text();
  Document doc;
  ASSERT_TRUE(doc.LoadString("<kept/>"));
  EXPECT_FALSE(doc.LoadString(text));
  const ParseError& e = doc.LastError();
  EXPECT_NE(e.Code, 0);
  EXPECT_NE(e.Reason.find(GetParam().reason), std::string::npos) << e.Reason;
  // The line where the expansion passed the limit.
  EXPECT_GT(e.Line, 1);
  EXPECT_NE(e.SrcText.find('&'), std::string::npos);
  EXPECT_FALSE(doc.DocumentElement());
}

INSTANTIATE_TEST_SUITE_P(XmlEntities, EntityAmplificationTest, testing::ValuesIn(kAmplifiers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlEntities, LimitIsTenMegabytesOrHundredTimesTheDocument) {
  // Each use of "e" adds its reference and the 10,000 characters it stands for.
  constexpr std::size_t kEntity = 10'000;
  constexpr std::size_t kReference = 3;  // "&e;"
  const std::string flat = "<!ENTITY e \"" + std::string(kEntity, 'x') + "\">";
  const std::string nested =
      "<!ENTITY f \"" + std::string(kEntity / 2, 'x') + "\"><!ENTITY e \"&f;&f;\">";
  const struct {
    std::size_t padding;
    const std::string& declarations;
  } cases[] = {{0, flat}, {0, nested}, {200'000, flat}, {200'000, nested}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.padding << " " << c.declarations.substr(0, 12));
    const std::string head =
        "<!DOCTYPE r [" + c.declarations + "]><!--" + std::string(c.padding, 'p') + "--><r>";
    const std::string tail = "</r>";
    const std::size_t base = head.size() + tail.size();
    // The most uses for which size + uses * (reference + entity) stays within the limit.
    const std::size_t byFloor = (kMinExpansionLimit - base) / (kReference + kEntity);
    const std::size_t byFactor =
        (kExpansionFactor - 1) * base / (kEntity + kReference - kExpansionFactor * kReference);
    const std::size_t uses = std::max(byFloor, byFactor);
    Document doc;
    ASSERT_TRUE(doc.LoadString(head + Repeat("&e;", uses) + tail)) << doc.LastError().Reason;
    EXPECT_EQ(doc.DocumentElement().Text().size(), uses * kEntity);
    EXPECT_FALSE(doc.LoadString(head + Repeat("&e;", uses + 1) + tail));
    EXPECT_NE(doc.LastError().Reason.find(kBeyondLimit), std::string::npos);
  }
}

TEST(XmlEntities, StylesheetsAreBoundedToo) {
  const std::string sheet =
      "<!DOCTYPE xsl:stylesheet [" + Nest("0123456789", 10, 10) +
      "]><xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><out>&a10;</out></xsl:template></xsl:stylesheet>";
  try {
    Stylesheet::FromString(sheet);
    ADD_FAILURE() << "the stylesheet loaded";
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find(kBeyondLimit), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace korvo::xml
