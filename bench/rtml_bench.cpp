// Writing RTML: 500 requests with one target and three pictures each, pretty-printed and read
// back under the built-in schema, as the planner's export does. The target is at most twice the
// time `xmllint --noout --schema rtml/schema/rtml.xsd` takes on the same text; run
// `rtml_bench --sample=doc.rtml` to get that text.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "rtml/rtml.h"

namespace {

using namespace korvo::rtml;

constexpr int kRequests = 500;

void Build(RTML& rtml) {
  rtml.SetVersion("2.3");
  auto contact = std::make_shared<Contact>();
  contact->User.Set("observer");
  contact->Email.Set("observer@example.org");
  rtml.Contact.Set(contact);
  const char* filters[] = {"R", "G", "B"};
  for (int i = 0; i < kRequests; ++i) {
    const std::string name = "Target " + std::to_string(i + 1);
    auto request = std::make_shared<Request>();
    request->ID.Set(name);
    request->UserName.Set("observer");
    request->Project.Set("Survey");
    request->Description.Set("Created by Korvo Planner V1.0.0");
    auto schedule = std::make_shared<Schedule>();
    schedule->Horizon.Set(30);
    schedule->SkyCondition.Set(rtmlSkyGood);
    auto moon = std::make_shared<Moon>();
    moon->Distance.Set(15);
    moon->Width.Set(6);
    schedule->Moon.Set(moon);
    request->Schedule.Set(schedule);
    auto target = std::make_shared<Target>();
    target->Name.Set(name);
    target->count.Set(1);
    target->interval.Set(0);
    target->tolerance.Set(0);
    auto coordinates = std::make_shared<Coordinates>();
    coordinates->RightAscension.Set(i * 0.7);
    coordinates->Declination.Set(-80 + i * 0.3);
    target->Coordinates.Set(coordinates);
    for (const char* filter : filters) {
      auto picture = std::make_shared<Picture>();
      picture->Name.Set(std::string(filter) + " filter");
      picture->Filter.Set(filter);
      picture->count.Set(5);
      picture->Binning.Set(2);
      picture->ExposureTime.Set(120);
      picture->Dither.Set(999);
      target->Pictures.Add(picture);
    }
    request->Targets.Add(target);
    rtml.Requests.Add(request);
  }
}

void BM_WriteFormattedChecked(benchmark::State& state) {
  RTML rtml;
  Build(rtml);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = rtml.XML("", true);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteFormattedChecked)->Unit(benchmark::kMillisecond);

void BM_ReadChecked(benchmark::State& state) {
  RTML source;
  Build(source);
  const std::string text = source.XML("", true);
  for (auto _ : state) {
    RTML rtml;
    rtml.AttachXMLText(text, "");
    benchmark::DoNotOptimize(rtml.Requests.Count());
  }
}
BENCHMARK(BM_ReadChecked)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kSample = "--sample=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSample, std::strlen(kSample)) == 0) {
      RTML rtml;
      Build(rtml);
      std::ofstream out(argv[i] + std::strlen(kSample), std::ios::binary);
      out << rtml.XML("", true);
      return out ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
