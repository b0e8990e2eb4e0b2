// The settings record: defaults of a fresh profile, loading stored values, and the save path's
// checks, order of writing and flush.

#include "planner/profile/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/profile/config.h"
#include "planner/time/testing/scripted_prompter.h"

namespace korvo::profile {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           ("korvo-settings-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = std::make_unique<Config>(File(), prompter_);
  }
  void TearDown() override {
    config_.reset();
    fs::remove_all(dir_);
  }

  fs::path File() const { return dir_ / kProfileFileName; }
  std::string FileText() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  /// What the next run of the program would load.
  ObservatorySettings Reloaded() {
    Config fresh(File(), prompter_);
    return LoadSettings(fresh);
  }

  core::testing::ScriptedPrompter prompter_;
  std::unique_ptr<Config> config_;

 private:
  fs::path dir_;
};

TEST_F(SettingsTest, FreshProfileGivesTheDefaults) {
  const ObservatorySettings s = LoadSettings(*config_);
  EXPECT_TRUE(fs::exists(File()));
  for (const std::string& filter : s.Filter) EXPECT_EQ(filter, "");
  EXPECT_EQ(s.Bin1Time, 45);
  EXPECT_EQ(s.Bin2Time, 25);
  EXPECT_EQ(s.Bin3Time, 15);
  EXPECT_EQ(s.Bin4Time, 10);
  EXPECT_EQ(s.MaxUnguided, 30);
  EXPECT_EQ(s.GuiderStartTime, 30);
  EXPECT_EQ(s.GuiderSettleTime, 15);
  EXPECT_EQ(s.FilterSwitchTime, 10);
  EXPECT_EQ(s.PointingUpdateTime, 60);
  EXPECT_EQ(s.AutoFocusTime, 120);
  EXPECT_EQ(s.SlewRate, 3);
  EXPECT_FALSE(s.HasFilters);
  EXPECT_FALSE(s.InternalGuider);
  EXPECT_FALSE(s.HasRotator);
  EXPECT_FALSE(s.AFAtPlanStart);
  EXPECT_FALSE(s.AFBetweenFilters);
  EXPECT_FALSE(s.AFBeforeTarget);
  EXPECT_FALSE(s.AFPeriodic);
  EXPECT_EQ(s.AFInterval, 30);
  EXPECT_FALSE(s.EnableFlatPlans);
  EXPECT_FALSE(s.SpecifyFlatPlans);
  EXPECT_EQ(s.DefFlatCount, 4);
  EXPECT_EQ(s.DefImageCount, 1);
  EXPECT_EQ(s.DefImageInterval, 120);
  EXPECT_EQ(s.DefImageBinning, 1);
  EXPECT_FALSE(s.DefImageDither);
  EXPECT_FALSE(s.DisableBalloons);
  EXPECT_TRUE(s.ReusablePlans);
  EXPECT_TRUE(s.DisableTiming);
  EXPECT_FALSE(s.UseObsLocalTime);
  EXPECT_EQ(s.ObsTimeFromUTC, 0);
  EXPECT_EQ(s.ObsName, "My Observatory");
  EXPECT_EQ(s.ObsDomain, "");
  EXPECT_EQ(s.ObsUsername, "");
  EXPECT_EQ(s.ObsPassword, "");
  EXPECT_EQ(s.ObsLatitude, std::nullopt);
  EXPECT_EQ(s.ObsLongitude, std::nullopt);
  EXPECT_EQ(s.ObsElevation, 0);
  EXPECT_EQ(s.HorizonAlt, 10);
  EXPECT_EQ(s.DarkSunAlt, -12);
  EXPECT_EQ(s.MoonMinSep, 30);
}

TEST_F(SettingsTest, ProfileFromBeforeTheSiteReadsUnchanged) {
  // A profile as the planner wrote it before the site values existed.
  const std::string old =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
      "<Korvo>\r\n  <tessary>\r\n"
      "    <value name=\"filter0\">L</value>\r\n"
      "    <value name=\"bin1time\">12.5</value>\r\n"
      "    <value name=\"slewrate\">2</value>\r\n"
      "    <value name=\"disabletiming\">False</value>\r\n"
      "    <value name=\"useobslocaltime\">True</value>\r\n"
      "    <value name=\"obstimefromutc\">-7</value>\r\n"
      "    <value name=\"obsname\">Hill Top</value>\r\n"
      "    <value name=\"obspassword\">pw</value>\r\n"
      "  </tessary>\r\n</Korvo>\r\n";
  config_.reset();
  { std::ofstream(File(), std::ios::binary) << old; }
  config_ = std::make_unique<Config>(File(), prompter_);

  const ObservatorySettings s = LoadSettings(*config_);
  EXPECT_EQ(s.Filter[0], "L");
  EXPECT_EQ(s.Bin1Time, 12.5f);
  EXPECT_EQ(s.SlewRate, 2);
  EXPECT_FALSE(s.DisableTiming);
  EXPECT_TRUE(s.UseObsLocalTime);
  EXPECT_EQ(s.ObsTimeFromUTC, -7);
  EXPECT_EQ(s.ObsName, "Hill Top");
  EXPECT_EQ(s.ObsPassword, "pw");
  EXPECT_EQ(s.ObsLatitude, std::nullopt) << "no site: the sky features stay off";
  EXPECT_EQ(s.ObsLongitude, std::nullopt);
  EXPECT_EQ(s.HorizonAlt, 10);
  EXPECT_EQ(s.DarkSunAlt, -12);
  EXPECT_EQ(s.MoonMinSep, 30);
  EXPECT_EQ(FileText(), old) << "reading writes nothing";

  // The dialog saved unchanged keeps the site unset and every old value as it was.
  const PrefsForm shown = FormFromSettings(s);
  EXPECT_EQ(shown.txtObsLatitude, "");
  EXPECT_EQ(shown.txtObsLongitude, "");
  ASSERT_TRUE(SaveSettings(shown, *config_, prompter_));
  EXPECT_TRUE(prompter_.said.empty());
  EXPECT_EQ(config_->GetProfile("Tessary", "ObsLatitude", "(none)"), "");
  EXPECT_EQ(config_->GetProfile("Tessary", "HorizonAlt", ""), "10");
  EXPECT_EQ(config_->GetProfile("Tessary", "DarkSunAlt", ""), "-12");
  const ObservatorySettings again = Reloaded();
  EXPECT_EQ(again.ObsLatitude, std::nullopt);
  EXPECT_EQ(FormFromSettings(again), shown);
}

/// A form unlike the defaults everywhere, with limits where the checks have them.
PrefsForm ChangedForm() {
  PrefsForm f = FormFromSettings(ObservatorySettings{});
  f.txtFilterName = {"L", "R", "G", "B", "Ha", "", "", "", "", "OIII"};
  f.txtBin1Time = "1";
  f.txtBin2Time = "180";
  f.txtBin3Time = "12.5";
  f.txtBin4Time = " 8 ";
  f.txtMaxUnguided = "0";
  f.txtGuiderStartTime = "0";
  f.txtGuiderSettleTime = "180";
  f.txtFilterSwitchTime = "60";
  f.txtPointingUpdateTime = "45";
  f.txtAutoFocusTime = "300";
  f.txtSlewRate = "0.1";
  f.chkHasFilters = true;
  f.chkInternalGuider = true;
  f.chkHasRotator = true;
  f.chkAFAtPlanStart = true;
  f.chkAFBetweenFilters = true;
  f.chkAFBeforeTarget = true;
  f.chkAFPeriodic = true;
  f.txtAFInterval = "10";
  f.chkEnableFlatPlans = true;
  f.chkSpecifyFlatPlans = true;
  f.txtFlatCount = "50";
  f.txtDefCount = "0";
  f.txtDefInterval = "0.001";
  f.txtDefBinning = "8";
  f.chkDefDither = true;
  f.chkDisableBalloons = true;
  f.chkReusablePlans = false;
  f.chkDisableTiming = false;
  f.chkObsLocTime = true;
  f.txtUTCOffset = "-12";
  f.txtObsName = "Sierra Ridge";
  f.txtObsDomain = "obs.example.org";
  f.txtObsUsername = "observer";
  f.txtObsPassword = "s3cret";
  f.txtObsLatitude = "-90";
  f.txtObsLongitude = "180";
  f.txtObsElevation = "9000";
  f.txtHorizonAlt = "0";
  f.txtDarkSunAlt = "-18";
  f.txtMoonMinSep = "180";
  return f;
}

TEST_F(SettingsTest, SavedValuesReadBack) {
  ASSERT_TRUE(SaveSettings(ChangedForm(), *config_, prompter_));
  EXPECT_TRUE(prompter_.said.empty());

  const ObservatorySettings s = Reloaded();
  EXPECT_EQ(s.Filter[4], "Ha");
  EXPECT_EQ(s.Filter[5], "");
  EXPECT_EQ(s.Filter[9], "OIII");
  EXPECT_EQ(s.Bin1Time, 1);
  EXPECT_EQ(s.Bin2Time, 180);
  EXPECT_EQ(s.Bin3Time, 12.5);
  EXPECT_EQ(s.Bin4Time, 8);
  EXPECT_EQ(s.MaxUnguided, 0);
  EXPECT_EQ(s.GuiderStartTime, 0);
  EXPECT_EQ(s.GuiderSettleTime, 180);
  EXPECT_EQ(s.FilterSwitchTime, 60);
  EXPECT_EQ(s.PointingUpdateTime, 45);
  EXPECT_EQ(s.AutoFocusTime, 300);
  EXPECT_EQ(s.SlewRate, 0.1f);
  EXPECT_TRUE(s.HasFilters && s.InternalGuider && s.HasRotator && s.AFAtPlanStart &&
              s.AFBetweenFilters && s.AFBeforeTarget && s.AFPeriodic);
  EXPECT_EQ(s.AFInterval, 10);
  EXPECT_TRUE(s.EnableFlatPlans && s.SpecifyFlatPlans);
  EXPECT_EQ(s.DefFlatCount, 50);
  EXPECT_EQ(s.DefImageCount, 0);
  EXPECT_EQ(s.DefImageInterval, 0.001f);
  EXPECT_EQ(s.DefImageBinning, 8);
  EXPECT_TRUE(s.DefImageDither);
  EXPECT_TRUE(s.DisableBalloons);
  EXPECT_FALSE(s.ReusablePlans);
  EXPECT_FALSE(s.DisableTiming);
  EXPECT_TRUE(s.UseObsLocalTime);
  EXPECT_EQ(s.ObsTimeFromUTC, -12);
  EXPECT_EQ(s.ObsName, "Sierra Ridge");
  EXPECT_EQ(s.ObsDomain, "obs.example.org");
  EXPECT_EQ(s.ObsUsername, "observer");
  EXPECT_EQ(s.ObsPassword, "s3cret");
  EXPECT_EQ(s.ObsLatitude, -90);
  EXPECT_EQ(s.ObsLongitude, 180);
  EXPECT_EQ(s.ObsElevation, 9000);
  EXPECT_EQ(s.HorizonAlt, 0);
  EXPECT_EQ(s.DarkSunAlt, -18);
  EXPECT_EQ(s.MoonMinSep, 180);
}

TEST_F(SettingsTest, SiteValuesKeepTheirDigits) {
  PrefsForm form = ChangedForm();
  form.txtObsLatitude = " 52.379189 ";
  form.txtObsLongitude = "-4.8994";
  form.txtObsElevation = "-430.5";
  ASSERT_TRUE(SaveSettings(form, *config_, prompter_));
  const ObservatorySettings s = Reloaded();
  EXPECT_EQ(s.ObsLatitude, 52.379189);
  EXPECT_EQ(s.ObsLongitude, -4.8994);
  EXPECT_EQ(s.ObsElevation, -430.5);
  const PrefsForm shown = FormFromSettings(s);
  EXPECT_EQ(shown.txtObsLatitude, "52.379189");
  EXPECT_EQ(shown.txtObsLongitude, "-4.8994");
  EXPECT_EQ(shown.txtObsElevation, "-430.5");
}

TEST_F(SettingsTest, SaveWritesEveryValueInTheListedOrder) {
  ASSERT_TRUE(SaveSettings(ChangedForm(), *config_, prompter_));
  const std::string text = FileText();
  const std::vector<std::string> order = {"filter0",
                                          "filter1",
                                          "filter2",
                                          "filter3",
                                          "filter4",
                                          "filter5",
                                          "filter6",
                                          "filter7",
                                          "filter8",
                                          "filter9",
                                          "bin1time",
                                          "bin2time",
                                          "bin3time",
                                          "bin4time",
                                          "maxunguided",
                                          "guiderstarttime",
                                          "guidersettletime",
                                          "filterswitchtime",
                                          "pointingupdatetime",
                                          "autofocustime",
                                          "slewrate",
                                          "hasfilters",
                                          "internalguider",
                                          "hasrotator",
                                          "afatplanstart",
                                          "afbetweenfilters",
                                          "afbeforetarget",
                                          "afperiodic",
                                          "afinterval",
                                          "enableflatplans",
                                          "specifyflatplans",
                                          "defflatcount",
                                          "defimagecount",
                                          "defimageinterval",
                                          "defimagebinning",
                                          "defimagedither",
                                          "disableballoons",
                                          "reusableplans",
                                          "disabletiming",
                                          "useobslocaltime",
                                          "obstimefromutc",
                                          "obsname",
                                          "obsdomain",
                                          "obsusername",
                                          "obspassword",
                                          "obslatitude",
                                          "obslongitude",
                                          "obselevation",
                                          "horizonalt",
                                          "darksunalt",
                                          "moonminsep"};
  std::size_t last = 0;
  for (const std::string& name : order) {
    const std::size_t at = text.find("\"" + name + "\"");
    ASSERT_NE(at, std::string::npos) << name << " not written";
    EXPECT_GT(at, last) << name << " out of order";
    last = at;
  }
  EXPECT_EQ(config_->GetProfile("Tessary", "HasRotator", ""), "True");
  EXPECT_EQ(config_->GetProfile("Tessary", "ReusablePlans", ""), "False");
  EXPECT_EQ(config_->GetProfile("Tessary", "Bin4Time", ""), "8") << "the store trims";
}

TEST_F(SettingsTest, UnreadableStoredValuesTakeTheirDefaults) {
  struct Case {
    const char* name;
    const char* stored;
    std::function<bool(const ObservatorySettings&)> isDefault;
  };
  const Case cases[] = {
      {"Bin1Time", "fast", [](const auto& s) { return s.Bin1Time == 45; }},
      {"AutoFocusTime", "1e999", [](const auto& s) { return s.AutoFocusTime == 120; }},
      {"SlewRate", "0", [](const auto& s) { return s.SlewRate == 3; }},
      {"SlewRate", "-2", [](const auto& s) { return s.SlewRate == 3; }},
      {"HasFilters", "Yes", [](const auto& s) { return !s.HasFilters; }},
      {"ReusablePlans", "", [](const auto& s) { return s.ReusablePlans; }},
      {"DefFlatCount", "70000", [](const auto& s) { return s.DefFlatCount == 4; }},
      {"DefImageBinning", "two", [](const auto& s) { return s.DefImageBinning == 1; }},
      {"ObsTimeFromUTC", "-7h", [](const auto& s) { return s.ObsTimeFromUTC == 0; }},
      {"ObsLatitude", "north", [](const auto& s) { return !s.ObsLatitude; }},
      {"ObsLatitude", "90.5", [](const auto& s) { return !s.ObsLatitude; }},
      {"ObsLongitude", "-181", [](const auto& s) { return !s.ObsLongitude; }},
      {"ObsElevation", "9001", [](const auto& s) { return s.ObsElevation == 0; }},
      {"HorizonAlt", "-1", [](const auto& s) { return s.HorizonAlt == 10; }},
      {"DarkSunAlt", "5", [](const auto& s) { return s.DarkSunAlt == -12; }},
      {"MoonMinSep", "", [](const auto& s) { return s.MoonMinSep == 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
    config_->WriteProfile("Tessary", c.name, c.stored);
    EXPECT_TRUE(c.isDefault(LoadSettings(*config_)));
  }
}

TEST_F(SettingsTest, StoredTextsConvertInvariantly) {
  config_->WriteProfile("Tessary", "DisableTiming", "false");
  config_->WriteProfile("Tessary", "HasFilters", "TRUE");
  config_->WriteProfile("Tessary", "SlewRate", "2.5");
  config_->WriteProfile("Tessary", "DefImageCount", "2.5");  // to the even neighbour
  config_->WriteProfile("Tessary", "ObsTimeFromUTC", "-9.5");
  const ObservatorySettings s = LoadSettings(*config_);
  EXPECT_FALSE(s.DisableTiming);
  EXPECT_TRUE(s.HasFilters);
  EXPECT_EQ(s.SlewRate, 2.5f);
  EXPECT_EQ(s.DefImageCount, 2);
  EXPECT_EQ(s.ObsTimeFromUTC, -9.5f);
}

TEST_F(SettingsTest, DialogSavedUnchangedKeepsEveryValue) {
  ASSERT_TRUE(SaveSettings(ChangedForm(), *config_, prompter_));
  ObservatorySettings loaded = Reloaded();
  loaded.ObsTimeFromUTC = -0.0f;
  const PrefsForm shown = FormFromSettings(loaded);
  EXPECT_EQ(shown.txtUTCOffset, "0");
  EXPECT_EQ(shown.txtSlewRate, "0.1");
  ASSERT_TRUE(SaveSettings(shown, *config_, prompter_));
  EXPECT_EQ(FormFromSettings(Reloaded()), shown);
}

TEST(FormFromSettings, AWheelWithoutFilterNamesShowsAsNoWheel) {
  ObservatorySettings s;
  s.HasFilters = true;
  EXPECT_FALSE(FormFromSettings(s).chkHasFilters);
  s.Filter[7] = "Ha";
  EXPECT_TRUE(FormFromSettings(s).chkHasFilters);
}

TEST_F(SettingsTest, BlankObservatoryNameIsStoredEmpty) {
  PrefsForm form = ChangedForm();
  form.txtObsName = "   ";
  ASSERT_TRUE(SaveSettings(form, *config_, prompter_));
  EXPECT_EQ(Reloaded().ObsName, "");
}

TEST_F(SettingsTest, FailedCheckStopsTheSaveWithItsMessage) {
  struct Case {
    std::function<void(PrefsForm&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {[](PrefsForm& f) { f.txtBin1Time = "0"; },
       "The value of the Bin 1 download time field (0) is less than its legal minimum value of "
       "1."},
      {[](PrefsForm& f) { f.txtSlewRate = "0.09"; },
       "The value of the Slew rate field (0.09) is less than its legal minimum value of 0.1."},
      {[](PrefsForm& f) { f.txtUTCOffset = "14.5"; },
       "The value of the Observatory time from UTC field (14.5) is greater than its legal "
       "maximum value of 14."},
      {[](PrefsForm& f) { f.txtUTCOffset = "-12.5"; },
       "The value of the Observatory time from UTC field (-12.5) is less than its legal "
       "minimum value of -12."},
      // The editor's range: 9 is refused as the editor refuses it.
      {[](PrefsForm& f) { f.txtDefBinning = "9"; },
       "The value of the Default Binning field (9) is greater than its legal maximum value of "
       "8."},
      {[](PrefsForm& f) { f.txtAFInterval = ""; }, "The Autofocus interval field is empty."},
      {[](PrefsForm& f) { f.txtFlatCount = "4x"; },
       "The value of the Default flat count field (4x) contains non-numeric characters. It must "
       "contain an integer."},
      {[](PrefsForm& f) { f.txtObsName = ""; }, "The observatory name is not set"},
      // The first failing field in the order of the checks is the one reported.
      {[](PrefsForm& f) {
         f.txtUTCOffset = "99";
         f.txtObsName = "";
         f.txtPointingUpdateTime = "181";
         f.txtBin4Time = "x";
       },
       "The value of the Bin 4 download time field (x) contains non-numeric characters. It must "
       "contain a decimal number."},
      {[](PrefsForm& f) { f.txtObsLatitude = "90.5"; },
       "The value of the Latitude field (90.5) is greater than its legal maximum value of 90."},
      {[](PrefsForm& f) { f.txtObsLatitude = "-91"; },
       "The value of the Latitude field (-91) is less than its legal minimum value of -90."},
      {[](PrefsForm& f) { f.txtObsLongitude = "-180.01"; },
       "The value of the Longitude field (-180.01) is less than its legal minimum value of "
       "-180."},
      {[](PrefsForm& f) { f.txtObsLongitude = "12E"; },
       "The value of the Longitude field (12E) contains non-numeric characters. It must contain "
       "a decimal number."},
      {[](PrefsForm& f) { f.txtObsElevation = "9500"; },
       "The value of the Elevation field (9500) is greater than its legal maximum value of "
       "9000."},
      {[](PrefsForm& f) { f.txtObsElevation = "-501"; },
       "The value of the Elevation field (-501) is less than its legal minimum value of -500."},
      {[](PrefsForm& f) { f.txtObsElevation = ""; }, "The Elevation field is empty."},
      {[](PrefsForm& f) { f.txtHorizonAlt = "91"; },
       "The value of the Horizon altitude field (91) is greater than its legal maximum value of "
       "90."},
      {[](PrefsForm& f) { f.txtDarkSunAlt = "6"; },
       "The value of the Dark Sun altitude field (6) is greater than its legal maximum value of "
       "0."},
      {[](PrefsForm& f) { f.txtMoonMinSep = "-1"; },
       "The value of the Moon separation field (-1) is less than its legal minimum value of 0."},
      {[](PrefsForm& f) { f.txtObsLongitude = " "; },
       "Give both the latitude and the longitude of the observatory, or leave both empty."},
      {[](PrefsForm& f) {
         f.txtObsLatitude = "";
         f.txtObsLongitude = "";
         f.txtObsElevation = "x";
       },
       "The value of the Elevation field (x) contains non-numeric characters. It must contain a "
       "decimal number."},
      // The site fields are checked after the older numbers and before the observatory name.
      {[](PrefsForm& f) {
         f.txtObsName = "";
         f.txtObsLatitude = "100";
         f.txtUTCOffset = "15";
       },
       "The value of the Observatory time from UTC field (15) is greater than its legal maximum "
       "value of 14."},
      {[](PrefsForm& f) {
         f.txtObsName = "";
         f.txtMoonMinSep = "200";
       },
       "The value of the Moon separation field (200) is greater than its legal maximum value of "
       "180."},
      {[](PrefsForm& f) {
         f.txtObsName = "";
         f.txtDefInterval = "0";
       },
       "The value of the Default Exposure Interval field (0) is less than its legal minimum "
       "value of 0.001."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    prompter_.said.clear();
    PrefsForm form = ChangedForm();
    c.edit(form);
    EXPECT_FALSE(SaveSettings(form, *config_, prompter_));
    ASSERT_EQ(prompter_.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, c.message);
    EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Exclamation);
    EXPECT_EQ(config_->GetProfile("Tessary", "Filter0", "(none)"), "(none)") << "nothing written";
  }
}

TEST_F(SettingsTest, ObservatoryTimeRunsFromMinus12ToPlus14) {
  // Samoa, Tonga and Kiribati keep UTC+13 and UTC+14.
  for (const char* hours : {"-12", "13", "13.75", "14"}) {
    SCOPED_TRACE(hours);
    prompter_.said.clear();
    PrefsForm form = ChangedForm();
    form.txtUTCOffset = hours;
    EXPECT_TRUE(SaveSettings(form, *config_, prompter_));
    EXPECT_TRUE(prompter_.said.empty());
    EXPECT_EQ(FormFromSettings(LoadSettings(*config_)).txtUTCOffset, hours);
  }
}

TEST_F(SettingsTest, AValueTheProfileCannotHoldChangesNothing) {
  // A saved profile first, so a refused save has earlier values it could have overwritten.
  ASSERT_TRUE(SaveSettings(ChangedForm(), *config_, prompter_));
  const std::string before = FileText();
  struct Case {
    std::function<void(PrefsForm&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {[](PrefsForm& f) {
         f.txtObsPassword =
             "se\x01"
             "cret";
       },
       "The Password field holds characters the observatory profile cannot store."},
      {[](PrefsForm& f) { f.txtObsUsername = "bad\xff"; },
       "The User Name field holds characters the observatory profile cannot store."},
      {[](PrefsForm& f) { f.txtFilterName[3] = "B\x1b"; },
       "The Filter name field holds characters the observatory profile cannot store."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    prompter_.said.clear();
    PrefsForm form = ChangedForm();
    form.txtBin1Time = "77";  // written before the bad value in the save order
    form.txtFilterName[0] = "Ha";
    c.edit(form);
    EXPECT_FALSE(SaveSettings(form, *config_, prompter_));
    ASSERT_EQ(prompter_.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, c.message);
    EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Exclamation);
    EXPECT_NE(config_->GetProfile("Tessary", "Bin1Time", ""), "77") << "nothing in memory";
    EXPECT_NE(config_->GetProfile("Tessary", "Filter0", ""), "Ha");
    config_->FlushProfile();
    EXPECT_EQ(FileText(), before) << "nothing on disk";
  }
}

}  // namespace
}  // namespace korvo::profile
