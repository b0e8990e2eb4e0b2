#include "planner/editor/documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvo::editor {
namespace {

namespace fs = std::filesystem;

/// A fake "xdg-open" first on PATH: it records its arguments, sleeps $FAKE_SLEEP seconds and
/// exits with $FAKE_STATUS.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvo-open-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" >> \""
                          << (dir_ / "args").string()
                          << "\"\n"
                             "sleep \"${FAKE_SLEEP:-0}\"\n"
                             "exit \"${FAKE_STATUS:-0}\"\n";
    fs::permissions(script, fs::perms::owner_all);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("FAKE_SLEEP");
    unsetenv("FAKE_STATUS");
    fs::remove_all(dir_);
  }
  std::string Args() const {
    std::ifstream in(dir_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string oldPath_;
};

TEST_F(FakeOpener, WaitPassesThePathAndKeepsTheWindowsServiced) {
  setenv("FAKE_SLEEP", "0.5", 1);
  DocumentLauncher launcher;
  const auto started = launcher.Open("/plans/My Plan.txt", OpenKind::Document, true);
  ASSERT_GT(started.Pid, 0);
  int serviced = 0;
  EXPECT_EQ(launcher.Wait(started.Pid, [&] { ++serviced; }), "");
  EXPECT_GE(serviced, 2);
  EXPECT_EQ(Args(), "/plans/My Plan.txt\n");
}

TEST_F(FakeOpener, AFailureStatusGivesTheMessageWithOrWithoutWait) {
  setenv("FAKE_STATUS", "3", 1);
  DocumentLauncher launcher;
  const auto waited = launcher.Open("/x/a.odd", OpenKind::Document, true);
  EXPECT_EQ(launcher.Wait(waited.Pid, nullptr),
            "/x/a.odd\r\nThere is no application defined for viewing this type of document.");

  const auto unwaited = launcher.Open("/x/b.txt", OpenKind::TextEditor, false);
  ASSERT_GT(unwaited.Pid, 0);
  std::vector<std::string> messages;
  for (int i = 0; i < 100 && launcher.Pending() > 0; ++i) {
    for (auto& m : launcher.Reap()) messages.push_back(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("Could not open /x/b.txt in a text editor (")) << messages[0];
  EXPECT_TRUE(messages[0].ends_with(": no program is set up to open it).")) << messages[0];
  // Reaped: no zombie is left behind.
  EXPECT_EQ(waitpid(unwaited.Pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(FakeOpener, AnOpenerThatCannotStartIsReportedAtOnce) {
  DocumentLauncher launcher("korvo-no-such-opener");
  EXPECT_EQ(launcher.Open("/x/c.txt", OpenKind::Document, false).Pid, -1);
  EXPECT_EQ(launcher.Pending(), 0u);
}

}  // namespace
}  // namespace korvo::editor
