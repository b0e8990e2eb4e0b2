#pragma once
// Test fake: records every message and question, answers questions from a script.

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "planner/time/prompter.h"

namespace korvo::core::testing {

class ScriptedPrompter : public Prompter {
 public:
  struct Said {
    std::string text;
    MsgIcon icon;
    bool question;
  };

  /// Queue answers for the next questions, in order.
  void Answer(bool yes) { answers_.push_back(yes); }

  void Message(std::string_view text, MsgIcon icon) override {
    said.push_back({std::string(text), icon, false});
  }
  bool AskYesNo(std::string_view text) override {
    said.push_back({std::string(text), MsgIcon::Question, true});
    if (answers_.empty()) throw std::logic_error("unexpected question: " + std::string(text));
    bool yes = answers_.front();
    answers_.pop_front();
    return yes;
  }

  /// The texts said so far, messages and questions alike.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& s : said) out.push_back(s.text);
    return out;
  }

  std::vector<Said> said;

 private:
  std::deque<bool> answers_;
};

}  // namespace korvo::core::testing
