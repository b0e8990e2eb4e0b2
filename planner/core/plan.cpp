#include "planner/core/plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "planner/core/timing.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"

namespace korvo::core {

namespace {

constexpr const char* kNoSlewFirst = "A \"no slew\" target must be the first in a plan.";
/// Ten minutes in days: a start closer than this to now gets the "Hurry!" note.
constexpr double kHurryDays = 0.006944444;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kHoursPerDay = 24.0;

std::string StartsBeforeEndOf(const std::string& newName, const std::string& otherName) {
  return "New target " + newName + " starts before the end of " + otherName + ".";
}

std::string OverlapQuestion(const std::string& name, const std::string& nextName,
                            double overlapDays) {
  return name + " overlaps the start of the next target " + nextName + " by " +
         FormatHms(overlapDays) + "\r\nDo you want subsequent targets pushed out in time?";
}

}  // namespace

std::string PlanSortKey(double startJd) {
  // ~2.46e17: beyond the exact integers of a double, so print the rounded double's own digits.
  std::array<char, 400> buf{};
  const double key = std::nearbyint(startJd * 1e11);
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), key, std::chars_format::fixed, 0);
  if (ec != std::errc()) return {};
  return std::string(buf.data(), end);
}

Plan::Plan(const profile::ObservatorySettings& settings, const Win32Time& time, Prompter& prompter,
           RotatorAngleQuestion askRotatorAngle)
    : settings_(settings),
      time_(time),
      prompter_(prompter),
      askRotatorAngle_(std::move(askRotatorAngle)) {}

Plan::~Plan() = default;

Observation& Plan::At(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Index out of bounds");
  // The caller may change the entry: its span, and the slew of the row after it, with it.
  ForgetEnds(index);
  return *rows_[static_cast<std::size_t>(index)];
}

const Observation& Plan::At(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("Index out of bounds");
  return *rows_[static_cast<std::size_t>(index)];
}

int Plan::RowOf(const Observation& obs) const noexcept {
  for (int i = 0; i < Count(); ++i) {
    if (rows_[static_cast<std::size_t>(i)].get() == &obs) return i;
  }
  return -1;
}

std::string Plan::SortKey(int index) const { return PlanSortKey(At(index).StartJD); }

std::string Plan::StartText(int index) const {
  return FormatHms(time_.JDToLocal(At(index).StartJD));
}

std::string Plan::FinishText(int index) const {
  return FormatHms(time_.JDToLocal(At(index).StartJD + TotalTimeSpan(index) / kHoursPerDay));
}

bool Plan::AddObservation(std::unique_ptr<Observation> obs, bool ViaAutomation) {
  if (!obs) throw std::invalid_argument("AddObservation: no entry");
  // Outside callers (the automation interface) pass raw doubles: a NaN or infinite start or
  // position would defeat both the order of the rows and every overlap comparison.
  if (!std::isfinite(obs->StartJD) || !std::isfinite(obs->RA) || !std::isfinite(obs->Dec)) {
    throw std::invalid_argument("The target's start time or position is not a finite number");
  }
  if (listener_) listener_->BringToFront();
  if (!CheckNewEntry(*obs)) return false;

  if (obs->IsCalType() || !settings_.HasRotator) {
    obs->PA = 0;
  } else if (obs->PA == kNoAngle) {
    // Nobody to ask (a tool without a dialog): no angle means the rotator's zero.
    obs->PA = askRotatorAngle_ ? askRotatorAngle_() : 0;
  }
  obs->name = std::string(text::TrimBlanks(obs->name));

  // After any rows with the same start, so equal starts keep their arrival order.
  const double start = obs->StartJD;
  const int row = RowsStartingBy(start);
  rows_.insert(rows_.begin() + row, std::move(obs));
  ForgetEnds(row);  // the new row, and the row after it that now slews from it

  selected_ = row;
  if (listener_) {
    listener_->RowsChanged();
    listener_->SelectionChanged(row);
    // The editor's click handler runs before the flags are settled: it may ask about pending
    // edits, and it may mark a fresh default set as pending, which the add then clears.
    if (ViaAutomation) listener_->ShowInEditor(row);
  }
  PendingEdits = false;
  PlanChanged = true;
  lastUpdateTarget_ = row;
  if (listener_) listener_->BringToFront();
  return true;
}

double Plan::TotalTimeSpan(int Index) const {
  const Observation& entry = At(Index);
  const Observation* previous =
      Index > 0 ? rows_[static_cast<std::size_t>(Index - 1)].get() : nullptr;
  return EntrySpanHrs(settings_, entry, previous);
}

bool Plan::CheckObsTimes(const Observation& CurObs) {
  // An edit changed an entry in place, maybe through a pointer kept from before.
  ForgetEnds(0);
  return CheckTimes(CurObs);
}

void Plan::RefuseNoSlew() {
  lastRefusal_ = kNoSlewFirst;
  prompter_.Message(kNoSlewFirst, MsgIcon::Exclamation);
}

void Plan::NoteHowSoon(const Observation& CurObs) {
  const double now = time_.NowJD();
  if (now > CurObs.StartJD) {
    prompter_.Message("New target " + CurObs.name + " starts in the past.", MsgIcon::Information);
  } else if (now + kHurryDays > CurObs.StartJD) {
    const auto minutes =
        static_cast<long long>(std::nearbyint((CurObs.StartJD - now) * kMinutesPerDay));
    prompter_.Message(
        "New target " + CurObs.name + " starts in " + std::to_string(minutes) + " minutes. Hurry!",
        MsgIcon::Information);
  }
}

bool Plan::CheckTimes(const Observation& CurObs) {
  const bool timing = !settings_.DisableTiming;
  std::optional<double> pushEnd;  // end of CurObs when the walk met its own row

  for (int i = 0; i < Count(); ++i) {
    const Observation& e = *rows_[static_cast<std::size_t>(i)];
    // An edited entry meets its own row: same name, same start.
    const bool same = e.name == CurObs.name && e.StartJD == CurObs.StartJD;

    // A current-position target cannot follow a slew: it must start first, timing or not.
    if (CurObs.ObsType == kObsCurrentPosition && !same && CurObs.StartJD >= e.StartJD) {
      RefuseNoSlew();
      return false;
    }

    if (timing) {
      const double spanDays = TotalTimeSpan(i) / kHoursPerDay;
      if (same) {
        pushEnd = CurObs.StartJD + spanDays;
      } else {
        // The end is exclusive: starting exactly when another entry ends is fine.
        if (e.StartJD <= CurObs.StartJD && CurObs.StartJD < e.StartJD + spanDays) {
          lastRefusal_ = StartsBeforeEndOf(CurObs.name, e.name);
          prompter_.Message(lastRefusal_, MsgIcon::Exclamation);
          return false;
        }
        if (pushEnd && *pushEnd > e.StartJD) {
          const std::string question = OverlapQuestion(CurObs.name, e.name, *pushEnd - e.StartJD);
          if (!prompter_.AskYesNo(question)) {
            lastRefusal_ = question;
            return false;
          }
        }
      }
    }

    // The first later-starting row is examined, then the walk ends.
    if (e.StartJD > CurObs.StartJD) break;
  }

  if (timing) NoteHowSoon(CurObs);
  return true;
}

bool Plan::CheckNewEntry(const Observation& CurObs) {
  // A new entry is never "the same" as a row (a duplicate is checked against it like any other
  // entry), so the walk above reduces to two questions about the rows that start no later than
  // it: does the first row exist (no-slew), and which is the first still running at its start.
  if (Count() == 0) {
    if (!settings_.DisableTiming) NoteHowSoon(CurObs);
    return true;
  }
  if (CurObs.ObsType == kObsCurrentPosition && CurObs.StartJD >= rows_.front()->StartJD) {
    RefuseNoSlew();
    return false;
  }
  if (settings_.DisableTiming) return true;

  const double start = CurObs.StartJD;
  const int startedBefore = RowsStartingBy(start);
  if (startedBefore > 0) {
    UpdateEnds(startedBefore);
    // The latest end only grows along the rows: the first row whose latest end passes the
    // start is the first row still running at it.
    const auto first = latestEnd_.begin();
    const auto last = first + startedBefore;
    const auto running = std::upper_bound(first, last, start);
    if (running != last) {
      const Observation& e = *rows_[static_cast<std::size_t>(running - first)];
      lastRefusal_ = StartsBeforeEndOf(CurObs.name, e.name);
      prompter_.Message(lastRefusal_, MsgIcon::Exclamation);
      return false;
    }
  }
  NoteHowSoon(CurObs);
  return true;
}

int Plan::RowsStartingBy(double startJd) const {
  // Most adds come after the last row ("after previous"): no search, and no visit to the rows.
  if (rows_.empty() || startJd >= rows_.back()->StartJD) return Count();
  const auto later = std::upper_bound(rows_.begin(), rows_.end(), startJd,
                                      [](double s, const auto& row) { return s < row->StartJD; });
  return static_cast<int>(later - rows_.begin());
}

void Plan::UpdateEnds(int count) const {
  const SpanSettings now{settings_.AFAtPlanStart, settings_.AFBeforeTarget,
                         settings_.AFBetweenFilters, settings_.AutoFocusTime, settings_.SlewRate};
  if (!(now == endsSettings_)) {
    endsSettings_ = now;
    endsValid_ = 0;
  }
  if (endsValid_ >= count) return;
  latestEnd_.resize(rows_.size());
  for (int i = endsValid_; i < count; ++i) {
    const Observation& e = *rows_[static_cast<std::size_t>(i)];
    // The same expression as the walk's, so both compare the very same double.
    const double end = e.StartJD + TotalTimeSpan(i) / kHoursPerDay;
    // fmax drops a NaN end: the walk's comparisons with one are all false.
    const double before = i == 0 ? std::nan("") : latestEnd_[static_cast<std::size_t>(i - 1)];
    latestEnd_[static_cast<std::size_t>(i)] = std::fmax(before, end);
  }
  endsValid_ = count;
}

void Plan::ForgetEnds(int row) const noexcept {
  endsValid_ = std::min(endsValid_, std::max(row, 0));
}

void Plan::PushOutFollowing(int k) {
  const Observation& updated = At(k);
  const double end = updated.StartJD + TotalTimeSpan(k) / kHoursPerDay;
  if (k + 1 < Count()) {
    const double delta = end - rows_[static_cast<std::size_t>(k + 1)]->StartJD;
    if (delta > 0) {
      // One uniform shift: the gaps between later entries stay as they were.
      for (std::size_t i = static_cast<std::size_t>(k) + 1; i < rows_.size(); ++i) {
        rows_[i]->StartJD += delta;
      }
      ForgetEnds(k + 1);
      PlanChanged = true;
      if (listener_) listener_->RowsChanged();
    }
  }
  lastUpdateTarget_ = k;
}

PlanEnds Plan::Ends() const {
  PlanEnds ends;
  ends.Rows.reserve(rows_.size());
  for (int i = 0; i < Count(); ++i) {
    const Observation& e = *rows_[static_cast<std::size_t>(i)];
    ends.Rows.emplace_back(&e, e.StartJD + TotalTimeSpan(i) / kHoursPerDay);
  }
  return ends;
}

std::optional<Overrun> Plan::OverrunOf(int row) const {
  if (settings_.DisableTiming || row < 0 || row + 1 >= Count()) return std::nullopt;
  const Observation& next = *rows_[static_cast<std::size_t>(row) + 1];
  // The same comparison as the admission check: starting exactly at the end is fine.
  const double end = At(row).StartJD + TotalTimeSpan(row) / kHoursPerDay;
  if (!(end > next.StartJD)) return std::nullopt;
  return Overrun{next.name, end - next.StartJD};
}

void Plan::CheckRetimed(const PlanEnds& before) {
  if (settings_.DisableTiming) return;
  // Compared by address only: an entry of `before` may have been deleted since.
  auto rowOf = [this](const Observation* entry) {
    for (int i = 0; i < Count(); ++i) {
      if (rows_[static_cast<std::size_t>(i)].get() == entry) return i;
    }
    return -1;
  };
  const int mark = lastUpdateTarget_;
  for (const auto& [entry, endBefore] : before.Rows) {
    const int row = rowOf(entry);
    if (row < 0) continue;
    const Plan& plan = *this;
    const double end = plan.At(row).StartJD + TotalTimeSpan(row) / kHoursPerDay;
    if (end == endBefore) continue;
    const std::optional<Overrun> over = OverrunOf(row);
    if (!over) continue;
    if (prompter_.AskYesNo(OverlapQuestion(entry->name, over->Next, over->Days))) {
      PushOutFollowing(row);
    }
  }
  lastUpdateTarget_ = mark;
}

int Plan::RefreshRow(int index) {
  // The entry was changed in place: its span, its place and its neighbours' slews may differ.
  ForgetEnds(0);
  Observation& entry = At(index);
  const std::size_t i = static_cast<std::size_t>(index);
  const double start = entry.StartJD;
  const bool inOrder = (i == 0 || rows_[i - 1]->StartJD <= start) &&
                       (i + 1 == rows_.size() || start <= rows_[i + 1]->StartJD);
  int row = index;
  if (!inOrder) {
    // The selection and the last-update mark follow their entries, not their positions.
    auto entryAt = [this](int r) {
      return r >= 0 && r < Count() ? rows_[static_cast<std::size_t>(r)].get() : nullptr;
    };
    const Observation* selected = entryAt(selected_);
    const Observation* lastUpdated = entryAt(lastUpdateTarget_);
    std::unique_ptr<Observation> taken = std::move(rows_[i]);
    rows_.erase(rows_.begin() + index);
    auto pos = std::upper_bound(rows_.begin(), rows_.end(), start,
                                [](double s, const auto& r) { return s < r->StartJD; });
    row = static_cast<int>(pos - rows_.begin());
    rows_.insert(pos, std::move(taken));
    if (selected != nullptr) selected_ = RowOf(*selected);
    if (lastUpdated != nullptr) lastUpdateTarget_ = RowOf(*lastUpdated);
  }
  if (listener_) listener_->RowsChanged();
  return row;
}

void Plan::Remove(int index) {
  At(index);  // range check
  rows_.erase(rows_.begin() + index);
  ForgetEnds(index);
  // Positions after the removed row move up; a mark on the removed row itself goes.
  auto follow = [index](int& mark) {
    if (mark == index) {
      mark = -1;
    } else if (mark > index) {
      --mark;
    }
  };
  follow(selected_);
  follow(lastUpdateTarget_);
  PlanChanged = true;
  if (listener_) {
    listener_->RowsChanged();
    listener_->SelectionChanged(selected_);
  }
}

void Plan::Rename(int index, const std::string& newName) {
  At(index).name = std::string(text::TrimBlanks(newName));
  PlanChanged = true;
  if (listener_) listener_->RowsChanged();
}

void Plan::Clear() {
  rows_.clear();
  ForgetEnds(0);
  selected_ = -1;
  // A mark on a row that is gone would send a reader to a position that no longer exists.
  lastUpdateTarget_ = -1;
  PendingEdits = false;
  PlanChanged = false;
  if (listener_) {
    listener_->RowsChanged();
    listener_->SelectionChanged(-1);
  }
}

void Plan::Select(int row) {
  if (row < -1 || row >= Count()) throw std::out_of_range("Index out of bounds");
  selected_ = row;
  if (listener_) listener_->SelectionChanged(row);
}

int Plan::LastUpdateTarget() { return std::exchange(lastUpdateTarget_, -1); }

bool Plan::RemoteObs() const {
  return !settings_.ObsDomain.empty() && !settings_.ObsUsername.empty() &&
         !settings_.ObsPassword.empty();
}

}  // namespace korvo::core
