#include "planner/profile/config.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "planner/time/testing/scripted_prompter.h"

namespace korvo::profile {
namespace {

namespace fs = std::filesystem;
using core::MsgIcon;

const std::string kTemplate =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<Korvo version=\"1.0\">\r\n"
    "\t<description>Korvo configuration database</description>\r\n"
    "</Korvo>\r\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // The profile as a hand-written file; the config reads it on first use.
  void Given(std::string_view xml) { WriteAll(path_, xml); }
  // The in-memory document as text, to show that something did not change it.
  std::string Snapshot() { return config.FindProfileKey("").Xml(); }

  const fs::path dir_ =
      fs::temp_directory_path() / ("korvo-config-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const fs::path path_ = dir_ / kProfileFileName;
  core::testing::ScriptedPrompter prompter;
  Config config{path_, prompter};
};

// ---- Loading ----------------------------------------------------------------------------------

TEST_F(ConfigTest, MissingFileIsCreatedFromTheTemplateOwnerOnly) {
  EXPECT_EQ("45", config.GetProfile("Tessary", "Bin1Time", "45"));
  EXPECT_EQ("", config.GetProfile("Tessary", "", ""));
  EXPECT_EQ(kTemplate, ReadAll(path_));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(path_).permissions() & fs::perms::all);
  EXPECT_TRUE(prompter.said.empty());
  // Reading created no key.
  EXPECT_FALSE(config.FindProfileKey("Tessary"));
}

TEST_F(ConfigTest, NothingIsReadBeforeFirstUse) {
  config.FlushProfile();  // nothing loaded: nothing written
  EXPECT_FALSE(fs::exists(path_));
}

struct FatalCase {
  const char* name;
  std::string file;
  bool badRoot;
};

TEST_F(ConfigTest, UnloadableProfilesEndTheProgramAfterTheirMessage) {
  const FatalCase cases[] = {
      {"unclosed", "<Korvo version=\"1.0\">", false},
      {"not xml", "Tessary=45\n", false},
      {"empty", "", false},
      {"mismatched", "<Korvo><a></b></Korvo>", false},
      {"binary", std::string("\0\xff\xfe<\x01", 5), false},
      {"two roots", "<Korvo/><Korvo/>", false},
      {"lower-case root", "<korvo version=\"1.0\"/>", true},
      {"other root", "<?xml version=\"1.0\"?><Profile><tessary/></Profile>", true},
      {"prefixed root", "<k:Korvo xmlns:k=\"urn:k\"/>", true},
  };
  // Every entry point loads on first use.
  const std::vector<std::function<void(Config&)>> entries = {
      [](Config& c) { c.GetProfile("Tessary", "x", ""); },
      [](Config& c) { c.WriteProfile("Tessary", "x", "1"); },
      [](Config& c) { c.EnumProfile("Tessary"); },
      [](Config& c) { c.CreateProfileKey("Tessary"); },
      [](Config& c) { c.FindProfileKey("Tessary"); },
      [](Config& c) { c.DeleteProfileKey("Tessary"); },
  };
  for (const FatalCase& fatal : cases) {
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
      SCOPED_TRACE(std::string(fatal.name) + ", entry " + std::to_string(entry));
      Given(fatal.file);
      core::testing::ScriptedPrompter shown;
      Config fresh(path_, shown);
      EXPECT_THROW(entries[entry](fresh), ProgramEnd);
      ASSERT_EQ(1u, shown.said.size());
      EXPECT_EQ(fatal.badRoot ? "Bad profile file:  The top level node is not Korvo"
                              : "Failed to load config file " + path_.string(),
                shown.said[0].text);
      EXPECT_EQ(MsgIcon::Critical, shown.said[0].icon);
      EXPECT_EQ(fatal.file, ReadAll(path_));  // the file is left as it was
    }
  }
}

TEST_F(ConfigTest, EntitiesBeyondTheLimitAreNamedInTheMessage) {
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Korvo [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<Korvo><Tessary><value name=\"x\">&l9;</value></Tessary></Korvo>\n";
  const struct {
    std::string file, says;
  } cases[] = {
      {laughs, "Entity 'l9' takes the document's expanded text beyond the limit"},
      {"<!DOCTYPE Korvo [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><Korvo>&a;</Korvo>",
       "refers to itself"},
  };
  for (const auto& c : cases) {
    Given(c.file);
    core::testing::ScriptedPrompter shown;
    Config fresh(path_, shown);
    EXPECT_THROW(fresh.GetProfile("Tessary", "x", ""), ProgramEnd);
    ASSERT_EQ(1u, shown.said.size());
    EXPECT_EQ(shown.said[0].text.rfind("Failed to load config file " + path_.string() + "\r\n", 0),
              0u)
        << shown.said[0].text;
    EXPECT_NE(shown.said[0].text.find(c.says), std::string::npos) << shown.said[0].text;
  }
}

TEST_F(ConfigTest, AProfileThatCannotBeCreatedIsALoadFailure) {
  Config inMissingFolder(dir_ / "gone" / kProfileFileName, prompter);
  EXPECT_THROW(inMissingFolder.GetProfile("Tessary", "x", ""), ProgramEnd);
  EXPECT_EQ(std::vector<std::string>{"Failed to load config file " +
                                     (dir_ / "gone" / kProfileFileName).string()},
            prompter.Texts());
}

TEST_F(ConfigTest, ProgramEndCarriesTheMessageAndAnExitCode) {
  Given("<Other/>");
  try {
    config.GetProfile("", "", "");
    FAIL() << "no ProgramEnd";
  } catch (const ProgramEnd& end) {
    EXPECT_STREQ("Bad profile file:  The top level node is not Korvo", end.what());
    EXPECT_NE(0, end.ExitCode);
  }
}

// ---- Values and descriptions --------------------------------------------------------------------

TEST_F(ConfigTest, ValueNamesAndKeysAreCaseInsensitiveAndStoredLowerCase) {
  config.WriteProfile("Tessary", "Bin1Time", "45");
  EXPECT_EQ("45", config.GetProfile("TESSARY", "BIN1TIME", "0"));
  EXPECT_EQ("45", config.GetProfile("tessary", "bin1time", "0"));
  EXPECT_EQ("<tessary><value name=\"bin1time\">45</value></tessary>",
            config.FindProfileKey("Tessary").Xml());
}

TEST_F(ConfigTest, ValuesAreStoredTrimmedAndOverwrittenInPlace) {
  config.WriteProfile("Tessary", "ObsName", "  My Observatory \t");
  EXPECT_EQ("My Observatory", config.GetProfile("Tessary", "ObsName", ""));
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  config.WriteProfile("Tessary", "SlewRate", "3");
  EXPECT_EQ(
      "<tessary><value name=\"obsname\">Hill Top</value>"
      "<value name=\"slewrate\">3</value></tessary>",
      config.FindProfileKey("Tessary").Xml());
}

TEST_F(ConfigTest, DescriptionIsTheFirstAttributeWhateverItsName) {
  Given("<Korvo><tessary><presets><p1 label=\"Old\" desc=\"x\"/><p2/></presets></tessary></Korvo>");
  EXPECT_EQ("Old", config.GetProfile("Tessary\\Presets\\P1", "", "none"));
  EXPECT_EQ("none", config.GetProfile("Tessary\\Presets\\P2", "", "none"));

  config.WriteProfile("Tessary\\Presets\\P1", "", " LRGB ");
  config.WriteProfile("Tessary\\Presets\\P2", "", "Narrow");
  EXPECT_EQ("<p1 label=\"LRGB\" desc=\"x\"/>", config.FindProfileKey("tessary/presets/p1").Xml());
  EXPECT_EQ("<p2 desc=\"Narrow\"/>", config.FindProfileKey("tessary/presets/p2").Xml());
}

TEST_F(ConfigTest, HandWrittenValuesAreReadWithoutTheirLayout) {
  Given(
      "<Korvo>\n  <tessary>\n    <value name=\"obsname\">\n      Hill Top\n    </value>\n"
      "  </tessary>\n</Korvo>\n");
  EXPECT_EQ("Hill Top", config.GetProfile("Tessary", "ObsName", ""));
}

TEST_F(ConfigTest, WritingCreatesTheKeyPath) {
  config.WriteProfile("Tessary\\Presets\\P3", "Filter0", "Red");
  EXPECT_EQ("<tessary><presets><p3><value name=\"filter0\">Red</value></p3></presets></tessary>",
            config.FindProfileKey("Tessary").Xml());
}

TEST_F(ConfigTest, CharactersXmlCannotHoldAreRefusedAndChangeNothing) {
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  const std::string before = Snapshot();
  for (const std::string& bad : {std::string("a\x01"), std::string("\x1b[31m"),
                                 std::string("\xff\xfe"), std::string("\xef\xbf\xbf")}) {
    EXPECT_THROW(config.WriteProfile("Tessary", "ObsName", bad), std::invalid_argument);
    EXPECT_THROW(config.WriteProfile("Tessary", bad, "x"), std::invalid_argument);
    EXPECT_THROW(config.WriteProfile("NewKey", "x", bad), std::invalid_argument);
  }
  EXPECT_EQ(before, Snapshot());
}

// ---- Key paths
// ------------------------------------------------------------------------------------

TEST_F(ConfigTest, BothSeparatorsAndAnyCaseAddressTheSameKey) {
  const xml::Node created = config.CreateProfileKey("Tessary\\Presets\\P3");
  EXPECT_EQ(created, config.FindProfileKey("tessary/presets/p3"));
  EXPECT_EQ(created, config.FindProfileKey("TESSARY/Presets\\p3"));
  EXPECT_EQ(created, config.CreateProfileKey("tessary/presets/p3"));
  EXPECT_EQ(config.FindProfileKey(""), config.CreateProfileKey(""));
  EXPECT_EQ("Korvo", config.FindProfileKey("").Name());
}

TEST_F(ConfigTest, PathsThatAreNotChildNamesFindNothingAndCannotBeCreated) {
  Given(
      "<Korvo><tessary a=\"1\"><value name=\"x\">1</value><presets/></tessary>"
      "<other/></Korvo>");
  const std::string before = Snapshot();
  for (const char* path : {"a[",
                           "1abc",
                           "tessary//x",
                           "..",
                           "*",
                           "@a",
                           "tessary/@a",
                           "tessary|other",
                           "text()",
                           "/tessary",
                           "tessary/",
                           "tessary/..",
                           "tessary/*",
                           ".",
                           "x:y",
                           "child::tessary",
                           "tessary[1]",
                           "tessary/value[@name='x']",
                           "//presets",
                           "tessary/presets ",
                           " tessary",
                           "tes sary",
                           "t\xe2\x82\xac",
                           "tessary/value",  // a value element, not a key
                           "Tessary\\Value"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(config.FindProfileKey(path));
    EXPECT_EQ("default", config.GetProfile(path, "x", "default"));
    EXPECT_EQ("default", config.GetProfile(path, "", "default"));
    EXPECT_EQ(0u, config.EnumProfile(path).Count());
    EXPECT_THROW(config.CreateProfileKey(path), std::invalid_argument);
    EXPECT_THROW(config.WriteProfile(path, "x", "2"), std::invalid_argument);
    config.DeleteProfileKey(path);
  }
  EXPECT_EQ(before, Snapshot());
}

TEST_F(ConfigTest, Latin1LettersAreNames) {
  config.WriteProfile("Sternwarte\\Größe", "Wert", "1");
  EXPECT_EQ("1", config.GetProfile("sternwarte/größe", "wert", ""));
}

// ---- Subkeys
// --------------------------------------------------------------------------------------

TEST_F(ConfigTest, EnumListsSubkeysInDocumentOrderWithTheirDescriptions) {
  Given(
      "<Korvo><tessary><value name=\"x\">1</value><presets>"
      "<p2 desc=\"Second\"/><value name=\"y\">2</value><p10/><p1 label=\"First\"/>"
      "<!-- a comment --><p10 desc=\"shadowed\"/></presets></tessary></Korvo>");
  const auto presets = config.EnumProfile("Tessary\\Presets");
  ASSERT_EQ(3u, presets.Count());
  EXPECT_EQ("p2", presets.Entries()[0].first);
  EXPECT_EQ("Second", presets.Entries()[0].second);
  EXPECT_EQ("p10", presets.Entries()[1].first);
  EXPECT_EQ(std::nullopt, presets.Entries()[1].second);  // no attribute: a null item
  EXPECT_EQ("p1", presets.Entries()[2].first);
  EXPECT_EQ("First", presets.Entries()[2].second);

  EXPECT_EQ(0u, config.EnumProfile("Tessary\\Presets\\P2").Count());  // only values
  EXPECT_EQ(0u, config.EnumProfile("Nowhere").Count());
  EXPECT_EQ(1u, config.EnumProfile("Tessary").Count());  // presets, not the value
}

TEST_F(ConfigTest, DeleteRemovesTheKeyWithEverythingUnderIt) {
  config.WriteProfile("Tessary\\Presets\\P1", "Filter0", "Red");
  config.WriteProfile("Tessary\\Presets\\P2", "Filter0", "Blue");
  config.DeleteProfileKey("Tessary\\Presets\\P1");
  EXPECT_FALSE(config.FindProfileKey("Tessary\\Presets\\P1"));
  EXPECT_EQ("Blue", config.GetProfile("Tessary\\Presets\\P2", "Filter0", ""));
  config.DeleteProfileKey("Tessary\\Presets\\P9");  // unknown: nothing happens
  EXPECT_THROW(config.DeleteProfileKey(""), std::invalid_argument);
  EXPECT_TRUE(config.FindProfileKey(""));
}

// ---- Writing back
// ---------------------------------------------------------------------------------

TEST_F(ConfigTest, ChangesStayInMemoryUntilFlushedAndDiscardForgetsThem) {
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  EXPECT_EQ(kTemplate, ReadAll(path_));
  config.DiscardProfile();
  EXPECT_EQ("", config.GetProfile("Tessary", "ObsName", ""));

  // After a discard the file is read again, with whatever it now holds.
  Given("<Korvo><tessary><value name=\"obsname\">Valley</value></tessary></Korvo>");
  EXPECT_EQ("", config.GetProfile("Tessary", "ObsName", ""));  // still the old document
  config.DiscardProfile();
  EXPECT_EQ("Valley", config.GetProfile("Tessary", "ObsName", ""));

  // A profile copied in from elsewhere is only parsed at the next access.
  Given("<Observatory/>");
  config.DiscardProfile();
  EXPECT_TRUE(prompter.said.empty());
  EXPECT_THROW(config.GetProfile("Tessary", "ObsName", ""), ProgramEnd);
  EXPECT_EQ(std::vector<std::string>{"Bad profile file:  The top level node is not Korvo"},
            prompter.Texts());
}

TEST_F(ConfigTest, OneLineProfileFlushesIndentedWithTheSameContent) {
  Given(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- kept --><Korvo version=\"1.0\">"
      "<description>Korvo configuration database</description><?editor keep?>"
      "<tessary><!-- observatory --><value name=\"obsname\">Caf\xe9 &amp; \"Hill\"</value>"
      "<presets><p1 desc=\"LRGB\"><value name=\"filter0\">Red</value></p1></presets>"
      "</tessary></Korvo>");
  const std::string before = Snapshot();
  ::chmod(path_.c_str(), 0644);
  config.FlushProfile();

  const std::string file = ReadAll(path_);
  EXPECT_EQ(0u, file.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) << file;
  for (const char* line :
       {"\n<Korvo version=\"1.0\">", "\n  <description>Korvo configuration database</description>",
        "\n  <tessary>", "\n    <!-- observatory -->", "\n    <presets>",
        "\n      <p1 desc=\"LRGB\">", "\n        <value name=\"filter0\">Red</value>",
        "<!-- kept -->", "<?editor keep?>", "Caf\xe9 &amp; \"Hill\""})
    EXPECT_NE(std::string::npos, file.find(line)) << line << "\n" << file;
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(path_).permissions() & fs::perms::all);

  core::testing::ScriptedPrompter quiet;
  Config reread(path_, quiet);
  EXPECT_EQ(before, reread.FindProfileKey("").Xml());
  EXPECT_EQ("Caf\xc3\xa9 & \"Hill\"", reread.GetProfile("Tessary", "ObsName", ""));
}

TEST_F(ConfigTest, FlushedValuesReadBackUnchanged) {
  const std::string values[] = {
      "Caf\xc3\xa9 \xc3\x96land",         // Latin-1 letters
      "5 \xe2\x82\xac and \xe2\x98\x85",  // outside Latin-1: character references
      "a & b < c > d \" e ' f",
      "]]> <![CDATA[ x",
      "line one\nline two",
      "C:\\Plans\\Tonight",
      "",
  };
  for (std::size_t i = 0; i < std::size(values); ++i)
    config.WriteProfile("Tessary", "V" + std::to_string(i), values[i]);
  config.FlushProfile();
  config.DiscardProfile();
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(values[i], config.GetProfile("Tessary", "V" + std::to_string(i), "missing"))
        << values[i];
  EXPECT_TRUE(prompter.said.empty());
}

TEST_F(ConfigTest, KeyNamesOutsideLatin1StillFlushToALoadableFile) {
  // Only a hand-written file has such a name; in ISO-8859-1 it could not be written at all.
  Given(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Korvo><tessary><presets>"
      "<\xe6\x98\x9f desc=\"\xe2\x82\xac\"/></presets></tessary></Korvo>");
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  config.FlushProfile();
  config.DiscardProfile();
  EXPECT_EQ("Hill Top", config.GetProfile("Tessary", "ObsName", ""));
  const auto presets = config.EnumProfile("Tessary\\Presets");
  ASSERT_EQ(1u, presets.Count());
  EXPECT_EQ("\xe6\x98\x9f", presets.Entries()[0].first);
  EXPECT_EQ("\xe2\x82\xac", presets.Entries()[0].second);
  EXPECT_TRUE(prompter.said.empty());
}

TEST_F(ConfigTest, FlushIntoAMissingFolderThrows) {
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  fs::remove_all(dir_);
  EXPECT_ANY_THROW(config.FlushProfile());
  EXPECT_FALSE(fs::exists(dir_));

  // A file where the folder was.
  WriteAll(dir_, "not a folder");
  EXPECT_ANY_THROW(config.FlushProfile());
  EXPECT_EQ("not a folder", ReadAll(dir_));
  fs::remove(dir_);
  fs::create_directories(dir_);
}

TEST_F(ConfigTest, FailedFlushLeavesTheOldFileWhole) {
  config.WriteProfile("Tessary", "ObsName", "Hill Top");
  config.FlushProfile();
  const std::string old = ReadAll(path_);
  config.WriteProfile("Tessary", "Notes", std::string(64 * 1024, 'x'));

  // A file-size limit makes the write of the new file fail part-way, for root as for anyone.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool threw = false;
  try {
    config.FlushProfile();
  } catch (const std::exception&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  EXPECT_EQ(old, ReadAll(path_));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path());
  EXPECT_EQ(std::vector<fs::path>{path_}, left);  // no temporary file left behind
}

}  // namespace
}  // namespace korvo::profile
