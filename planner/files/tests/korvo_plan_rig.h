#pragma once
// korvo-plan run as a user runs it: a profile of the test's own, a fresh home folder, the PC
// clock on UTC, and what the program printed kept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "planner/profile/config.h"
#include "planner/time/testing/scripted_prompter.h"
#include "platform/text/text.h"

namespace korvo::files::testing {

class KorvoPlanRig : public ::testing::Test {
 protected:
  /// `prefix` names the test's folder; `profile` holds the "Tessary" values written first.
  KorvoPlanRig(const std::string& prefix,
               const std::vector<std::pair<const char*, const char*>>& profile)
      : root(std::filesystem::path(::testing::TempDir()) /
             (prefix +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
              std::to_string(getpid()))) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(plans);
    profile::Config config(profilePath, prompter);
    for (const auto& [name, value] : profile) config.WriteProfile("Tessary", name, value);
    config.FlushProfile();
  }
  ~KorvoPlanRig() override { std::filesystem::remove_all(root); }

  /// Runs korvo-plan with `args` (and the profile unless `withProfile` is false), then `tail`
  /// (input and redirections); returns its exit status and keeps what it printed.
  int Shell(const std::string& args, const std::string& tail = "", bool withProfile = true) {
    const std::string cmd = "cd '" + root.string() + "' && { HOME='" + home.string() +
                            "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                            "' TZ=UTC0 '" KORVO_PLAN_EXE "' " +
                            (withProfile ? "--profile '" + profilePath.string() + "' " : "") +
                            args + " " + tail + " 2>err.txt; echo $? >rc.txt; } | cat >out.txt";
    std::system(cmd.c_str());
    stderrText = text::ReadFileBytes(root / "err.txt");
    stdoutText = text::ReadFileBytes(root / "out.txt");
    return std::stoi(text::ReadFileBytes(root / "rc.txt"));
  }

  std::filesystem::path root;
  std::filesystem::path home = root / "home";
  std::filesystem::path plans = home / "Documents" / "Korvo Astronomy" / "Plans";
  std::filesystem::path profilePath = root / "ActiveProfile.xml";
  core::testing::ScriptedPrompter prompter;
  std::string stderrText, stdoutText;
};

}  // namespace korvo::files::testing
