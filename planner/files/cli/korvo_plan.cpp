// korvo-plan: writes an observing plan (and its auto-flat plan), or the plan as an RTML
// document, from a JSON plan description. The whole run is RunKorvoPlan.

#include <iostream>
#include <string>
#include <vector>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/plan_writer.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "korvo-plan (Korvo Planner) " KORVO_VERSION_TEXT "\n";
    return 0;
  }
  return korvo::files::cli::RunKorvoPlan(args, {std::cin, std::cout, std::cerr},
                                         korvo::files::DefaultWriterContext());
}
