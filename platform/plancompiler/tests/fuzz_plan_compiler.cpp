// libFuzzer target: any bytes through the plan compiler. It must not crash, hang or grow
// without bound, and every target it yields must hold values the import takes as they are.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/plancompiler/plan_compiler.h"

namespace {

std::size_t Chars(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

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
    if (t.RA < 0 || t.RA > 24 || t.Dec < -90 || t.Dec > 90) std::abort();
    // A name or folder is text of at most 1,000 characters (a plan never holds NUL).
    if (Chars(t.name) > 1000 || Chars(t.Directory) > 1000) std::abort();
    if (t.name.find('\0') != std::string::npos) std::abort();
    // Every number is finite and fits the entry's 16-bit fields. Light frames are never
    // negative in count or exposure; dark and bias frames, and every binning, are taken as the
    // calibration dialog and the planner's fields give them.
    const bool light =
        t.Type != korvo::plancompiler::P_DARK && t.Type != korvo::plancompiler::P_BIAS;
    for (const auto& s : t.ImageSets) {
      if (s.Count < -32768 || s.Count > 32767 || s.Binning < -32768 || s.Binning > 32767)
        std::abort();
      if (!std::isfinite(s.Interval)) std::abort();
      if (light && (s.Count < 0 || s.Interval < 0)) std::abort();
    }
    if (t.Repeat < 1 || t.WaitAuto.size() != t.WaitLocal.size()) std::abort();
  }
  // Text that is not a plan (NUL bytes, UTF-16 or UTF-32) yields nothing.
  if (std::string_view(reinterpret_cast<const char*>(data), size).find('\0') !=
          std::string_view::npos &&
      !plan.Targets.empty())
    std::abort();
  return 0;
}
