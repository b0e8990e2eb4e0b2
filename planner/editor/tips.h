#pragma once
// Tip of the day without a window: the tips file (one tip a line, "text|help topic"), the state
// file (last tip shown, all seen, show at start-up) and the cycle from one tip to the next.

#include <filesystem>
#include <string>
#include <vector>

namespace korvo::editor {

struct TipState {
  int Current = 0;  ///< 1-based number of the tip last shown; 0 before the first
  bool AllSeen = false;
  bool ShowAtStartup = true;
};

/// The largest tip number a state file may hold; anything beyond is a damaged file.
inline constexpr int kMaxTipNumber = 100000;

/// Reads the three lines of the state file. A file that is missing, does not read as a whole
/// number and two booleans, or holds a tip number that is negative or above kMaxTipNumber,
/// counts as missing: false then.
bool ReadTipState(const std::filesystem::path& file, TipState& state);
/// Writes the three lines ("1", "False", "True"), CR LF. Throws text::FileError.
void WriteTipState(const std::filesystem::path& file, const TipState& state);

/// The tips of the file: lines trimmed, empty ones skipped. False when the file cannot be read.
bool LoadTips(const std::filesystem::path& file, std::vector<std::string>& tips);

/// One tip split at "|": the text and the help topic (empty when there is none).
struct Tip {
  std::string Text;
  std::string Topic;
};
Tip SplitTip(const std::string& line);

/// The tip window's state cycle. Every change is written to the state file at once.
class TipCycle {
 public:
  TipCycle(std::filesystem::path stateFile, std::filesystem::path tipsFile);

  /// Loading: reads (or creates) the state, reads the tips and shows the next one.
  void Load();
  /// NextTip: the following tip, wrapping to the first (then every tip has been seen).
  void Next();
  /// The check box "Show Tips at Startup" was clicked; returns the value it must show (forced
  /// on while not every tip has been seen).
  bool SetShowAtStartup(bool ticked);

  const TipState& State() const noexcept { return state_; }
  std::size_t TipCount() const noexcept { return tips_.size(); }
  /// The tip on show; empty when there are no tips.
  Tip CurrentTip() const;
  /// A state file that could not be written (the message), or "".
  const std::string& WriteError() const noexcept { return writeError_; }

 private:
  void Save();
  std::filesystem::path stateFile_, tipsFile_;
  TipState state_;
  std::vector<std::string> tips_;
  std::string writeError_;
};

}  // namespace korvo::editor
