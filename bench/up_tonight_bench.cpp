// "Up tonight" over the whole shipped catalog as the deep-sky search runs it: the catalog's
// search for every name, each name's position, tonight's darkness and every position's hours
// above 10 degrees at ten-minute steps (goal under 200 ms). The night chart of a six-target
// plan, computed and written as SVG, beside it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/sky/night_chart.h"
#include "planner/sky/up_tonight_search.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace {

using namespace korvo;

constexpr double kAfternoon = 2461043.125;  // 2026-01-03 15:00 UTC

/// Every catalog name ("^"), kept when above 10 degrees for 2 hours of tonight's darkness at
/// 40 N; the list's limit of 500 applies after the filter.
void SearchWholeCatalogUpTonight(benchmark::State& state) {
  std::unique_ptr<gallet::Catalog> catalog(gallet_open_catalog(GALLET_SHIPPED_DATA));
  if (!catalog || catalog->RecordCount() < 27000) {
    state.SkipWithError("the shipped catalog did not load");
    return;
  }
  std::size_t kept = 0;
  for (auto _ : state) {
    const sky::UpTonightOutcome out =
        sky::SearchUpTonight(*catalog, "^", {40, 0, 0}, {kAfternoon, 10, 2});
    kept = out.Matches.size();
    benchmark::DoNotOptimize(out.Matches.data());
  }
  state.counters["records"] = static_cast<double>(catalog->RecordCount());
  state.counters["shown"] = static_cast<double>(kept);
}

BENCHMARK(SearchWholeCatalogUpTonight)->Unit(benchmark::kMillisecond);

/// The night chart of six targets over a winter night: the sky check, the curves at five-minute
/// steps and the SVG text (the window's redraw after every change of the plan).
void NightChartOfSixTargets(benchmark::State& state) {
  profile::ObservatorySettings settings;
  settings.DisableTiming = false;
  settings.HasFilters = false;
  settings.ObsLatitude = 40;
  settings.ObsLongitude = 0;
  core::testing::FixedClock clock(core::Win32Time::JDToDate(kAfternoon));
  core::testing::FixedTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  core::testing::ScriptedPrompter prompter;
  core::Plan plan(settings, time, prompter, nullptr);
  const double ra[] = {0.71, 3.79, 5.59, 6.54, 9.93, 13.5};
  const double dec[] = {41.3, 24.1, -5.4, 4.9, 69.1, 47.2};
  for (int i = 0; i < 6; ++i) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = "T" + std::to_string(i);
    obs->ObsType = core::kObsCoordinates;
    obs->RA = ra[i];
    obs->Dec = dec[i];
    obs->StartJD = kAfternoon + (4.5 + 1.6 * i) / 24;
    obs->AddFilterSet("", 3600, 1, 1);
    plan.AddObservation(std::move(obs), false);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const sky::SkyCheck check = sky::CheckPlan(plan, settings, std::nullopt, {});
    const std::string svg = sky::NightChartSvg(*sky::BuildNightChart(plan, check, time.NowJD()));
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(NightChartOfSixTargets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
