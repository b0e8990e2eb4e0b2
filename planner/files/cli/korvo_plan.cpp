// korvo-plan: writes an observing plan (and its auto-flat plan), or the plan as an RTML
// document, from a JSON plan description. The whole run is RunKorvoPlan.

#include <iostream>
#include <string>
#include <vector>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/plan_writer.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvo::files::cli::RunKorvoPlan(args, {std::cin, std::cout, std::cerr},
                                         korvo::files::DefaultWriterContext());
}
