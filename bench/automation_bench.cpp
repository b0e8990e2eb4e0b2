// AddObject at bus speed: one client (the sd-bus late-bound client every peer uses) adds targets
// one after the other, each waiting for its answer, to the real planner started by activation on
// a private bus, its main window shown off screen. Goal: at least 2,000 adds a second with 1,000
// and with 10,000 targets already in the plan. Counters: planner_cpu_us_per_add is the planner
// process's user and system time per timed add (from /proc), rows_at_end the plan's size after.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "platform/automation/bus_object.h"
#include "platform/os/testing/private_bus.h"

namespace {

namespace fs = std::filesystem;

// Ten years ahead, so no start is in the past; targets twenty minutes apart in start order.
constexpr double kFirstStartJd = 2461041.5 + 3650;
constexpr double kSpacingDays = 20.0 / 1440;

/// The planner process's CPU time so far, seconds (utime + stime of /proc/PID/stat).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt: fields 3 to 13
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Rig {
 public:
  Rig() {
    char pattern[] = "/tmp/korvo-automation-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    korvo::os::testing::PrivateBus::Options options;
    options.ServiceFiles = {KORVO_SERVICE_FILE};
    options.Home = dir_ / "home";
    bus_ = std::make_unique<korvo::os::testing::PrivateBus>(dir_ / "bus", options);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
    planner_ = std::make_unique<korvo::BusObject>("Orrelin.Planner", 60000);
    planner_->Bind(60000);
    pid_ = bus_->OwnerPid("Orrelin.Planner");
  }
  ~Rig() {
    planner_.reset();
    bus_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  pid_t Pid() const { return pid_; }

  void Add() {
    char name[32];
    std::snprintf(name, sizeof name, "T%05d", added_);
    const double start = kFirstStartJd + added_ * kSpacingDays;
    planner_->Call("AddObject", {std::string(name), 5.5, -5.4, start, 0.0, 0.0},
                   korvo::BusObject::CallOptions{.Signature = "sddddd", .Reply = ""});
    ++added_;
  }
  std::int64_t Count() { return std::get<std::int64_t>(planner_->Get("TargetCount")); }

 private:
  fs::path dir_;
  std::unique_ptr<korvo::os::testing::PrivateBus> bus_;
  std::unique_ptr<korvo::BusObject> planner_;
  pid_t pid_ = -1;
  int added_ = 0;
};

void BM_AddObject(benchmark::State& state) {
  Rig rig;
  if (rig.Pid() <= 0) {
    state.SkipWithError("the planner did not start on the private bus");
    return;
  }
  const auto rows = state.range(0);
  for (std::int64_t i = 0; i < rows; ++i) rig.Add();
  if (rig.Count() != rows) {
    state.SkipWithError("the planner refused a target while filling the plan");
    return;
  }
  const double cpuBefore = CpuSeconds(rig.Pid());
  for (auto _ : state) rig.Add();
  const double cpu = CpuSeconds(rig.Pid()) - cpuBefore;
  const std::int64_t count = rig.Count();
  if (count != rows + static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("the planner refused a target");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["planner_cpu_us_per_add"] = cpu * 1e6 / static_cast<double>(state.iterations());
  state.counters["rows_at_end"] = static_cast<double>(count);
}
BENCHMARK(BM_AddObject)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
