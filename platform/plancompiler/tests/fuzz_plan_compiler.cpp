// libFuzzer target: any bytes through the plan compiler. It must not crash, hang or grow
// without bound, and every target it yields must hold values an entry can take.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/plancompiler/plan_compiler.h"

namespace {

class Quiet final : public korvo::plancompiler::Console {
 public:
  void PrintLine(std::string_view) override {}
};

class Winter final : public korvo::plancompiler::TimeSource {
 public:
  double NowUtc() const override { return 46362.25; }  // 2026-12-06 06:00 UTC
  double PcUtcOffsetHours() const override { return 7; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quiet console;
  Winter time;
  korvo::plancompiler::Plan plan;
  plan.Init(console, time);
  plan.ReadText(std::string_view(reinterpret_cast<const char*>(data), size));
  plan.Term();
  for (const korvo::plancompiler::Target& t : plan.Targets) {
    if (t.ImageSets.empty() || t.ImageSets.size() > korvo::plancompiler::kMaxImageSets)
      std::abort();
    if (!std::isfinite(t.RA) || !std::isfinite(t.Dec) || !std::isfinite(t.PA)) std::abort();
    for (const auto& s : t.ImageSets) {
      if (s.Count < 1 || s.Binning < 1 || !(s.Interval >= 0)) std::abort();
    }
    if (t.WaitAuto.size() != t.WaitLocal.size()) std::abort();
  }
  return 0;
}
