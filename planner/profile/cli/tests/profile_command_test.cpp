// korvo-profile as a user runs it: a profile file in, the same file changed through the
// preferences window's save, or left byte for byte as it was.

#include "planner/profile/cli/profile_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/scripted_prompter.h"

namespace korvo::profile::cli {
namespace {

namespace fs = std::filesystem;

class ProfileCommandTest : public ::testing::Test {
 protected:
  ProfileCommandTest() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~ProfileCommandTest() override { fs::remove_all(dir_); }

  /// Runs korvo-profile --profile <file> with `args`; returns the exit status.
  int Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--profile", file_.string()});
    return RunBare(args, input);
  }
  int RunBare(const std::vector<std::string>& args, const std::string& input = "") {
    std::ostringstream out, err;
    std::istringstream in(input);
    const int status = RunProfileCommand(args, out, err, in);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  std::string FileText() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ObservatorySettings Loaded() {
    Config config(file_, prompter_);
    return LoadSettings(config);
  }

  fs::path dir_ = fs::path(::testing::TempDir()) /
                  ("korvo-profile-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid()));
  fs::path file_ = dir_ / kProfileFileName;
  core::testing::ScriptedPrompter prompter_;
  std::string out_, err_;
};

TEST_F(ProfileCommandTest, SetOnAMissingProfileCreatesItOwnerOnlyWithTheValues) {
  ASSERT_EQ(Run({"set", "ObsName", "Hilltop", "slewrate", "2.5", "EnableFlatPlans", "true"}), 0)
      << err_;
  EXPECT_NE(err_.find("created the observatory profile"), std::string::npos) << err_;
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const ObservatorySettings s = Loaded();
  EXPECT_EQ(s.ObsName, "Hilltop");
  EXPECT_EQ(s.SlewRate, 2.5f);
  EXPECT_TRUE(s.EnableFlatPlans);
  EXPECT_EQ(s.Bin1Time, 45);  // the rest keep their defaults

  // The keys the planner prepares, but not its first-run mark: the planner's first start (its
  // plans folder, its welcome) is still to come.
  const std::string text = FileText();
  EXPECT_NE(text.find("<presets"), std::string::npos) << text;
  EXPECT_EQ(text.find("lastplansfolder"), std::string::npos) << text;
}

TEST_F(ProfileCommandTest, ShowListsEveryValueTheWindowSavesAndGetReadsOne) {
  ASSERT_EQ(Run({"set", "ObsPassword", "s3cret", "DefImageInterval", "0.001"}), 0) << err_;

  // The names the window's save writes, as stored in the file.
  std::set<std::string> saved;
  const std::string text = FileText();
  for (std::size_t at = 0; (at = text.find("<value name=\"", at)) != std::string::npos;) {
    at += 13;
    saved.insert(text.substr(at, text.find('"', at) - at));
  }
  ASSERT_EQ(Run({"show"}), 0) << err_;
  std::set<std::string> shown;
  std::istringstream lines(out_);
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(0, line.find(' '));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    shown.insert(name);
  }
  EXPECT_EQ(shown, saved);
  EXPECT_NE(out_.find("DefImageInterval    0.001\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("ObsName             My Observatory\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("s3cret"), std::string::npos) << "show prints no password";

  ASSERT_EQ(Run({"get", "OBSNAME"}), 0);
  EXPECT_EQ(out_, "My Observatory\n");
  ASSERT_EQ(Run({"get", "ReusablePlans"}), 0);
  EXPECT_EQ(out_, "True\n");
}

TEST_F(ProfileCommandTest, RefusedInputLeavesTheProfileAsItWas) {
  ASSERT_EQ(Run({"set", "Bin1Time", "50"}), 0) << err_;
  const std::string before = FileText();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      // The window's own checks and messages; one bad value stops the whole change.
      {{"set", "Bin2Time", "20", "SlewRate", "0.09"},
       1,
       "Warning: The value of the Slew rate field (0.09) is less than its legal minimum value of "
       "0.1.\n"},
      {{"set", "Bin1Time", "0"},
       1,
       "Warning: The value of the Bin 1 download time field (0) is less than its legal minimum "
       "value of 1.\n"},
      {{"set", "DefImageBinning", "11"},
       1,
       "Warning: The value of the Default Binning field (11) is greater than its legal maximum "
       "value of 8.\n"},
      {{"set", "ObsTimeFromUTC", "14.5"},
       1,
       "Warning: The value of the Observatory time from UTC field (14.5) is greater than its "
       "legal maximum value of 14.\n"},
      {{"set", "AFInterval", "ten"},
       1,
       "Warning: The value of the Autofocus interval field (ten) contains non-numeric "
       "characters. It must contain a decimal number.\n"},
      {{"set", "ObsName", ""}, 1, "Warning: The observatory name is not set\n"},
      {{"set", "HasRotator", "yes"},
       1,
       "korvo-profile: HasRotator takes True or False, not \"yes\"\n"},
      {{"set", "ObsName", "Bad\x01Name"},
       1,
       "Warning: The Obs Name field holds characters the observatory profile cannot store.\n"},
      // Command-line mistakes.
      {{"set", "Bin3Time", "20", "Colour", "red"}, 2, "no preference is named \"Colour\""},
      {{"set", "Bin3Time"}, 2, "set takes pairs of NAME VALUE"},
      {{"get", "LastPlansFolder"}, 2, "no preference is named \"LastPlansFolder\""},
      {{"filters", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       2,
       "there are ten filter boxes; 11 names given"},
      {{"set", "ObsPassword", "-"}, 2, "no password on standard input"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(FileText(), before);
  }
}

TEST_F(ProfileCommandTest, FiltersSetTheListAndTheMultipleFiltersBox) {
  ASSERT_EQ(Run({"filters", "L", "R", "G", "B"}), 0) << err_;
  ObservatorySettings s = Loaded();
  EXPECT_TRUE(s.HasFilters);
  EXPECT_EQ(s.Filter, (std::array<std::string, 10>{"L", "R", "G", "B"}));

  ASSERT_EQ(Run({"filters", "Ha", "OIII"}), 0) << err_;
  EXPECT_EQ(Loaded().Filter, (std::array<std::string, 10>{"Ha", "OIII"}));

  ASSERT_EQ(Run({"filters"}), 0) << err_;
  s = Loaded();
  EXPECT_FALSE(s.HasFilters);
  EXPECT_EQ(s.Filter, (std::array<std::string, 10>{}));
}

TEST_F(ProfileCommandTest, AnUnrelatedChangeKeepsMultipleFiltersAsStored) {
  // The window shows the box unchecked while no filter has a name; a change of something else
  // from the command line must not store that view.
  ASSERT_EQ(Run({"set", "HasFilters", "True"}), 0) << err_;
  ASSERT_EQ(Run({"set", "Bin1Time", "40"}), 0) << err_;
  EXPECT_TRUE(Loaded().HasFilters);
}

TEST_F(ProfileCommandTest, FilterNamesAreLockedWhilePresetsUseThem) {
  ASSERT_EQ(Run({"filters", "L", "R"}), 0) << err_;
  {
    Config config(file_, prompter_);
    config.WriteProfile("Tessary\\Presets\\P1", "", "LR");
    config.WriteProfile("Tessary\\Presets\\P1", "Filter0", "L");
    config.FlushProfile();
  }
  const std::string before = FileText();
  EXPECT_EQ(Run({"filters", "R", "L"}), 1);
  EXPECT_EQ(err_,
            "Warning: Filters cannot be changed because there are presets that depend on "
            "them.\n");
  EXPECT_EQ(FileText(), before);

  // Other values, and the same names, still save.
  EXPECT_EQ(Run({"filters", "L", "R"}), 0) << err_;
  EXPECT_EQ(Run({"set", "Bin1Time", "40"}), 0) << err_;
  EXPECT_EQ(Loaded().Bin1Time, 40);
}

TEST_F(ProfileCommandTest, APasswordCanComeFromStandardInput) {
  ASSERT_EQ(Run({"set", "ObsPassword", "-"}, "pass word\r\nnext line\n"), 0) << err_;
  EXPECT_EQ(Loaded().ObsPassword, "pass word");
  EXPECT_EQ(err_.find("pass word"), std::string::npos);
}

TEST_F(ProfileCommandTest, ABrokenProfileGetsTheProfileMessageAndStaysAsItWas) {
  std::ofstream(file_) << "<Korvo";
  EXPECT_EQ(Run({"set", "Bin1Time", "40"}), 1);
  EXPECT_EQ(err_, "Error: Failed to load config file " + file_.string() + "\n");
  EXPECT_EQ(FileText(), "<Korvo");
}

TEST_F(ProfileCommandTest, WithoutProfileOptionThePlannersOwnProfileIsUsed) {
  const fs::path config = dir_ / "config";
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
  EXPECT_EQ(RunBare({"set", "ObsName", "Hilltop"}), 0) << err_;
  file_ = config / "Korvo Planner" / kProfileFileName;
  EXPECT_EQ(Loaded().ObsName, "Hilltop");
}

}  // namespace
}  // namespace korvo::profile::cli
