// The sky checks at the sizes a planner meets: a night's plan of 200 entries checked at one-minute
// steps, and every position of the shipped deep-sky catalog over a night at ten-minute steps.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/sky/altitude_grid.h"
#include "planner/sky/check.h"
#include "planner/sky/night_chart.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace {

using namespace korvo;

constexpr double kDusk = 2461043.25;  // 2026-01-03 18:00 UTC
constexpr double kAfterPreviousDays = 10.0 / 86400.0;

/// A plan of `n` coordinate targets one after another from dusk, each `exposureSec` in one image
/// set, at a site at 40 N on the Greenwich meridian.
struct AfterPreviousPlan {
  profile::ObservatorySettings settings;
  core::testing::FixedClock clock{core::Win32Time::JDToDate(kDusk - 1)};
  core::testing::FixedTimeZone zone;
  core::Win32Time time{clock, zone, settings};
  core::testing::ScriptedPrompter prompter;
  core::Plan plan{settings, time, prompter, [] { return 0.0; }};
  double hours = 0;

  AfterPreviousPlan(benchmark::State& state, int n, double exposureSec) {
    settings.DisableTiming = false;
    settings.ObsLatitude = 40;
    settings.ObsLongitude = 0;
    time.RefreshTimeZone();
    double start = kDusk;
    for (int i = 0; i < n; ++i) {
      auto obs = std::make_unique<core::Observation>(settings);
      obs->ObsType = core::kObsCoordinates;
      obs->name = "Field " + std::to_string(i + 1);
      obs->RA = std::fmod(i * 0.37, 24.0);
      obs->Dec = std::fmod(i * 7.1, 120.0) - 40.0;
      obs->StartJD = start;
      obs->AddFilterSet("", exposureSec, 1, 1);
      if (!plan.AddObservation(std::move(obs), false)) state.SkipWithError("refused");
      const int last = plan.Count() - 1;
      start = plan.At(last).StartJD + plan.TotalTimeSpan(last) / 24 + kAfterPreviousDays;
    }
    hours = (start - kDusk) * 24;
  }
};

void CheckNight(benchmark::State& state, int n, double exposureSec) {
  AfterPreviousPlan p(state, n, exposureSec);
  std::size_t warnings = 0;
  for (auto _ : state) {
    const sky::SkyCheck check = sky::CheckPlan(p.plan, p.settings, std::nullopt, {});
    warnings = check.warnings.size();
    benchmark::DoNotOptimize(warnings);
  }
  state.counters["plan_hours"] = p.hours;
  state.counters["warnings"] = static_cast<double>(warnings);
}

/// 200 entries of about three minutes: a survey night.
void CheckPlan200Night(benchmark::State& state) { CheckNight(state, 200, 60); }
/// 200 entries of about ten minutes: a plan of more than a day, every minute still sampled.
void CheckPlan200Long(benchmark::State& state) { CheckNight(state, 200, 540); }

BENCHMARK(CheckPlan200Night)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckPlan200Long)->Unit(benchmark::kMillisecond);

/// The night chart (computed and written as SVG) of an "after previous" plan of `n` targets of
/// about five minutes each: 2,000 of them span seven days. Goal for 2,000: under 150 ms and
/// under 5 MB of SVG; the cost grows with the targets and their own slots, not with the chart.
void NightChartOf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  AfterPreviousPlan p(state, n, 270);
  const sky::SkyCheck check = sky::CheckPlan(p.plan, p.settings, std::nullopt, {});
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::optional<sky::NightChart> chart = sky::BuildNightChart(p.plan, check, kDusk - 1);
    const std::string svg = sky::NightChartSvg(*chart);
    bytes = svg.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["plan_hours"] = p.hours;
  state.counters["svg_mb"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(NightChartOf)->Arg(200)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

std::vector<sky::Equatorial> CatalogPositions() {
  std::unique_ptr<gallet::Catalog> catalog(gallet_open_catalog(GALLET_SHIPPED_DATA));
  std::vector<sky::Equatorial> out;
  if (!catalog) return out;
  for (const std::string& name : catalog->Search("^")) {
    if (catalog->SelectObject(name)) {
      out.push_back({catalog->RightAscension(), catalog->Declination()});
    }
  }
  return out;
}

/// Every catalog position from sunset to sunrise of a winter night (13 hours), ten minutes
/// apart; a new Sky each time, so the ephemeris and refraction set-up are counted.
void CatalogOverANight(benchmark::State& state) {
  static const std::vector<sky::Equatorial> positions = CatalogPositions();
  if (positions.size() < 27000) state.SkipWithError("the shipped catalog did not load");
  const int steps = 13 * 6 + 1;
  for (auto _ : state) {
    sky::Sky sky({40, 0, 0});
    const sky::AltitudeTable table =
        sky::AltitudesOverTime(sky, positions, kDusk - 1.0 / 24, 10.0 / 1440, steps);
    benchmark::DoNotOptimize(table.altDeg.data());
  }
  state.counters["positions"] = static_cast<double>(positions.size());
  state.counters["steps"] = steps;
}

BENCHMARK(CatalogOverANight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
