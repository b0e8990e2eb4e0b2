// Start-up of the planner program as a returning user sees it: from starting the process to the
// main window shown (goal: under 300 ms), drawn off screen. The program is run with
// --startup-report, which prints "Window: shown" once the window is up and then ends. The
// counter peak_rss_MB is the most memory the process held on the way (goal: under 60 MB at
// idle; the idle figure is at most this peak).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

/// A home folder whose profile, plans folder and tip state already exist (tips turned off).
fs::path ReturningUserHome() {
  const fs::path home =
      fs::temp_directory_path() / ("korvo-bench-home-" + std::to_string(getpid()));
  return home;
}

struct Run {
  double shownSeconds = 0;
  long maxRssKb = 0;
  bool shown = false;
};

Run StartOnce(const fs::path& home) {
  std::vector<std::string> env = {
      "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "QT_QPA_PLATFORM=offscreen",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string()};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ORRELIN, option = "--startup-report";
  char* argv[] = {program.data(), option.data(), nullptr};

  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Run run;
  if (rc != 0) {
    close(out[0]);
    return run;
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
    if (!run.shown && text.find("Window: shown") != std::string::npos) {
      run.shown = true;
      run.shownSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.maxRssKb = usage.ru_maxrss;
  return run;
}

void BM_ColdStartToWindowShown(benchmark::State& state) {
  const fs::path home = ReturningUserHome();
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  // The first start creates the profile, the plans folder and the tip state.
  if (!StartOnce(home).shown) {
    state.SkipWithError("orrelin did not show its window");
    return;
  }
  // A returning user who has turned the tips off.
  const fs::path tipState = home / "config" / "Korvo Planner" / "TipState.txt";
  if (FILE* f = std::fopen(tipState.c_str(), "wb")) {
    std::fputs("3\r\nTrue\r\nFalse\r\n", f);
    std::fclose(f);
  }
  long peakKb = 0;
  for (auto _ : state) {
    const Run run = StartOnce(home);
    if (!run.shown) {
      state.SkipWithError("orrelin did not show its window");
      break;
    }
    state.SetIterationTime(run.shownSeconds);
    peakKb = std::max(peakKb, run.maxRssKb);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
  fs::remove_all(home);
}
BENCHMARK(BM_ColdStartToWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
