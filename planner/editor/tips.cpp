#include "planner/editor/tips.h"

#include <exception>
#include <sstream>

#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::editor {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

bool ReadTipState(const std::filesystem::path& file, TipState& state) {
  std::string bytes;
  try {
    bytes = text::ReadFileBytes(file);
  } catch (const std::exception&) {
    return false;
  }
  const std::vector<std::string> lines = Lines(bytes);
  if (lines.size() < 3) return false;
  const auto current = text::ParseDouble(lines[0]);
  const auto allSeen = text::ParseBool(text::TrimBlanks(lines[1]));
  const auto show = text::ParseBool(text::TrimBlanks(lines[2]));
  if (!current || !allSeen || !show) return false;
  if (*current < 0 || *current > kMaxTipNumber || *current != static_cast<int>(*current)) {
    return false;
  }
  state = {static_cast<int>(*current), *allSeen, *show};
  return true;
}

void WriteTipState(const std::filesystem::path& file, const TipState& state) {
  const std::string bytes = std::to_string(state.Current) + "\r\n" + TrueFalse(state.AllSeen) +
                            "\r\n" + TrueFalse(state.ShowAtStartup) + "\r\n";
  text::AtomicWriteFile(file, bytes);
}

bool LoadTips(const std::filesystem::path& file, std::vector<std::string>& tips) {
  std::string content;
  try {
    content = text::ReadTextFile(file);
  } catch (const std::exception&) {
    return false;
  }
  for (const std::string& line : Lines(content)) {
    const std::string_view trimmed = text::TrimBlanks(line);
    if (!trimmed.empty()) tips.emplace_back(trimmed);
  }
  return true;
}

Tip SplitTip(const std::string& line) {
  const std::size_t bar = line.find('|');
  if (bar == std::string::npos) return {line, {}};
  const std::size_t next = line.find('|', bar + 1);
  return {line.substr(0, bar),
          line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1)};
}

TipCycle::TipCycle(std::filesystem::path stateFile, std::filesystem::path tipsFile)
    : stateFile_(std::move(stateFile)), tipsFile_(std::move(tipsFile)) {}

void TipCycle::Load() {
  if (!ReadTipState(stateFile_, state_)) {
    state_ = TipState{};
    Save();
  }
  tips_.clear();
  if (LoadTips(tipsFile_, tips_)) Next();
}

void TipCycle::Next() {
  ++state_.Current;
  if (state_.Current > static_cast<int>(tips_.size())) {
    state_.Current = 1;
    state_.AllSeen = true;
  }
  Save();
}

bool TipCycle::SetShowAtStartup(bool ticked) {
  const bool shown = state_.AllSeen ? ticked : true;
  state_.ShowAtStartup = shown;
  Save();
  return shown;
}

Tip TipCycle::CurrentTip() const {
  if (tips_.empty() || state_.Current < 1 || state_.Current > static_cast<int>(tips_.size())) {
    return {};
  }
  return SplitTip(tips_[static_cast<std::size_t>(state_.Current - 1)]);
}

void TipCycle::Save() {
  try {
    WriteTipState(stateFile_, state_);
    writeError_.clear();
  } catch (const std::exception& e) {
    writeError_ = e.what();
  }
}

}  // namespace korvo::editor
