#include "planner/editor/tips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "planner/editor/help_catalog.h"

namespace korvo::editor {
namespace {

namespace fs = std::filesystem;

class TipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvo-tips-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "TipOfDay.txt")
        << "First tip|AddTarget.htm\r\n\r\n   \r\n"
           "  Second tip  \r\nThird|GettingStarted.htm#flatopts|x\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string State() const {
    std::ifstream in(dir_ / "TipState.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteState(const std::string& text) {
    std::ofstream(dir_ / "TipState.txt", std::ios::binary) << text;
  }
  TipCycle Cycle() const { return TipCycle(dir_ / "TipState.txt", dir_ / "TipOfDay.txt"); }
  fs::path dir_;
};

TEST_F(TipFiles, AFreshFolderStartsAtTheFirstTipAndCyclesToAllSeen) {
  TipCycle cycle = Cycle();
  cycle.Load();
  EXPECT_EQ(State(), "1\r\nFalse\r\nTrue\r\n");
  EXPECT_EQ(cycle.TipCount(), 3u);
  EXPECT_EQ(cycle.CurrentTip().Text, "First tip");
  EXPECT_EQ(cycle.CurrentTip().Topic, "AddTarget.htm");

  // Unticking snaps back on until every tip was seen.
  EXPECT_TRUE(cycle.SetShowAtStartup(false));
  cycle.Next();
  EXPECT_EQ(cycle.CurrentTip().Text, "Second tip");
  EXPECT_EQ(cycle.CurrentTip().Topic, "");
  cycle.Next();
  EXPECT_EQ(cycle.CurrentTip().Topic, "GettingStarted.htm#flatopts");
  cycle.Next();
  EXPECT_EQ(cycle.State().Current, 1);
  EXPECT_TRUE(cycle.State().AllSeen);
  EXPECT_FALSE(cycle.SetShowAtStartup(false));
  EXPECT_EQ(State(), "1\r\nTrue\r\nFalse\r\n");
}

TEST_F(TipFiles, AStateFileThatDoesNotReadCountsAsMissing) {
  for (const char* bad : {"x\r\nFalse\r\nTrue\r\n", "-3\r\nFalse\r\nTrue\r\n",
                          "99999999999\r\nTrue\r\nTrue\r\n", "2\r\nyes\r\nTrue\r\n", "2\r\n"}) {
    WriteState(bad);
    TipCycle cycle = Cycle();
    cycle.Load();
    EXPECT_EQ(State(), "1\r\nFalse\r\nTrue\r\n") << bad;
  }
  WriteState("2\nTrue\nFalse\n");
  TipCycle cycle = Cycle();
  cycle.Load();
  EXPECT_EQ(cycle.State().Current, 3);
  EXPECT_FALSE(cycle.State().ShowAtStartup);
}

TEST_F(TipFiles, WithoutATipsFileTheNumberStays) {
  fs::remove(dir_ / "TipOfDay.txt");
  TipCycle cycle = Cycle();
  cycle.Load();
  EXPECT_EQ(State(), "0\r\nFalse\r\nTrue\r\n");
  EXPECT_EQ(cycle.CurrentTip().Text, "");
}

TEST(HelpCatalog, TopicsLinksAndAnchors) {
  EXPECT_EQ(SplitTopic("GettingStarted.htm#flatopts").Anchor, "flatopts");
  EXPECT_EQ(SplitTopic("ReadMe.htm").Page, "ReadMe.htm");
  const std::string html =
      "<a HREF=\"AddTarget.htm#x\">a</a> <div class=\"grid\" id=\"flatopts\"></div>"
      "<a href=\"https://example.org/\">w</a>";
  EXPECT_EQ(PageLinks(html), (std::vector<std::string>{"AddTarget.htm#x", "https://example.org/"}));
  EXPECT_TRUE(PageHasAnchor(html, "flatopts"));
  EXPECT_FALSE(PageHasAnchor(html, "grid"));
  EXPECT_TRUE(IsWebLink("HTTPS://x"));
  EXPECT_FALSE(IsWebLink("AddTarget.htm"));
}

}  // namespace
}  // namespace korvo::editor
