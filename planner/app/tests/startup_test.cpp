#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "planner/app/startup.h"
#include "planner/app/testing/fake_component_probe.h"
#include "planner/profile/config.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace korvo::core {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder per test with a documents folder and a config folder in it.
fs::path TestRoot() {
  return fs::temp_directory_path() /
         ("korvo-startup-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root_);
    fs::create_directories(documents_);
    fs::create_directories(profilePath_.parent_path());
  }
  void TearDown() override { fs::remove_all(root_); }

  StartupState Run(const std::vector<std::string>& args = {}) {
    return StartupMain(args, time, probe, config, documents_.string());
  }
  fs::path Plans() const { return documents_ / "Korvo Astronomy" / "Plans"; }

  const fs::path root_ = TestRoot();
  const fs::path documents_ = root_ / "Documents";
  const fs::path profilePath_ = root_ / "config" / "ActiveProfile.xml";
  LocalTimeSettings settings;
  testing::FixedClock clock{46362.5};
  testing::FixedTimeZone zone{-7 * 3600, 0};
  Win32Time time{clock, zone, settings};
  testing::FakeComponentProbe probe{{"Korvo.Util"}};
  testing::ScriptedPrompter prompter;
  profile::Config config{profilePath_, prompter};
};

TEST_F(Startup, FirstRunCreatesThePlansFoldersAndRemembersThemInMemory) {
  const StartupState state = Run();

  EXPECT_TRUE(state.FirstRun);
  EXPECT_TRUE(fs::is_directory(Plans()));
  EXPECT_EQ(Plans().string(), state.DefaultPlansFolder);
  EXPECT_EQ(Plans().string(), state.LastPlansFolder);
  EXPECT_EQ(Plans().string(), config.GetProfile("Tessary", "LastPlansFolder", ""));
  EXPECT_TRUE(config.FindProfileKey("Tessary\\Presets"));
  // Start-up only changes the profile in memory; the file is still the template.
  EXPECT_EQ(std::string::npos, ReadAll(profilePath_).find("lastplansfolder"));
  EXPECT_TRUE(prompter.said.empty());
}

TEST_F(Startup, SecondRunCreatesNothing) {
  config.WriteProfile("Tessary", "LastPlansFolder", "/data/plans");
  config.FlushProfile();
  config.DiscardProfile();

  const StartupState state = Run();

  EXPECT_FALSE(state.FirstRun);
  EXPECT_EQ("/data/plans", state.LastPlansFolder);
  EXPECT_EQ(Plans().string(), state.DefaultPlansFolder);
  EXPECT_FALSE(fs::exists(documents_ / "Korvo Astronomy"));
}

TEST_F(Startup, FirstRunKeepsFoldersThatAlreadyExist) {
  fs::create_directories(Plans());
  std::ofstream(Plans() / "old.txt") << "kept";
  const StartupState state = Run();
  EXPECT_TRUE(state.FirstRun);
  EXPECT_EQ("kept", ReadAll(Plans() / "old.txt"));
}

TEST_F(Startup, AFileInPlaceOfTheFolderEndsStartUpWithoutWritingTheProfile) {
  std::ofstream(documents_ / "Korvo Astronomy") << "not a folder";
  EXPECT_THROW(Run(), fs::filesystem_error);
  EXPECT_EQ("", config.GetProfile("Tessary", "LastPlansFolder", ""));
}

TEST_F(Startup, ProbesBothComponentsAndReadsTheZoneFirst) {
  const StartupState state = Run();
  EXPECT_FALSE(state.MaxImPresent);  // no camera program: only the flag, no message
  EXPECT_TRUE(state.KorvoPresent);
  EXPECT_EQ((std::vector<std::string>{"MaxIm.CCDCamera", "Korvo.Util"}), probe.asked);
  EXPECT_EQ(1, zone.reads);
  EXPECT_DOUBLE_EQ(7.0, time.PcUtcOffsetHours());
}

TEST_F(Startup, TrailingSeparatorOfTheDocumentsFolderIsNotDoubled) {
  const StartupState state = StartupMain({}, time, probe, config, documents_.string() + "/");
  EXPECT_EQ(Plans().string(), state.DefaultPlansFolder);
}

TEST_F(Startup, BrokenProfileEndsStartUpAfterTheMessage) {
  std::ofstream(profilePath_) << "<Korvo";
  EXPECT_THROW(Run(), profile::ProgramEnd);
  ASSERT_EQ(1u, prompter.said.size());
  EXPECT_EQ("Failed to load config file " + profilePath_.string(), prompter.said[0].text);
}

TEST(IsAutomationStart, OnlyTheEmbeddingSwitch) {
  const struct {
    std::vector<std::string> args;
    bool automation;
  } rows[] = {
      {{}, false},
      {{"-Embedding"}, true},
      {{"/Embedding"}, true},
      {{"-EMBEDDING"}, true},
      {{"/embedding"}, true},
      {{"plan.txt", "-Embedding"}, true},
      {{"--Embedding"}, false},
      {{"Embedding"}, false},
      {{"-Embedding2"}, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.automation, IsAutomationStart(row.args))
        << (row.args.empty() ? "(none)" : row.args.back());
}

TEST_F(Startup, AutomationStartIsToldApart) {
  EXPECT_FALSE(Run().AutomationStart);
  EXPECT_TRUE(Run({"-Embedding"}).AutomationStart);
}

}  // namespace
}  // namespace korvo::core
