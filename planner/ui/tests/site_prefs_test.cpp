// The preferences' Site group: the site and sky limits with their checks, the balloon of the
// latitude and longitude, and the switch for the observability message after a save.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include <filesystem>
#include <memory>

#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/tool_tip.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;

// Each test gets its own profile folder and a Config on its ActiveProfile.xml file, and all
// prompts go to one scripted prompter that the tests read.
class SitePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    // The pid and the test name make the folder unique; any leftover folder with that name is
    // removed first.
    dir_ = fs::temp_directory_path() /
           ("korvo-site-prefs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
  }
  void TearDown() override {
    // The dialog, which holds references to the config and the prompter, is destroyed before the
    // folder is deleted.
    dialog_.reset();
    fs::remove_all(dir_);
  }
  // Each call destroys the previous dialog, so a reference returned by an earlier call must not be
  // used after the next one.
  frmPrefs& Open() {
    dialog_ = std::make_unique<frmPrefs>(PrefsServices{*config_, prompter_});
    return *dialog_;
  }
  /// The settings as a fresh profile object reads them from the file.
  profile::ObservatorySettings Stored() {
    // A new Config reads the file again, so the result reflects what was actually saved, not state
    // held in config_.
    profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
    return profile::LoadSettings(fresh);
  }

  fs::path dir_;
  core::testing::ScriptedPrompter prompter_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<frmPrefs> dialog_;
};

TEST_F(SitePrefsTest, TheGroupHoldsTheSiteLimitsAndTheWarningSwitch) {
  frmPrefs& d = Open();
  auto* group = d.findChild<QGroupBox*>("grpSite");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Site");
  // All seven site fields and the switch must sit inside the Site group box.
  for (QWidget* box : std::initializer_list<QWidget*>{
           d.txtObsLatitude, d.txtObsLongitude, d.txtObsElevation, d.txtHorizonAlt, d.txtDarkSunAlt,
           d.txtMoonMinSep, d.chkWarnSkyOnSave}) {
    EXPECT_TRUE(group->isAncestorOf(box)) << box->objectName().toStdString();
  }
  EXPECT_EQ(d.chkWarnSkyOnSave->text(), "Warn about observability when saving");
  EXPECT_TRUE(d.chkWarnSkyOnSave->isChecked());  // on by default
  for (QLineEdit* box : {d.txtObsLatitude, d.txtObsLongitude}) {
    // Latitude and longitude share one balloon text, and each balloon must be active when the
    // dialog opens.
    ToolTip* balloon = d.Balloon(box);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->TipText(), "Latitude and longitude of the telescope, east positive");
    EXPECT_TRUE(balloon->IsActive());
  }
}

TEST_F(SitePrefsTest, SavesTheSiteAndTheSwitch) {
  frmPrefs& d = Open();
  d.txtObsLatitude->setText("31.958");
  d.txtObsLongitude->setText("-111.6");
  d.txtObsElevation->setText("2096");
  d.txtHorizonAlt->setText("15");
  d.chkWarnSkyOnSave->setChecked(false);
  // With valid values, OK accepts the dialog without any message and writes the settings to the
  // file.
  d.cmdOK_Click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(prompter_.said.empty());
  const profile::ObservatorySettings s = Stored();
  EXPECT_EQ(s.ObsLatitude, 31.958);
  EXPECT_EQ(s.ObsLongitude, -111.6);
  EXPECT_EQ(s.ObsElevation, 2096);
  EXPECT_EQ(s.HorizonAlt, 15);
  EXPECT_FALSE(s.WarnSkyOnSave);
  // Shown again as stored.
  frmPrefs& again = Open();
  EXPECT_FALSE(again.chkWarnSkyOnSave->isChecked());
  EXPECT_EQ(again.txtObsLongitude->text(), "-111.6");
}

TEST_F(SitePrefsTest, BadSiteValuesGetTheFieldChecksMessages) {
  struct Case {
    const char* what;
    const char* latitude;
    const char* longitude;
    const char* focus;
  };
  // A latitude without a longitude counts as bad input, and the longitude field is the one named
  // for focus.
  const Case cases[] = {
      {"latitude out of range", "91", "0", "txtObsLatitude"},
      {"longitude not a number", "40", "east", "txtObsLongitude"},
      {"half a site", "40", "", "txtObsLongitude"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The messages are cleared for each case so that exactly one message can be counted.
    prompter_.said.clear();
    frmPrefs& d = Open();
    d.show();
    d.txtObsLatitude->setText(k.latitude);
    d.txtObsLongitude->setText(k.longitude);
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(prompter_.said.size(), 1u);
    // The profile's own check says it, word for word.
    core::testing::ScriptedPrompter direct;
    std::string failed;
    // The same check run straight on the dialog's form, with a separate prompter, must give the
    // same text and name the field to focus.
    EXPECT_FALSE(profile::SaveSettings(d.Form(), *config_, direct, &failed));
    ASSERT_EQ(direct.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, direct.said[0].text);
    EXPECT_EQ(failed, k.focus);
    // Nothing was saved, so the stored latitude is still unset.
    EXPECT_FALSE(Stored().ObsLatitude);
  }
}

}  // namespace
}  // namespace korvo::ui
