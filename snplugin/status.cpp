/*
 * Builds the plug-in's status text from its copy of the plan at a given sky time, and turns a
 * wheel event's key state and delta into a clock step in days. StatusLine scans the targets once.
 * It keeps the running target with the most time left and the nearest later start, then formats
 * one of them through WholeMinutes. WheelStepDays stands apart from the plan.
 */
#include "snplugin/status.h"

#include <cstdio>

namespace korvo::lumisk {

namespace {

// "No later start": the smallest time to a start begins here.
constexpr double kNoStartDays = 10000;
constexpr double kMinutesPerDay = 1440;
constexpr double kMillisecondInMinutes = 1.0 / 60000;
// The host's step per wheel minute, in days.
constexpr double kDaysPerMinute = 0.00069444444;

// The two status formats put the name and the minutes in opposite order, so the arguments must
// follow the format's %s and %i. Longer text is cut at 511 bytes.
std::string Format(const char* format, const std::string& name, int minutes, bool nameFirst) {
  char text[512];
  if (nameFirst) {
    std::snprintf(text, sizeof text, format, name.c_str(), minutes);
  } else {
    std::snprintf(text, sizeof text, format, minutes, name.c_str());
  }
  return text;
}

}  // namespace

int WholeMinutes(double days) {
  return static_cast<int>(days * kMinutesPerDay + kMillisecondInMinutes);
}

Status StatusLine(const std::vector<Target>& targets, double skyJd) {
  double remaining = 0;
  const Target* current = nullptr;
  double until = kNoStartDays;
  const Target* next = nullptr;
  for (const Target& t : targets) {
    const double end = t.StartJd + t.DurationDays;
    // Where targets overlap, the one with the most time left wins. A target ending exactly at
    // skyJd leaves 0, which is not more than 0, so it is never picked.
    if (t.StartJd <= skyJd && skyJd <= end && end - skyJd > remaining) {
      remaining = end - skyJd;
      current = &t;
    }
    if (t.StartJd > skyJd && t.StartJd - skyJd < until) {
      until = t.StartJd - skyJd;
      next = &t;
    }
  }
  Status status;
  status.Imaging = remaining > 0;
  // This covers a plan whose targets are all over. An empty plan fails every branch and leaves
  // Text empty.
  if (!targets.empty() && until == kNoStartDays && remaining == 0) {
    status.Text = "Remainder of night is available";
  } else if (remaining > 0) {
    status.Text =
        Format("Imaging %s for %i more minutes", current->Name, WholeMinutes(remaining), true);
  } else if (until < kNoStartDays) {
    status.Text =
        Format("%i minutes until start imaging %s", next->Name, WholeMinutes(until), false);
  }
  return status;
}

std::optional<double> WheelStepDays(int keys, int delta) {
  int minutes = 0;
  switch (keys) {
    case 4:   // Shift
    case 16:  // middle button
      minutes = 5;
      break;
    case 8:  // Ctrl
      minutes = 30;
      break;
    case 12:  // Shift and Ctrl
    case 24:  // Ctrl and middle button
      minutes = 60;
      break;
    default:
      return std::nullopt;
  }
  // Example: Ctrl with delta -240 gives -2 × 30 = -60 minutes. Shift with delta 60 gives 0
  // notches, a zero step rather than nullopt.
  const int notches = delta / 120;  // toward zero
  return notches * minutes * kDaysPerMinute;
}

}  // namespace korvo::lumisk
