#include "planner/time/console_prompter.h"

#include <iostream>
#include <ostream>

namespace korvo::core {

namespace {

// The icon's meaning as a line prefix, the way a message box shows it beside the text.
std::string_view Prefix(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Critical:
      return "Error: ";
    case MsgIcon::Exclamation:
      return "Warning: ";
    case MsgIcon::Information:
    case MsgIcon::Question:
    case MsgIcon::None:
      break;
  }
  return "";
}

// Message texts may carry the CR LF line ends of message boxes; a terminal wants LF.
void WriteLines(std::ostream& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out << text[i];
  }
  out << '\n';
}

}  // namespace

ConsolePrompter::ConsolePrompter(bool answer) : out_(std::cerr), answer_(answer) {}

ConsolePrompter::ConsolePrompter(std::ostream& out, bool answer) : out_(out), answer_(answer) {}

void ConsolePrompter::Message(std::string_view text, MsgIcon icon) {
  out_ << Prefix(icon);
  WriteLines(out_, text);
  out_.flush();
}

bool ConsolePrompter::AskYesNo(std::string_view text) {
  WriteLines(out_, text);
  out_ << "Answered: " << (answer_ ? "Yes" : "No") << '\n' << std::flush;
  return answer_;
}

}  // namespace korvo::core
