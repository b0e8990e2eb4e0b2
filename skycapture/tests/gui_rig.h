#pragma once
// What the window and bus tests share: one QApplication (off screen), spinning the event loop, a
// temporary folder, a private bus with the fake chart and planner, and scripted dialogs.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "skycapture/common/tool_dialogs.h"

namespace korvo::skycapture::testing {

void EnsureApplication();
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 10000);
void SpinFor(int ms);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Message boxes and questions, recorded; questions answer `answer`.
class ScriptedPrompter : public core::Prompter {
 public:
  void Message(std::string_view text, core::MsgIcon) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view text) override {
    questions.emplace_back(text);
    return answer;
  }
  std::vector<std::string> messages, questions;
  bool answer = true;
};

/// The pick list answers `pick`; the coordinate display records what it would show.
class ScriptedDialogs : public ToolDialogs {
 public:
  std::optional<int> Choose(const std::vector<std::string>& entries) override {
    shown = entries;
    return pick;
  }
  void ShowFovi(const FoviDisplay& texts) override { fovi = texts; }
  std::vector<std::string> shown;
  std::optional<int> pick = 0;
  std::optional<FoviDisplay> fovi;
};

/// "Now" pinned to a Julian date, the PC clock on UTC.
class PinnedTime {
 public:
  explicit PinnedTime(double nowJd);
  ~PinnedTime();
  const core::Win32Time& Time() const { return *time_; }

 private:
  class Clock;
  class Zone;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Zone> zone_;
  core::LocalTimeSettings settings_;
  std::unique_ptr<core::Win32Time> time_;
};

}  // namespace korvo::skycapture::testing
