#include "planner/ui/frm_prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <filesystem>
#include <memory>

#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/tool_tip.h"
#include "platform/text/text.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;

/// A camera program scripted per test; it records what it is asked.
class FakeCamera final : public CameraProgram {
 public:
  struct Script {
    bool connects = true;
    bool linkOn = false;
    bool setRefused = false;
    bool namesFail = false;
    std::vector<std::string> names;
  };
  FakeCamera(const Script& script, std::vector<std::string>& log) : s_(script), log_(log) {}
  bool LinkEnabled() override {
    log_.push_back("get LinkEnabled");
    return s_.linkOn;
  }
  void SetLinkEnabled(bool on) override {
    log_.push_back(on ? "set LinkEnabled true" : "set LinkEnabled false");
    if (s_.setRefused) throw AutomationError(kObjectError, kCameraProgId, "refused");
  }
  std::vector<std::string> FilterNames() override {
    log_.push_back("get FilterNames");
    if (s_.namesFail) throw AutomationError(kObjectError, kCameraProgId, "wrong type");
    return s_.names;
  }

 private:
  Script s_;
  std::vector<std::string>& log_;
};

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-prefs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = std::make_unique<profile::Config>(Profile(), prompter_);
  }
  void TearDown() override {
    dialog_.reset();
    fs::remove_all(dir_);
  }
  fs::path Profile() const { return dir_ / "ActiveProfile.xml"; }

  /// Stores settings as the preferences would, then a fresh profile object reads them.
  void Store(const profile::ObservatorySettings& s) {
    ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(s), *config_, prompter_));
  }

  frmPrefs& Open(bool maxim = true, bool tester = false, bool timingLocked = false) {
    PrefsServices services{*config_, prompter_, maxim};
    services.TimingLocked = timingLocked;
    services.ShowHelp = [this](const std::string& topic) { helpTopics_.push_back(topic); };
    services.ShowPresets = [this](QWidget*) { ++presetsShown_; };
    services.Camera = [this]() -> std::unique_ptr<CameraProgram> {
      cameraLog_.push_back("create");
      if (!camera_.connects) throw AutomationError(kObjectError, kCameraProgId, "absent");
      return std::make_unique<FakeCamera>(camera_, cameraLog_);
    };
    if (tester) {
      services.TestLogin = [this](const std::string& d, const std::string& u,
                                  const std::string& p) {
        logins_.push_back(d + "|" + u + "|" + p);
      };
    }
    dialog_ = std::make_unique<frmPrefs>(std::move(services));
    return *dialog_;
  }

  static void Type(QLineEdit* box, const char* text) { box->setText(QString::fromUtf8(text)); }

  fs::path dir_;
  ScriptedPrompter prompter_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<frmPrefs> dialog_;
  std::vector<std::string> helpTopics_, logins_, cameraLog_;
  FakeCamera::Script camera_;
  int presetsShown_ = 0;
};

TEST_F(PrefsTest, AFreshProfileShowsTheDefaults) {
  frmPrefs& d = Open();
  EXPECT_EQ(d.windowTitle(), "Korvo Planner - Preferences");
  EXPECT_EQ(d.Form(), profile::FormFromSettings(profile::ObservatorySettings{}));
  EXPECT_EQ(d.txtObsName->text(), "My Observatory");
  EXPECT_EQ(d.txtObsPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.findChild<QLineEdit*>("txtFlatCount"), d.txtFlatCount);
  EXPECT_EQ(d.txtBin4Time->toolTip(), "Camera download time for binning 4 and higher");
  EXPECT_EQ(d.cmdGetFromMaxIm->toolTip(), "Read the filter setup from MaxIm DL");
  EXPECT_TRUE(prompter_.said.empty());
  // Nothing was written by opening.
  EXPECT_FALSE(config_->FindProfileKey("Tessary/Filter0"));
}

TEST_F(PrefsTest, WithAPlanOpenTimingAndFiltersAreShownDisabledAndTheRestIsSaved) {
  profile::ObservatorySettings stored;
  stored.HasFilters = true;
  stored.Filter = {"L", "R", "G", "", "", "", "", "", "", ""};
  stored.Bin1Time = 40;
  stored.DisableTiming = false;
  Store(stored);
  frmPrefs& d = Open(true, false, true);
  EXPECT_FALSE(d.lblTimingLocked->isHidden());
  EXPECT_EQ(d.lblTimingLocked->text(), "Clear or save the plan to change timing and filters.");
  for (const std::string& name : profile::PlanTimingControls()) {
    auto* control = d.findChild<QWidget*>(QString::fromStdString(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->isEnabled()) << name;
  }
  EXPECT_FALSE(d.cmdGetFromMaxIm->isEnabled());
  for (QWidget* open : std::initializer_list<QWidget*>{
           d.txtObsName, d.txtObsDomain, d.txtObsUsername, d.txtObsPassword, d.txtObsLatitude,
           d.txtObsLongitude, d.chkWarnSkyOnSave, d.chkEnableFlatPlans, d.chkDisableBalloons,
           d.txtDefCount, d.cmdOK, d.cmdCancel}) {
    EXPECT_TRUE(open->isEnabled()) << open->objectName().toStdString();
  }

  // A locked box changed behind the dialog's back still saves its stored value.
  Type(d.txtBin1Time, "99");
  Type(d.txtFilterName[3], "Ha");
  Type(d.txtObsDomain, "obs.example.org");
  Type(d.txtObsUsername, "observer");
  Type(d.txtObsPassword, "pw-1");
  Type(d.txtObsLatitude, "31.9");
  Type(d.txtObsLongitude, "-111.6");
  d.cmdOK->click();
  EXPECT_TRUE(prompter_.said.empty()) << prompter_.said.front().text;
  const profile::ObservatorySettings saved = profile::LoadSettings(*config_);
  EXPECT_EQ(saved.ObsDomain, "obs.example.org");
  EXPECT_EQ(saved.ObsUsername, "observer");
  EXPECT_EQ(saved.ObsPassword, "pw-1");
  EXPECT_EQ(saved.ObsLongitude, -111.6);
  EXPECT_EQ(saved.Bin1Time, 40);
  EXPECT_EQ(saved.Filter, stored.Filter);
  EXPECT_FALSE(saved.DisableTiming);

  // Without a plan open nothing is locked and the note is hidden.
  frmPrefs& free = Open();
  EXPECT_TRUE(free.lblTimingLocked->isHidden());
  EXPECT_TRUE(free.txtBin1Time->isEnabled());
  EXPECT_TRUE(free.chkDisableTiming->isEnabled());
}

TEST_F(PrefsTest, AtItsSmallestTheDialogFits1024x700AndEveryValueShowsWhole) {
  profile::ObservatorySettings s;
  s.HasFilters = true;
  s.Filter = {"Luminance", "Red", "Green", "Blue", "H-alpha", "", "", "", "", ""};
  s.ObsLatitude = -31.2733;
  s.ObsLongitude = -111.5967;
  s.ObsElevation = 2096;
  s.DefImageInterval = 36000;
  s.ObsDomain = "observatory.example.org:8080";
  Store(s);
  frmPrefs& d = Open(true, false, true);
  d.show();
  d.resize(d.minimumSizeHint());
  QApplication::processEvents();
  // Room is left for the window's title bar and a panel.
  EXPECT_LE(d.width(), 1024);
  EXPECT_LE(d.height(), 700 - 60);
  const int frame = d.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  for (QLineEdit* box : d.findChildren<QLineEdit*>()) {
    if (!box->isVisible() || box->echoMode() != QLineEdit::Normal) continue;
    const QMargins margins = box->textMargins();
    // QLineEdit keeps 2 pixels on either side of its text inside the frame.
    const int room = box->width() - 2 * frame - 4 - margins.left() - margins.right();
    EXPECT_GE(room, box->fontMetrics().horizontalAdvance(box->text()))
        << box->objectName().toStdString() << " \"" << box->text().toStdString() << "\"";
  }
  EXPECT_EQ(d.txtObsLongitude->text(), "-111.5967");
}

TEST_F(PrefsTest, FilterLocksFollowMultipleFiltersPresetsAndTheCameraProgram) {
  struct Case {
    const char* what;
    bool multiple;
    bool preset;
    bool maxim;
    bool boxEnabled, boxReadOnly, getFromMaxIm, presetsButton, internalGuider;
    const char* balloon;
  } const cases[] = {
      {"no wheel", false, false, true, false, false, false, false, false, ""},
      {"wheel, no presets", true, false, true, true, false, true, true, true,
       "Filters should be listed in dusk order for proper flat sequencing. See Getting Started, "
       "Flat Planning."},
      {"wheel, no camera program", true, false, false, true, false, false, true, true, nullptr},
      {"wheel and a preset", true, true, true, true, true, false, true, true,
       "Filters cannot be changed because there are presets that depend on them."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile::ObservatorySettings s;
    s.HasFilters = c.multiple;
    s.Filter = {"L", "R", "", "", "", "", "", "", "", ""};
    s.InternalGuider = true;
    Store(s);
    config_->DeleteProfileKey(presets::kPresetsKey);
    if (c.preset) {
      presets::PresetRows rows = presets::DefaultRows(s);
      rows[0] = {"L", "4", "60", "1"};
      presets::PresetStore(*config_).Store("P1", "One", rows);
    }
    frmPrefs& d = Open(c.maxim);
    EXPECT_EQ(d.chkHasFilters->isChecked(), c.multiple);
    // "L" is the name the preset uses; an empty slot stays open to be filled.
    EXPECT_EQ(d.txtFilterName[0]->isEnabled(), c.boxEnabled);
    EXPECT_EQ(d.txtFilterName[0]->isReadOnly(), c.boxReadOnly);
    EXPECT_EQ(d.txtFilterName[4]->isEnabled(), c.boxEnabled);
    EXPECT_FALSE(d.txtFilterName[4]->isReadOnly());
    EXPECT_EQ(d.cmdGetFromMaxIm->isEnabled(), c.getFromMaxIm);
    EXPECT_EQ(d.cmdPresets->isEnabled(), c.presetsButton);
    EXPECT_EQ(d.chkInternalGuider->isEnabled(), c.internalGuider);
    // Without a wheel the click rule clears the guider box as the dialog opens.
    EXPECT_EQ(d.chkInternalGuider->isChecked(), c.multiple);
    if (c.balloon != nullptr) {
      EXPECT_EQ(d.Balloon(d.txtFilterName[0])->TipText(), c.balloon);
    }
    EXPECT_EQ(d.Balloon(d.txtFilterName[0])->Title(), "Filters Locked");
    EXPECT_EQ(d.Balloon(d.txtFilterName[0])->DelayTime(), 200);
  }
}

TEST_F(PrefsTest, ControlRules) {
  frmPrefs& d = Open();
  // A new profile: flat plans off and no domain, so "Specify file name" starts off.
  ASSERT_FALSE(d.chkEnableFlatPlans->isChecked());
  EXPECT_FALSE(d.chkSpecifyFlatPlans->isEnabled());
  // Multiple filters with every name empty: the message, and no presets.
  d.chkHasFilters->click();
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text,
            "Fill in all filter names before creating presets. Once you have presets, filter "
            "names will be locked.");
  EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Information);
  EXPECT_FALSE(d.cmdPresets->isEnabled());
  Type(d.txtFilterName[2], "Ha");
  EXPECT_TRUE(d.cmdPresets->isEnabled());
  Type(d.txtFilterName[2], "");
  EXPECT_FALSE(d.cmdPresets->isEnabled());

  d.chkAFPeriodic->click();
  EXPECT_TRUE(d.txtAFInterval->isEnabled());
  d.chkAFPeriodic->click();
  EXPECT_FALSE(d.txtAFInterval->isEnabled());

  d.chkEnableFlatPlans->click();
  EXPECT_TRUE(d.chkSpecifyFlatPlans->isEnabled());
  EXPECT_TRUE(d.txtFlatCount->isEnabled());
  Type(d.txtObsDomain, "obs.example.org");  // a remote observatory names its flat plans itself
  EXPECT_FALSE(d.chkSpecifyFlatPlans->isEnabled());

  d.chkDisableTiming->setChecked(false);
  d.chkObsLocTime->click();
  Type(d.txtUTCOffset, "-7");
  EXPECT_TRUE(d.txtUTCOffset->isEnabled());
  d.chkObsLocTime->click();
  EXPECT_EQ(d.txtUTCOffset->text(), "0");
  EXPECT_FALSE(d.txtUTCOffset->isEnabled());
  d.chkDisableTiming->click();
  for (QWidget* w : std::initializer_list<QWidget*>{d.chkObsLocTime, d.txtUTCOffset, d.lblUTCOffset,
                                                    d.chkReusablePlans}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
}

TEST_F(PrefsTest, TestIsEnabledExactlyWithAllThreeLoginTexts) {
  struct Case {
    const char *domain, *user, *password;
    bool enabled;
  } const cases[] = {{"obs.example.org", "me", "secret", true},
                     {"", "me", "secret", false},
                     {"obs.example.org", "", "secret", false},
                     {"obs.example.org", "me", "", false}};
  frmPrefs& d = Open(true, true);
  for (const Case& c : cases) {
    Type(d.txtObsDomain, c.domain);
    Type(d.txtObsUsername, c.user);
    Type(d.txtObsPassword, c.password);
    EXPECT_EQ(d.cmdObsTest->isEnabled(), c.enabled)
        << c.domain << "|" << c.user << "|" << c.password;
  }
  Type(d.txtObsPassword, "secret");
  d.cmdObsTest->click();
  EXPECT_EQ(logins_, std::vector<std::string>{"obs.example.org|me|secret"});

  // Without a login tester the button never enables.
  frmPrefs& plain = Open(true, false);
  Type(plain.txtObsDomain, "obs.example.org");
  Type(plain.txtObsUsername, "me");
  Type(plain.txtObsPassword, "secret");
  EXPECT_FALSE(plain.cmdObsTest->isEnabled());
}

TEST_F(PrefsTest, WhichBalloonsAreActive) {
  struct Case {
    const char* what;
    bool storedOff;  ///< DisableBalloons as stored
    bool flats, localTime;
    bool boxOff;  ///< the user ticks "Don't show help balloons" after opening
    bool name, flat, utc;
  } const cases[] = {
      {"all on", false, true, true, false, true, true, true},
      {"flat and UTC follow their boxes", false, false, false, false, true, false, false},
      {"stored off: flat and UTC stay off", true, true, true, false, true, false, false},
      {"ticked off now", false, true, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile::ObservatorySettings s;
    s.DisableBalloons = c.storedOff;
    s.EnableFlatPlans = c.flats;
    s.UseObsLocalTime = c.localTime;
    s.DisableTiming = false;
    Store(s);
    frmPrefs& d = Open();
    if (c.storedOff) d.chkDisableBalloons->click();  // the user turns them on again
    if (c.boxOff) d.chkDisableBalloons->click();
    EXPECT_EQ(d.Balloon(d.txtObsName)->IsActive(), c.name);
    EXPECT_EQ(d.Balloon(d.cmdPresets)->IsActive(), c.name);
    EXPECT_EQ(d.Balloon(d.chkEnableFlatPlans)->IsActive(), c.flat);
    EXPECT_EQ(d.Balloon(d.txtUTCOffset)->IsActive(), c.utc);
    EXPECT_EQ(d.Balloon(d.txtUTCOffset)->TipText(),
              "This MUST be the local time offset from UTC of the observatory.\nIt is used in "
              "several places, some critical.");
  }
}

TEST_F(PrefsTest, ARefusedSaveKeepsTheDialogTheFocusAndTheFile) {
  Store(profile::ObservatorySettings{});
  const std::string before = text::ReadFileBytes(Profile());
  struct Case {
    const char* box;
    const char* typed;
    const char* message;
  } const cases[] = {
      {"txtBin1Time", "0",
       "The value of the Bin 1 download time field (0) is less than its legal minimum value of "
       "1."},
      {"txtSlewRate", "0.09", nullptr},
      {"txtDefBinning", "11", nullptr},
      {"txtUTCOffset", "14.5", nullptr},
      {"txtObsLatitude", "91", nullptr},
      {"txtObsName", "", "The observatory name is not set"},
      {"txtObsDomain", "bad\x01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    prompter_.said.clear();
    frmPrefs& d = Open();
    d.chkDisableTiming->setChecked(false);
    d.chkObsLocTime->setChecked(true);
    d.show();
    auto* box = d.findChild<QLineEdit*>(c.box);
    ASSERT_NE(box, nullptr);
    Type(box, c.typed);
    d.cmdOK_Click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    ASSERT_EQ(prompter_.said.size(), 1u);
    if (c.message != nullptr) {
      EXPECT_EQ(prompter_.said[0].text, c.message);
    }
    EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Exclamation);
    EXPECT_EQ(d.focusWidget(), box);
    EXPECT_EQ(box->text(), QString::fromUtf8(c.typed));  // the input stays
    EXPECT_EQ(text::ReadFileBytes(Profile()), before);
  }
}

TEST_F(PrefsTest, OkSavesCancelWritesNothingAndAnUnwritableProfileIsTold) {
  Store(profile::ObservatorySettings{});
  const std::string before = text::ReadFileBytes(Profile());
  {
    frmPrefs& d = Open();
    d.show();
    Type(d.txtSlewRate, "4.5");
    d.cmdCancel->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(text::ReadFileBytes(Profile()), before);
  }
  {
    frmPrefs& d = Open();
    d.show();
    Type(d.txtSlewRate, "4.5");
    d.cmdOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    profile::Config fresh(Profile(), prompter_);
    EXPECT_EQ(profile::LoadSettings(fresh).SlewRate, 4.5f);
  }
  {
    frmPrefs& d = Open();
    d.show();
    // The profile's place is taken by a folder: the save cannot replace it.
    fs::remove(Profile());
    fs::create_directories(Profile());
    d.cmdOK->click();
    EXPECT_TRUE(d.isVisible());
    ASSERT_FALSE(prompter_.said.empty());
    EXPECT_EQ(prompter_.said.back().text.rfind("The preferences could not be saved.", 0), 0u)
        << prompter_.said.back().text;
  }
}

TEST_F(PrefsTest, PresetsButtonSavesNothingAndLocksOnlyTheNamesPresetsUse) {
  profile::ObservatorySettings s;
  s.HasFilters = true;
  s.Filter = {"L", "R", "", "", "", "", "", "", "", ""};
  Store(s);
  const std::string before = text::ReadFileBytes(Profile());
  frmPrefs& d = Open();
  Type(d.txtBin2Time, "0");
  d.cmdPresets_Click();
  EXPECT_EQ(presetsShown_, 1) << "no save and no check before the presets";
  EXPECT_EQ(text::ReadFileBytes(Profile()), before);
  // Filter names changed and not saved: the presets would not see them.
  Type(d.txtFilterName[2], "G");
  d.cmdPresets_Click();
  EXPECT_EQ(presetsShown_, 1);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Information);
  Type(d.txtFilterName[2], "");

  // A preset that uses L: L is locked, R and the empty slots can still be filled.
  presets::PresetRows rows = presets::DefaultRows(s);
  rows[0] = {"L", "5", "60", "1"};
  presets::PresetStore(*config_).Store("P1", "One", rows);
  d.cmdPresets_Click();
  EXPECT_TRUE(d.txtFilterName[0]->isReadOnly());
  EXPECT_FALSE(d.txtFilterName[1]->isReadOnly());
  EXPECT_FALSE(d.txtFilterName[5]->isReadOnly());
  EXPECT_FALSE(d.cmdGetFromMaxIm->isEnabled());
  d.cmdCancel->click();
  EXPECT_EQ(profile::LoadSettings(*config_).Bin2Time, 25) << "Cancel still undoes";
}

TEST_F(PrefsTest, GetFromMaxImStepsAndMessages) {
  profile::ObservatorySettings s;
  s.HasFilters = true;
  s.Filter = {"L", "R", "G", "B", "", "", "", "", "", "Keep"};
  Store(s);
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("F" + std::to_string(i));
  struct Case {
    const char* what;
    FakeCamera::Script script;
    std::vector<std::string> calls;
    const char* message;
    const char* box9;
  } const cases[] = {
      {"link off",
       {.names = {"Ha", "OIII", "SII"}},
       {"create", "get LinkEnabled", "set LinkEnabled true", "get FilterNames",
        "set LinkEnabled false"},
       nullptr,
       "Keep"},
      {"link on",
       {.linkOn = true, .names = {"Ha", "OIII", "SII"}},
       {"create", "get LinkEnabled", "get FilterNames"},
       nullptr,
       "Keep"},
      {"absent", {.connects = false, .names = {}}, {"create"}, kNoMaxImScripting, "Keep"},
      {"set refused",
       {.setRefused = true, .names = {}},
       {"create", "get LinkEnabled", "set LinkEnabled true"},
       kNoCameraLink,
       "Keep"},
      {"wrong type",
       {.namesFail = true, .names = {}},
       {"create", "get LinkEnabled", "set LinkEnabled true", "get FilterNames"},
       kNoFilterList,
       "Keep"},
      {"eleven names",
       {.names = eleven},
       {"create", "get LinkEnabled", "set LinkEnabled true", "get FilterNames"},
       kNoFilterList,
       "F9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompter_.said.clear();
    cameraLog_.clear();
    camera_ = c.script;
    frmPrefs& d = Open();
    d.cmdGetFromMaxIm_Click();
    EXPECT_EQ(cameraLog_, c.calls);
    if (c.message == nullptr) {
      EXPECT_TRUE(prompter_.said.empty());
      EXPECT_EQ(d.txtFilterName[1]->text(), "OIII");
      EXPECT_EQ(d.txtFilterName[3]->text(), "B");  // beyond the array: kept
    } else {
      ASSERT_EQ(prompter_.said.size(), 1u);
      EXPECT_EQ(prompter_.said[0].text, c.message);
      EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Exclamation);
    }
    EXPECT_EQ(d.txtFilterName[9]->text(), c.box9);
  }
}

TEST_F(PrefsTest, LinksOpenTheirHelpTopics) {
  frmPrefs& d = Open();
  emit d.hypFlatHelp->linkActivated("#");
  emit d.hypHelp->linkActivated("#");
  EXPECT_EQ(helpTopics_,
            (std::vector<std::string>{"GettingStarted.htm#flatopts", "GettingStarted.htm"}));
}

}  // namespace
}  // namespace korvo::ui
