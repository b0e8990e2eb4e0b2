#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <set>

#include "planner/editor/help_catalog.h"
#include "planner/editor/tips.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/help_window.h"
#include "planner/ui/services.h"
#include "platform/text/number.h"
#include "platform/text/text.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using editor::FindHelpPage;
using editor::PageHasAnchor;

const fs::path kData = KORVO_DATA_DIR;
const fs::path kHelp = kData / "help";

/// Where a topic does not lead to a page (and anchor), the reason; empty when it does.
std::string Unresolved(const std::string& topic, const fs::path& from = {}) {
  const editor::HelpTopic t = editor::SplitTopic(topic);
  std::string html;
  if (t.Page.empty()) {
    if (from.empty()) return topic + ": no page";
    html = text::ReadFileBytes(from);
  } else {
    const fs::path page = FindHelpPage(kHelp, t.Page);
    if (page.empty()) return topic + ": no such page";
    html = text::ReadFileBytes(page);
  }
  if (!t.Anchor.empty() && !PageHasAnchor(html, t.Anchor)) return topic + ": no such anchor";
  return {};
}

TEST(HelpPages, EveryLinkEntryTopicAndTipResolves) {
  std::vector<std::string> problems;
  auto check = [&](const std::string& topic, const std::string& where, const fs::path& from = {}) {
    const std::string why = Unresolved(topic, from);
    if (!why.empty()) problems.push_back(where + ": " + why);
  };
  const auto contents = editor::ReadHelpEntries(kHelp / editor::kContentsFile);
  const auto index = editor::ReadHelpEntries(kHelp / editor::kIndexFile);
  ASSERT_FALSE(contents.empty());
  ASSERT_FALSE(index.empty());
  std::set<std::string> listed;
  for (const auto& e : contents) {
    if (!e.Target.empty()) {
      check(e.Target, "contents " + e.Title);
      listed.insert(text::ToLowerAscii(editor::SplitTopic(e.Target).Page));
    }
  }
  for (const auto& e : index) check(e.Target, "index " + e.Title);
  for (const char* topic : editor::topics::kAll) check(topic, "code");

  std::vector<std::string> tips;
  ASSERT_TRUE(editor::LoadTips(kData / "TipOfDay.txt", tips));
  EXPECT_GE(tips.size(), 20u);
  for (const std::string& tip : tips) {
    const editor::Tip t = editor::SplitTip(tip);
    EXPECT_FALSE(t.Topic.empty()) << tip;
    if (!t.Topic.empty()) check(t.Topic, "tip " + t.Text.substr(0, 30));
  }

  for (const auto& item : fs::directory_iterator(kHelp)) {
    if (item.path().extension() != ".htm") continue;
    const std::string name = item.path().filename().string();
    // Every page is reachable from the contents.
    if (!listed.contains(text::ToLowerAscii(name))) problems.push_back(name + ": not in contents");
    for (const std::string& link : editor::PageLinks(text::ReadFileBytes(item.path()))) {
      if (editor::IsWebLink(link)) continue;
      check(link, name, item.path());
    }
  }
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::App(); }
  core::testing::ScriptedPrompter prompter_;
  DocumentService documents_{prompter_, "true"};
};

TEST_F(HelpWindowTest, ShowHelpKeepsItsContract) {
  QWidget owner;
  HelpWindow help(kHelp, documents_, &owner);
  help.ShowHelp("INDEX");
  EXPECT_EQ(help.tabs->currentIndex(), 1);
  EXPECT_GT(help.lstIndex->count(), 10);

  help.ShowHelp("gettingstarted.HTM#flatopts");  // any case
  EXPECT_EQ(help.CurrentPage(), "GettingStarted.htm");
  EXPECT_EQ(help.tabs->currentIndex(), 0);
  ASSERT_NE(help.tvwContents->currentItem(), nullptr);
  EXPECT_TRUE(help.tvwContents->currentItem()
                  ->data(0, Qt::UserRole)
                  .toString()
                  .startsWith("GettingStarted.htm", Qt::CaseInsensitive));

  help.ShowHelp("");
  EXPECT_EQ(help.tabs->currentIndex(), 0);
  EXPECT_EQ(help.CurrentPage(), "GettingStarted.htm");  // the contents keep the page shown

  help.ShowHelp("NoSuchPage.htm");
  EXPECT_TRUE(help.page->toPlainText().contains("NoSuchPage.htm"));
  EXPECT_TRUE(help.page->toPlainText().contains("not found"));
}

TEST_F(HelpWindowTest, WebLinksGoToTheBrowserAndPageLinksStayInHelp) {
  const fs::path dir = fs::temp_directory_path() / ("korvo-browser-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path browser = dir / "browser";
  {
    std::FILE* f = std::fopen(browser.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", (dir / "opened").c_str());
    std::fclose(f);
  }
  fs::permissions(browser, fs::perms::owner_all);
  DocumentService documents(prompter_, browser.string());
  HelpWindow help(kHelp, documents, nullptr);
  help.ShowHelp("ReadMe.htm");
  emit help.page->anchorClicked(QUrl("https://example.org/sky"));
  for (int i = 0; i < 300 && !fs::exists(dir / "opened"); ++i) QTest::qWait(10);
  ASSERT_TRUE(fs::exists(dir / "opened"));
  EXPECT_EQ(text::ReadFileBytes(dir / "opened"), "https://example.org/sky");
  emit help.page->anchorClicked(QUrl("AddTarget.htm#start"));
  EXPECT_EQ(help.CurrentPage(), "AddTarget.htm");
  fs::remove_all(dir);
}

TEST_F(HelpWindowTest, TipWindowCycleFromAFreshFolder) {
  const fs::path dir = fs::temp_directory_path() / ("korvo-tipwin-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string shownTopic;
  {
    frmTip tips(dir / "TipState.txt", kData / "TipOfDay.txt",
                [&](const std::string& topic) { shownTopic = topic; });
    EXPECT_EQ(text::ReadFileBytes(dir / "TipState.txt"), "1\r\nFalse\r\nTrue\r\n");
    EXPECT_TRUE(tips.StartupTips());
    EXPECT_FALSE(tips.lblTipText->text().isEmpty());
    EXPECT_TRUE(tips.chkShowTipsAtStartup->isChecked());
    tips.chkShowTipsAtStartup->click();  // snaps back on
    EXPECT_TRUE(tips.chkShowTipsAtStartup->isChecked());
    const QString first = tips.lblTipText->text();
    tips.cmdNextTip->click();
    EXPECT_NE(tips.lblTipText->text(), first);
    EXPECT_EQ(text::ReadFileBytes(dir / "TipState.txt"), "2\r\nFalse\r\nTrue\r\n");
    emit tips.lblHelpLink->linkActivated("help");
    EXPECT_FALSE(shownTopic.empty());
    for (std::size_t i = 2; i <= tips.Cycle().TipCount(); ++i) tips.cmdNextTip->click();
    EXPECT_TRUE(tips.Cycle().State().AllSeen);
    tips.chkShowTipsAtStartup->click();
    EXPECT_FALSE(tips.chkShowTipsAtStartup->isChecked());
    EXPECT_FALSE(tips.StartupTips());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvo::ui
