#pragma once
// korvo-plan's whole run behind main(): the command line, the description, the plan and the
// save, with its streams and the writers' context passed in so a test can run it in process.

#include <iosfwd>
#include <string>
#include <vector>

#include "planner/files/plan_writer.h"

namespace korvo::files::cli {

struct ProgramStreams {
  std::istream& In;   ///< the description when INPUT is "-"
  std::ostream& Out;  ///< the files written, or the plan itself with -o -
  std::ostream& Err;  ///< messages, questions and their answers
};

/// Runs korvo-plan with `args` (the command line without the program name) and returns its
/// exit status: 0 written, 1 refused (nothing written), 2 a bad command line.
int RunKorvoPlan(const std::vector<std::string>& args, const ProgramStreams& io,
                 const WriterContext& context);

}  // namespace korvo::files::cli
