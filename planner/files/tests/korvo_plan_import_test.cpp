// korvo-plan --import as a user runs it: a plan korvo-plan wrote comes back as the same bytes,
// directly with -o and through --json and a second korvo-plan run; a plan the planner cannot
// represent writes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "planner/files/tests/korvo_plan_rig.h"
#include "platform/text/text.h"

namespace korvo::files {
namespace {

namespace fs = std::filesystem;

class KorvoPlanImportTest : public testing::KorvoPlanRig {
 protected:
  KorvoPlanImportTest()
      : KorvoPlanRig("korvo_plan_import_", {{"HasFilters", "True"},
                                            {"Filter0", "R"},
                                            {"Filter1", "L"},
                                            {"HasRotator", "True"},
                                            {"DisableTiming", "False"},
                                            {"ReusablePlans", "False"},
                                            {"UseObsLocalTime", "True"},
                                            {"ObsTimeFromUTC", "-7"},
                                            {"SlewRate", "2"}}) {}

  /// Runs korvo-plan with `args` and the test's profile.
  int Run(const std::string& args) { return Shell(args); }
  std::string Bytes(const fs::path& file) const { return text::ReadFileBytes(file); }
};

constexpr const char* kNight = R"({
  "now": "2026-12-05 17:00:00",
  "domeOpen": "2026-12-05 18:30:00",
  "chill": {"time": "2026-12-05 18:15:00", "temperature": -25},
  "shutdown": true,
  "targets": [
    {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
     "start": "2026-12-05 20:00:00", "dithering": true, "imageFolder": "Orion",
     "rotatorAngle": 12.5,
     "imageSets": [{"filter": "L", "exposure": 60, "binning": 1, "count": 3},
                   {"filter": "R", "exposure": 120, "binning": 2, "count": 2}]},
    {"kind": "minor planet", "name": "433 Eros", "repeat": 2, "start": "after previous",
     "rotatorAngle": 200,
     "imageSets": [{"filter": "R", "exposure": 30, "binning": 1, "count": 4}]},
    {"kind": "dark", "exposure": 60, "binning": 1, "count": 10}
  ]
})";

TEST_F(KorvoPlanImportTest, APlanKorvoPlanWroteComesBackAsTheSameBytes) {
  std::ofstream(root / "night.json") << kNight;
  ASSERT_EQ(Run("-o '" + (plans / "night.txt").string() + "' night.json"), 0) << stderrText;
  const std::string original = Bytes(plans / "night.txt");
  const std::string profileBefore = Bytes(profilePath);

  // Directly: import and save.
  const fs::path again = plans / "again.txt";
  ASSERT_EQ(Run("--import '" + (plans / "night.txt").string() + "' -o '" + again.string() +
                "' --now '2026-12-05 17:00:00'"),
            0)
      << stderrText;
  EXPECT_EQ(stderrText, "Importing plan night.txt...\r\n");
  EXPECT_EQ(stdoutText, again.string() + "\n");
  EXPECT_EQ(Bytes(again), original);

  // Through a description, which korvo-plan then turns into the plan again.
  ASSERT_EQ(Run("--import '" + (plans / "night.txt").string() +
                "' --json described.json --now '2026-12-05 17:00:00'"),
            0)
      << stderrText;
  const fs::path third = plans / "third.txt";
  ASSERT_EQ(Run("-o '" + third.string() + "' described.json"), 0) << stderrText;
  EXPECT_EQ(Bytes(third), original);
  EXPECT_EQ(Bytes(profilePath), profileBefore);
}

TEST_F(KorvoPlanImportTest, WhatThePlannerCannotRepresentWritesNothing) {
  struct Case {
    std::string plan;
    const char* said;  ///< part of standard error
  };
  const Case cases[] = {
      {"#sets 2\r\nM 1\r\n", "#sets is not compatible with Planner.\r\n"},
      // What a crash can leave: the plan, then a block of NUL bytes.
      {"M 1\r\n" + std::string(4096, '\0'), "bad.txt\" is not a plan: it holds 4096 NUL bytes"},
      {std::string("\xFF\xFEM\0 \0"
                   "1\0\r\0\n\0",
                   12),
       "bad.txt\" is not a plan: it is UTF-16 text"},
      {"#count -5\r\nM 1\r\n", "Error in line 1: #count -5 is negative: #count -5"},
      {"#interval -100000\r\nM 1\r\n", "Error in line 1: #interval -100000 is negative"},
      {std::string(1001, 'N') + "\r\n", "Error in line 1: the name is longer than 1000 characters"},
      {"#count 2\r\n#bogus\r\nM 1\r\n", "Compilation error(s):\r\nError in line 2"},
      {"#filter Q\r\nM 1\r\n", "Target M 1 has unknown filter Q\r\n"},
      // Two entries at the same time: the planner's admission check refuses the second.
      {"#waituntil 1, 06-Dec-2026 03:00:00\r\n#count 9\r\n#filter R\r\n#interval 600\r\nM 1\r\n"
       "#waituntil 1, 06-Dec-2026 03:00:00\r\n#filter R\r\nM 2\r\n",
       "Importing plan bad.txt...\r\n"},
  };
  for (const Case& c : cases) {
    std::ofstream(root / "bad.txt", std::ios::binary) << c.plan;
    EXPECT_EQ(
        Run("--import bad.txt -o written.txt --json written.json --now '2026-12-05 17:00:00'"), 1)
        << c.plan;
    EXPECT_NE(stderrText.find(c.said), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("nothing written"), std::string::npos) << stderrText;
    EXPECT_FALSE(fs::exists(root / "written.txt")) << c.plan;
    EXPECT_FALSE(fs::exists(root / "written.json")) << c.plan;
  }
  EXPECT_EQ(Run("--import bad.txt"), 2);
  EXPECT_EQ(Run("--import bad.txt -o written.txt --rtml written.rtml"), 2);
  EXPECT_EQ(Run("--import bad.txt -o written.txt --now tomorrow"), 2);
}

TEST_F(KorvoPlanImportTest, OnlyARegularFileIsImported) {
  // A device would be read forever and a named pipe would wait for a writer.
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
  fs::create_directories(root / "folder.txt");
  for (const std::string plan : {"/dev/zero", "pipe.txt", "folder.txt"}) {
    EXPECT_EQ(Run("--import '" + plan + "' -o written.txt --now '2026-12-05 17:00:00'"), 1);
    EXPECT_EQ(stderrText, "korvo-plan: \"" + plan + "\" is not a readable file\n");
    EXPECT_FALSE(fs::exists(root / "written.txt")) << plan;
  }
}

}  // namespace
}  // namespace korvo::files
