// The plug-in and the real planner: a menu command starts orrelin by activation on a private
// bus (off screen, a temporary home with timing turned on), the row arrives, the clock and the
// status line follow it, and unloading the plug-in lets the planner see its client go.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/automation/bus_object.h"
#include "platform/os/testing/private_bus.h"
#include "snplugin/tests/plugin_fixture.h"

extern char** environ;

namespace korvo::lumisk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Runs a program to its end; its exit status.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OrrelinTest : public testing::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    char pattern[] = "/tmp/lumisk-orrelin-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    const fs::path profile = dir_ / "home/.config/Korvo Planner/ActiveProfile.xml";
    fs::create_directories(profile.parent_path());
    // Timing on: start times matter, and the plug-in keeps the clock.
    ASSERT_EQ(RunProgram({KORVO_PROFILE_TOOL, "--profile", profile.string(), "set", "DisableTiming",
                          "False"}),
              0);
    bus_ = std::make_unique<os::testing::PrivateBus>(
        dir_ / "bus",
        os::testing::PrivateBus::Options{
            .ServiceFiles = {KORVO_SERVICE_FILE}, .Services = {}, .Home = dir_ / "home"});
    ASSERT_FALSE(bus_->Address().empty());
    UseBus(bus_->Address());
  }
  void TearDown() override {
    host_.Unload();
    bus_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    PluginTest::TearDown();
  }
  fs::path dir_;
  std::unique_ptr<os::testing::PrivateBus> bus_;
};

TEST_F(OrrelinTest, AMenuCommandStartsThePlannerAndTheClockFollowsTheRow) {
  // Two hours from now, to the second, as the planetarium shows it.
  const double nowJd = 2440587.5 + std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                           .count() /
                                       86400.0;
  host_.NowJd = nowJd;
  const double startJd = nowJd + 2.0 / 24;
  Load(false);  // no FOV indicators: no rotator angle
  host_.TimeChanged(startJd);
  host_.ContextMenu({"M 31", "Galaxy", "Lumisk Test"});
  ASSERT_FALSE(host_.Menu.empty());
  EXPECT_EQ(host_.Menu[0].Text, "Add Lumisk Test to Korvo Plan");

  EXPECT_EQ(bus_->OwnerPid("Orrelin.Planner"), -1) << "loading the plug-in starts nothing";
  int handled = -1;
  ASSERT_EQ(
      host_.Command(SN_CMD_ADD_OBJECT, {"M 31", "Galaxy", "Lumisk Test", 0.2, 0.7, 0.5}, &handled),
      0)
      << (host_.Messages.empty() ? "" : host_.Messages[0].Text);
  EXPECT_EQ(handled, 1);
  EXPECT_GT(bus_->OwnerPid("Orrelin.Planner"), 0);
  EXPECT_TRUE(host_.Messages.empty());

  // The next idle puts the clock five seconds after the row's end.
  host_.Tick = *host_.Tick + 1500;
  ASSERT_EQ(host_.Idle(), 0) << (host_.Messages.empty() ? "" : host_.Messages[0].Text);
  ASSERT_EQ(host_.ClockSets.size(), 1u);

  // What the planner holds, asked by a client of our own.
  {
    BusObject planner("Orrelin.Planner", 10000);
    const BusObject::CallOptions index{.Signature = "n", .Reply = {}, .TimeoutMs = 0};
    EXPECT_EQ(std::get<std::string>(planner.Call("name", {std::int64_t{0}}, index)), "Lumisk Test");
    const double rowStart = std::get<double>(planner.Call("StartJD", {std::int64_t{0}}, index));
    EXPECT_NEAR((rowStart - startJd) * 86400, 0, 0.01);
    const double hours = std::get<double>(planner.Call("ImagingTime", {std::int64_t{0}}, index));
    EXPECT_NEAR((host_.ClockSets[0] - (rowStart + hours / 24)) * 86400, 5, 0.01);
  }

  host_.TimeChanged(startJd - 1.0 / 24);
  host_.Draw();
  EXPECT_EQ(host_.LastDraw(), "60 minutes until start imaging Lumisk Test");

  // Unloading closes the plug-in's connection; the planner, left without clients, tries to
  // unload its window and asks about the unsaved plan: a call now waits for that question.
  host_.Unload();
  BusObject late("Orrelin.Planner", 1500);
  try {
    late.Get("TargetCount");
    ADD_FAILURE() << "the planner answered: it did not see its client go";
  } catch (const BusCallError& e) {
    EXPECT_EQ(e.Fault(), BusFault::Transport) << e.what();
  }
  EXPECT_GT(bus_->OwnerPid("Orrelin.Planner"), 0) << "the planner waits in its question";
  EXPECT_TRUE(bus_->EndOwner("Orrelin.Planner"));
}

}  // namespace
}  // namespace korvo::lumisk
