#pragma once
// Everything the domain says to or asks of a person goes through a Prompter. The program passes
// message boxes (title "Korvo Planner"); tools pass a console; tests pass a scripted fake.

#include <string_view>

namespace korvo::core {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };

class Prompter {
 public:
  virtual ~Prompter() = default;
  /// An OK-only message with the application title and the given icon, brought to the front.
  virtual void Message(std::string_view text, MsgIcon icon) = 0;
  /// A Yes/No question (question icon, brought to the front). True for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;
};

}  // namespace korvo::core
