#pragma once
// The Prompter of the command-line programs: messages go to a stream (standard error) as plain
// text lines; questions are printed too and get a fixed answer, No unless told otherwise.

#include <iosfwd>

#include "planner/time/prompter.h"

namespace korvo::core {

class ConsolePrompter final : public Prompter {
 public:
  /// Writes to standard error; every question is answered `answer`.
  explicit ConsolePrompter(bool answer = false);
  ConsolePrompter(std::ostream& out, bool answer);

  void Message(std::string_view text, MsgIcon icon) override;
  bool AskYesNo(std::string_view text) override;

 private:
  std::ostream& out_;
  bool answer_;
};

}  // namespace korvo::core
