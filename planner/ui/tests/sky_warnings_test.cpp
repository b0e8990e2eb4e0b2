// The plan list's sky warnings: a warning icon and the warnings as the row's tool tip, the count
// under the list, and the message after a save that the preferences can turn off.

#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "planner/sky/check.h"
#include "planner/ui/plan_view.h"
#include "sky_window_fixture.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using testing::Jd;
using testing::WhenModalIs;

class SkyWarningsTest : public testing::SkyWindowTest {
 protected:
  /// M 42 sinking below 10 degrees in its slot, the pole star high and far from the Moon, and
  /// a southern star that never rises here.
  void ThreeTargets() {
    Add("M 42", Jd(2026, 1, 2, 3), 90, 5.5881, -5.3911);
    Add("Polaris", Jd(2026, 1, 1, 23), 60, 2.53, 89.26);
    Add("Southern", Jd(2026, 1, 2, 1), 30, 12.0, -70.0);
  }
  QVariant Role(frmMain& w, int row, int role) {
    return w.lstTargets->model()->index(row, 0).data(role);
  }
  /// The warnings of a row as the sky check words them, one a line.
  std::string Expected(int row) {
    std::string out;
    for (const sky::SkyWarning& warning :
         sky::CheckPlan(*plan_, settings_, std::nullopt, {}).warnings) {
      if (warning.row == row) out += (out.empty() ? "" : "\n") + warning.text;
    }
    return out;
  }
  void SaveThroughTheDialogs(frmMain& w) {
    WhenModalIs<QFileDialog>([&](QFileDialog* d) {
      testing::ChooseFile(d, QString::fromStdString((dir_ / "Plans" / "tonight").string()));
      WhenModalIs<frmComments>(
          [](frmComments* c) { QTest::mouseClick(c->OKButton, Qt::LeftButton); });
    });
    w.mnuSaveAs_Click();
    ASSERT_TRUE(fs::exists(dir_ / "Plans" / "tonight.txt"));
  }
};

TEST_F(SkyWarningsTest, RowsWithWarningsCarryAnIconAndTheirWarnings) {
  frmMain& w = Open();
  ThreeTargets();
  // Rows in time order: Polaris, Southern, M 42.
  ASSERT_EQ(plan_->At(0).name, "Polaris");
  EXPECT_FALSE(Role(w, 0, Qt::DecorationRole).isValid());
  EXPECT_FALSE(Role(w, 0, Qt::ToolTipRole).isValid());
  for (const int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(qvariant_cast<QIcon>(Role(w, row, Qt::DecorationRole)).isNull());
    const std::string tip = Role(w, row, Qt::ToolTipRole).toString().toStdString();
    EXPECT_FALSE(tip.empty());
    EXPECT_EQ(tip, Expected(row));
  }
  EXPECT_NE(Role(w, 2, Qt::ToolTipRole).toString().indexOf("M 42 sinks below 10"), -1);
  // Pointing at the start or finish time shows them too; the icon stays in the first column.
  const QModelIndex finish = w.lstTargets->model()->index(2, 2);
  EXPECT_EQ(finish.data(Qt::ToolTipRole).toString().toStdString(), Expected(2));
  EXPECT_FALSE(finish.data(Qt::DecorationRole).isValid());
  EXPECT_TRUE(w.lblSkyWarnings->isVisible());
  EXPECT_EQ(w.lblSkyWarnings->text(), "2 targets have warnings");
  // The names stay as they were.
  EXPECT_EQ(Role(w, 2, Qt::DisplayRole).toString(), "M 42");

  // Deleting one: the count and the icons follow.
  plan_->Select(1);
  w.lstTargets_Click();
  prompter_.Answer(true);  // "Are you sure...?"
  w.mnuDeleteTarget_Click();
  EXPECT_EQ(w.lblSkyWarnings->text(), "1 target has warnings");
  EXPECT_FALSE(qvariant_cast<QIcon>(Role(w, 1, Qt::DecorationRole)).isNull());
}

TEST_F(SkyWarningsTest, WithoutASiteNoIconsAndNoCount) {
  SetSite(false);
  frmMain& w = Open();
  ThreeTargets();
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(Role(w, row, Qt::DecorationRole).isValid());
    EXPECT_FALSE(Role(w, row, Qt::ToolTipRole).isValid());
  }
  EXPECT_FALSE(w.lblSkyWarnings->isVisible());
  EXPECT_TRUE(w.RowSkyWarnings().empty());
}

TEST_F(SkyWarningsTest, SavingListsTheWarningsInOneMessageUnlessTurnedOff) {
  struct Case {
    const char* what;
    bool warnOnSave;
    bool badTargets;
    bool message;
  };
  const Case cases[] = {
      {"warnings, preference on", true, true, true},
      {"warnings, preference off", false, true, false},
      {"no warnings", true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    prompter_.said.clear();
    settings_.WarnSkyOnSave = k.warnOnSave;
    frmMain& w = Open();
    if (k.badTargets) {
      ThreeTargets();
    } else {
      Add("Polaris", Jd(2026, 1, 1, 23), 60, 2.53, 89.26);
    }
    SaveThroughTheDialogs(w);
    std::vector<core::testing::ScriptedPrompter::Said> told;
    for (const auto& said : prompter_.said) {
      EXPECT_FALSE(said.question) << said.text;  // never a question
      if (said.text.find("may not be observable") != std::string::npos) told.push_back(said);
    }
    ASSERT_EQ(told.size(), k.message ? 1u : 0u);
    if (!k.message) continue;
    EXPECT_EQ(told[0].icon, core::MsgIcon::Information);
    std::string expected =
        "The plan was saved. These targets may not be observable as planned:\r\n";
    for (const sky::SkyWarning& warning :
         sky::CheckPlan(*plan_, settings_, std::nullopt, {}).warnings)
      expected += "\r\n" + warning.text;
    expected +=
        "\r\n\r\n(\"Warn about observability when saving\" in the preferences turns this "
        "message off.)";
    EXPECT_EQ(told[0].text, expected);
  }
}

}  // namespace
}  // namespace korvo::ui
