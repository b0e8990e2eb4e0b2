// "Import Korvo Plan..." in the main window: the menu fills lstTargets and the check boxes from
// a plan file, and a plan the planner cannot take opens the import report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "planner/app/startup.h"
#include "planner/core/plan.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/import_plan_command.h"
#include "planner/ui/plan_view.h"
#include "planner/ui/seams.h"
#include "planner/ui/services.h"
#include "platform/text/text.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using testing::WhenModalIs;

class ImportPlanWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-import-ui-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Plans");
    fs::create_directories(dir_ / "user");
    // The text editor: records what it was asked to open.
    opener_ = dir_ / "editor.sh";
    std::ofstream(opener_) << "#!/bin/sh\necho \"$1\" >> '" << (dir_ / "opened.txt").string()
                           << "'\n";
    fs::permissions(opener_, fs::perms::owner_all);
    documents_ = std::make_unique<DocumentService>(prompter_, opener_.string());
    config_ = std::make_unique<profile::Config>(dir_ / "user" / "ActiveProfile.xml", prompter_);
    startup_.DefaultPlansFolder = (dir_ / "Plans").string();
    startup_.LastPlansFolder = startup_.DefaultPlansFolder;
    settings_.HasFilters = true;
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    settings_.DisableBalloons = true;
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    WindowSeams seams;
    AddImportPlanSeam(seams, [this] {
      return ImportPlanContext{*plan_,      *config_, startup_,     prompter_,
                               *documents_, chooser_, dir_ / "user"};
    });
    const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir_ / "TipOfDay.txt",
                            dir_ / "TipState.txt", dir_ / "Profiles"};
    window_ = std::make_unique<frmMain>(
        MainContext{*plan_, settings_, *config_, startup_, prompter_, *documents_, chooser_, paths},
        std::move(seams));
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    plan_.reset();
    fs::remove_all(dir_);
  }

  /// Chooses `file` in the open dialog of the menu command.
  void ImportThroughTheMenu(const fs::path& file) {
    WhenModalIs<QFileDialog>([file](QFileDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Select Korvo Observing Plan");
      testing::ChooseFile(d, QString::fromStdString(file.string()));
    });
    ASSERT_TRUE(window_->mnuImportPlan->isEnabled());
    window_->mnuImportPlan->trigger();
  }
  /// What the text editor was asked to open, once it has run.
  std::string Opened() {
    for (int i = 0; i < 200 && !fs::exists(dir_ / "opened.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(dir_ / "opened.txt") ? text::ReadFileBytes(dir_ / "opened.txt") : "";
  }
  QString Cell(int row, int column) {
    return window_->lstTargets->model()->index(row, column).data().toString();
  }

  fs::path dir_, opener_;
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{core::testing::PinnedNow(46000.5)};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  core::testing::ScriptedPrompter prompter_;
  std::unique_ptr<DocumentService> documents_;
  QtFileChooser chooser_;
  core::StartupState startup_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<frmMain> window_;
};

TEST_F(ImportPlanWindowTest, TheMenuFillsTheListAndTheCheckBoxes) {
  ImportThroughTheMenu(fs::path(KORVO_IMPORT_DATA_DIR) / "window_plan.txt");
  ASSERT_EQ(window_->lstTargets->model()->rowCount(), 3);
  EXPECT_EQ(Cell(0, 0), "M 1");
  EXPECT_EQ(Cell(1, 0), "M 42 Orion");
  EXPECT_EQ(Cell(2, 0), "433 Eros");
  EXPECT_TRUE(window_->chkDuskFlats->isChecked());
  EXPECT_FALSE(window_->chkDawnFlats->isChecked());
  EXPECT_TRUE(window_->chkShutdown->isChecked());
  EXPECT_EQ(text::ReadFileBytes(dir_ / "user" / "lastPlanErr.txt"),
            "Importing plan window_plan.txt...\r\n");
  EXPECT_EQ(startup_.LastPlansFolder, KORVO_IMPORT_DATA_DIR);
  EXPECT_TRUE(prompter_.said.empty());
}

TEST_F(ImportPlanWindowTest, APlanThatDoesNotCompileOpensTheReport) {
  const fs::path bad = dir_ / "Plans" / "bad.txt";
  std::ofstream(bad, std::ios::binary) << "#count 2\r\n#frobnicate\r\nM 1\r\n";
  ImportThroughTheMenu(bad);
  EXPECT_EQ(window_->lstTargets->model()->rowCount(), 0);
  const fs::path report = dir_ / "user" / "lastPlanErr.txt";
  EXPECT_EQ(Opened(), report.string() + "\n");
  EXPECT_NE(text::ReadFileBytes(report).find("Compilation error(s):\r\nError in line 2"),
            std::string::npos);
}

}  // namespace
}  // namespace korvo::ui
