#include "planner/time/console_prompter.h"

#include <iostream>
#include <ostream>
#include <string>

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

// Message texts may carry the CR LF line ends of message boxes; a terminal wants LF. The whole
// text is built first and written in one call: a server's reply can be a megabyte.
std::string Lines(std::string_view prefix, std::string_view text, std::string_view after = "") {
  std::string out;
  out.reserve(prefix.size() + text.size() + 1 + after.size());
  out += prefix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  out += '\n';
  out += after;
  return out;
}

}  // namespace

ConsolePrompter::ConsolePrompter(bool answer) : out_(std::cerr), answer_(answer) {}

ConsolePrompter::ConsolePrompter(std::ostream& out, bool answer) : out_(out), answer_(answer) {}

void ConsolePrompter::Message(std::string_view text, MsgIcon icon) {
  const std::string lines = Lines(Prefix(icon), text);
  out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  out_.flush();
}

bool ConsolePrompter::AskYesNo(std::string_view text) {
  const std::string lines = Lines("", text, answer_ ? "Answered: Yes\n" : "Answered: No\n");
  out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  out_.flush();
  return answer_;
}

}  // namespace korvo::core
