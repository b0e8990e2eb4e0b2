// Admission that scales: a survey night of n short targets, each with two image sets, added
// "after previous" (10 s after the previous entry ends) with timing on, then the whole plan
// rendered as text. The goal is 100,000 targets in under 1 s, growing close to linearly.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/plan_writer.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace {

using namespace korvo;

constexpr double kStartJd = 2461041.5;  // 2026-01-01 00:00 UTC
constexpr double kAfterPreviousDays = 10.0 / 86400.0;

void Admit(benchmark::State& state, bool write) {
  const int n = static_cast<int>(state.range(0));
  profile::ObservatorySettings settings;
  settings.DisableTiming = false;
  settings.HasFilters = true;
  settings.Filter = {"L", "R", "G", "B"};
  core::testing::FixedClock clock(core::Win32Time::JDToDate(kStartJd - 1));
  core::testing::FixedTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  const files::WriterContext context{"observer", "1.0.0"};

  for (auto _ : state) {
    core::testing::ScriptedPrompter prompter;
    core::Plan plan(settings, time, prompter, [] { return 0.0; });
    double start = kStartJd;
    for (int i = 0; i < n; ++i) {
      auto obs = std::make_unique<core::Observation>(settings);
      obs->ObsType = core::kObsCoordinates;
      obs->name = "Field " + std::to_string(i + 1);
      obs->RA = std::fmod(i * 0.37, 24.0);
      obs->Dec = std::fmod(i * 7.1, 120.0) - 40.0;
      obs->StartJD = start;
      obs->AddFilterSet("L", 5, 1, 2);
      obs->AddFilterSet("R", 5, 2, 1);
      if (!plan.AddObservation(std::move(obs), false)) state.SkipWithError("refused");
      const int last = plan.Count() - 1;
      start = plan.At(last).StartJD + plan.TotalTimeSpan(last) / 24 + kAfterPreviousDays;
    }
    if (write) {
      const files::RenderedPlan rendered = files::RenderPlan(plan, "", {}, context);
      benchmark::DoNotOptimize(rendered.Bytes.data());
    }
  }
  state.SetComplexityN(n);
}

void Add(benchmark::State& state) { Admit(state, false); }
void AddAndWrite(benchmark::State& state) { Admit(state, true); }

BENCHMARK(Add)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(AddAndWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
