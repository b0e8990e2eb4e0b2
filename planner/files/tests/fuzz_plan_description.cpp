// libFuzzer target: any bytes as a korvo-plan description. A description is either refused
// with DescriptionError or becomes a plan that renders; nothing else may escape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "planner/core/plan.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/flat_writer.h"
#include "planner/files/plan_writer.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"

namespace {

using namespace korvo;

class SilentPrompter final : public core::Prompter {
 public:
  void Message(std::string_view, core::MsgIcon) override {}
  bool AskYesNo(std::string_view) override { return false; }
};

class FixedClock final : public core::Clock {
 public:
  double PcNow() const override { return core::MakeDate(2026, 12, 6, 0, 0, 0); }
};

class UtcZone final : public core::TimeZoneSource {
 public:
  os::TimeZoneSnapshot Read() override { return {0, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  files::cli::PlanDescription description;
  try {
    description = files::cli::ParsePlanDescription(json);
  } catch (const files::cli::DescriptionError&) {
    return 0;
  }
  static SilentPrompter prompter;
  static profile::Config config(std::filesystem::temp_directory_path() / "korvo-fuzz-profile.xml",
                                prompter);
  profile::ObservatorySettings settings;
  settings.HasFilters = true;
  settings.Filter = {"L", "R", "G", "B"};
  settings.DisableTiming = false;
  FixedClock clock;
  UtcZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  try {
    files::cli::BuildPlan(description, plan, config);
  } catch (const files::cli::DescriptionError&) {
    return 0;
  }
  const files::WriterContext context{"fuzz", "1.0.0"};
  if (files::RenderPlan(plan, description.Comments, {}, context).Bytes.empty()) std::abort();
  files::RenderFlatPlan(plan, "night.txt", context);
  return 0;
}
