#pragma once
// korvo-plan --import: a Korvo plan file read back through the planner's own import, then
// saved as a plan again (-o) or written as a JSON plan description (--json).

#include <optional>
#include <string>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/plan_writer.h"

namespace korvo::core {
class Plan;
}

namespace korvo::files::cli {

struct ImportCommand {
  std::string Plan;                    ///< the plan file to import
  std::optional<std::string> Output;   ///< -o: the plan file to write
  std::optional<std::string> Json;     ///< --json: the description to write
  std::optional<std::string> Profile;  ///< --profile
  std::optional<std::string> Now;      ///< --now "YYYY-MM-DD HH:MM:SS", planner-local
  bool Yes = false;
};

/// Runs the import and the writes. The import report goes to standard error. Exit status 0, or
/// 1 when the plan did not compile, held something the planner cannot represent, or an entry
/// was refused (nothing is written then), 2 for a bad command line.
int RunImport(const ImportCommand& command, const ProgramStreams& io, const WriterContext& context);

/// The plan as a JSON plan description that korvo-plan reads back to the same plan: plan-level
/// values, and every entry with its start (planner-local, to the second). `nowLocal` is written
/// as "now". Throws std::invalid_argument for an entry a description cannot hold (a dome-open
/// or chill entry in the list, several image sets without filters).
std::string DescribePlan(const core::Plan& plan, double nowLocal);

}  // namespace korvo::files::cli
