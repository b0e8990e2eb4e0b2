#pragma once
// The planner window on the evening of 2026-01-01 at a site at 40 N on the Greenwich meridian
// (the PC clock runs on UTC, so planner-local times are UTC), for the tests of the sky features
// in the windows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/save_services.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/services.h"
#include "ui_test_support.h"

namespace korvo::ui::testing {

namespace fs = std::filesystem;

/// A save-file chooser that answers with a fixed path (nothing: cancel) and remembers the ask.
class FixedChooser final : public files::FileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const files::FileDialogRequest& request) override {
    asked = request;
    return answer;
  }
  std::optional<std::string> answer;
  std::optional<files::FileDialogRequest> asked;
};

/// Julian date of a UTC date and time.
inline double Jd(int year, int month, int day, int hour, int minute = 0) {
  return core::Win32Time::DateToJD(core::MakeDate(year, month, day, hour, minute));
}

class SkyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    dir_ = fs::temp_directory_path() /
           ("korvo-sky-ui-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Plans");
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    startup_.DefaultPlansFolder = (dir_ / "Plans").string();
    startup_.LastPlansFolder = startup_.DefaultPlansFolder;
    settings_.HasFilters = false;
    settings_.DisableBalloons = true;
    settings_.DisableTiming = false;
    SetSite(true);
  }
  void TearDown() override {
    window_.reset();
    plan_.reset();
    fs::remove_all(dir_);
  }

  void SetSite(bool on) {
    settings_.ObsLatitude = on ? std::optional<double>(40) : std::nullopt;
    settings_.ObsLongitude = on ? std::optional<double>(0) : std::nullopt;
  }

  frmMain& Open(WindowSeams seams = {}) {
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir_ / "TipOfDay.txt",
                            dir_ / "TipState.txt", dir_ / "Profiles"};
    window_ = std::make_unique<frmMain>(
        MainContext{*plan_, settings_, *config_, startup_, prompter_, documents_, chooser_, paths},
        std::move(seams));
    window_->show();
    return *window_;
  }

  /// A coordinates entry at `startJd` with one image set of `minutes` of exposure.
  void Add(const std::string& name, double startJd, double minutes, double ra, double dec,
           double minAlt = 0) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->ObsType = core::kObsCoordinates;
    obs->StartJD = startJd;
    obs->RA = ra;
    obs->Dec = dec;
    obs->MinAlt = minAlt;
    obs->AddFilterSet("", minutes * 60, 1, 1);
    ASSERT_TRUE(plan_->AddObservation(std::move(obs), false)) << name;
  }

  fs::path dir_;
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{core::MakeDate(2026, 1, 1, 17)};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  core::testing::ScriptedPrompter prompter_;
  DocumentService documents_{prompter_, "true"};
  QtFileChooser chooser_;
  core::StartupState startup_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<frmMain> window_;
};

}  // namespace korvo::ui::testing
