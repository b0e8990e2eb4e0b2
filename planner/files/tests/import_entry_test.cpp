// korvo-plan's import entries: the clipboard formats read from files, expanded in place.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "planner/dialogs/import_rules.h"
#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/clipboard_import.h"
#include "planner/profile/config.h"
#include "planner/time/testing/scripted_prompter.h"

namespace korvo::files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMosaic =
    "  1  A   1    5.5880000   -5.3911111\n"
    "  2  A   2    5.5956667   -5.3911111\n";

constexpr const char* kSkyTools =
    "SkyTools Observing List\r\n"
    "List: Autumn galaxies\r\n"
    "\r\n"
    "Primary ID\tRA\tDec\tType\tMag\r\n"
    "NGC 7331\t22h 37m 04.1s\t+34\xC2\xB0 24' 56\"\tGalaxy\t9.5\r\n"
    "NGC 253\t00 47 33.1\t-25 17 18\tGalaxy\t7.1\r\n";

constexpr const char* kSkyData =
    "Name,RA,Dec,Mag\n"
    "M 42,05h 35m 17.3s,-05\xC2\xB0 23' 28\",4.0\n"
    "IC 434, 05:41:00 , -02:27:00 ,7.3\n";

class ImportEntry : public ::testing::Test {
 protected:
  ImportEntry() {
    fs::remove_all(root);
    fs::create_directories(root / "home");
    oldHome = Get("HOME");
    oldConfig = Get("XDG_CONFIG_HOME");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    Write("mosaic.txt", kMosaic);
    Write("skytools.txt", kSkyTools);
    Write("skydata.csv", kSkyData);
    Profile({});
  }
  ~ImportEntry() override {
    Restore("HOME", oldHome);
    Restore("XDG_CONFIG_HOME", oldConfig);
    fs::remove_all(root);
  }

  static std::optional<std::string> Get(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::nullopt : std::optional<std::string>(v);
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }

  /// A profile with timing on, the observatory on UTC, and `extra` values under "Tessary".
  void Profile(const std::vector<std::pair<std::string, std::string>>& extra) {
    fs::remove(root / "profile.xml");
    profile::Config config(root / "profile.xml", prompter);
    std::vector<std::pair<std::string, std::string>> values{{"DisableTiming", "False"},
                                                            {"ReusablePlans", "False"},
                                                            {"UseObsLocalTime", "True"},
                                                            {"ObsTimeFromUTC", "0"}};
    values.insert(values.end(), extra.begin(), extra.end());
    for (const auto& [name, value] : values) config.WriteProfile("Tessary", name, value);
    config.FlushProfile();
  }

  /// korvo-plan -o - on the targets given; the plan is in `out`, the messages in `err`.
  int Run(const std::string& targets) {
    Write("in.json", R"({"now": "2026-12-05 20:00:00", "targets": [)" + targets + "]}");
    std::istringstream in;
    std::ostringstream outStream, errStream;
    const int status = cli::RunKorvoPlan(
        {"--profile", (root / "profile.xml").string(), "-o", "-", (root / "in.json").string()},
        {in, outStream, errStream}, {"observer", "1.0.0"});
    out = outStream.str();
    err = errStream.str();
    return status;
  }

  std::string File(const char* name) const { return (root / name).string(); }

  fs::path root = fs::path(::testing::TempDir()) /
                  ("korvo_import_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "_" + std::to_string(getpid()));
  std::optional<std::string> oldHome, oldConfig;
  core::testing::ScriptedPrompter prompter;
  std::string out, err;
};

/// The plan line of the target named `name` (its start and the text after it).
std::string LineOf(const std::string& plan, const std::string& name) {
  const std::size_t at = plan.find(name + "\t");
  if (at == std::string::npos) return {};
  const std::size_t end = plan.find("\r\n", at);
  return plan.substr(at, end - at);
}

TEST_F(ImportEntry, EachTextBecomesTargetsOfThePlan) {
  ASSERT_EQ(Run(R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"("})"), 0) << err;
  EXPECT_NE(LineOf(out, "Mosaic-A1"), "");
  EXPECT_NE(LineOf(out, "Mosaic-A2"), "");
  // The first frame waits until one minute and one second after now.
  EXPECT_NE(out.find("#waituntil 1, 05-Dec-2026 20:01:01"), std::string::npos) << out;

  ASSERT_EQ(Run(R"({"import": "skytools", "file": ")" + File("skytools.txt") +
                R"(", "imageSets": [{"exposure": 300, "count": 2}]})"),
            0)
      << err;
  EXPECT_NE(LineOf(out, "NGC 7331"), "");
  EXPECT_NE(LineOf(out, "NGC 253").find("-25"), std::string::npos) << LineOf(out, "NGC 253");

  ASSERT_EQ(Run(R"({"import": "thesky data", "file": ")" + File("skydata.csv") +
                R"(", "imageSets": [{"count": 1}], "dithering": true},
                 {"kind": "coordinates", "name": "After", "ra": 6, "dec": 0,
                  "imageSets": [{"count": 1}]})"),
            0)
      << err;
  const std::size_t m42 = out.find(LineOf(out, "M 42"));
  const std::size_t ic434 = out.find(LineOf(out, "IC 434"));
  const std::size_t after = out.find(LineOf(out, "After"));
  ASSERT_NE(ic434, std::string::npos);
  EXPECT_LT(m42, ic434);
  EXPECT_LT(ic434, after) << "the next entry follows the last record";
}

TEST_F(ImportEntry, RefusedEntriesWriteNothing) {
  Write("bad.txt", "  1  A   1    5.5880000   -5.3911111\n");
  struct Case {
    std::string targets;
    std::string message;
  };
  const std::vector<Case> cases{
      {R"({"import": "mosaic", "file": ")" + File("bad.txt") + R"("})", kJustOneFrame},
      {R"({"import": "skytools", "file": ")" + File("mosaic.txt") +
           R"(", "imageSets": [{"count": 1}]})",
       kNoSkyToolsData},
      {R"({"import": "thesky data", "file": ")" + File("skydata.csv") + R"("})",
       "need images: give \"imageSets\" or \"preset\""},
      {R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"(", "start": "20:00:30"})",
       dialogs::kStartNotAfterLast},
      {R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"(", "minAltitude": 91})",
       "The minimum altitude is not a decimal number between 0 and 90 degrees."},
      {R"({"import": "mosaic", "file": ")" + File("none.txt") + R"("})", "none.txt"},
      {R"({"import": "mosaic", "file": "/dev/zero"})", "is not a readable file"},
      {R"({"import": "sky safari", "file": ")" + File("mosaic.txt") + R"("})",
       "is not a format to import"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.targets), 1) << c.targets;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(out, "") << c.targets;
  }
}

TEST_F(ImportEntry, AMosaicTakesTheRotatorAngleAndThePresetsRows) {
  Profile({{"HasRotator", "True"}, {"HasFilters", "True"}, {"Filter0", "L"}, {"Filter1", "R"}});
  {
    profile::Config config(root / "profile.xml", prompter);
    const std::string key = "Tessary\\Presets\\P1";
    config.CreateProfileKey(key);
    config.WriteProfile(key, "", "LR");
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"Filter0", "L"},
                                                          {"Exposure0", "60"},
                                                          {"Binning0", "1"},
                                                          {"Count0", "3"},
                                                          {"Filter1", "R"},
                                                          {"Exposure1", "120"},
                                                          {"Binning1", "2"},
                                                          {"Count1", "2"}}) {
      config.WriteProfile(key, name, value);
    }
    config.FlushProfile();
  }
  ASSERT_EQ(
      Run(R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"(", "rotatorAngle": 30})"),
      0)
      << err;
  // The first stored preset is the dialog's first choice.
  EXPECT_NE(out.find("#filter L,R"), std::string::npos) << out;
  EXPECT_NE(out.find("#posang 30"), std::string::npos) << out;
  EXPECT_EQ(
      Run(R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"(", "rotatorAngle": 360})"),
      1);
  EXPECT_NE(err.find(dialogs::kBadMosaicPA), std::string::npos) << err;
  EXPECT_EQ(
      Run(R"({"import": "mosaic", "file": ")" + File("mosaic.txt") + R"(", "preset": "Other"})"),
      1);
  EXPECT_NE(err.find("no preset named \"Other\""), std::string::npos) << err;
}

}  // namespace
}  // namespace korvo::files
