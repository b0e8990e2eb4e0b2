#include "skycapture/common/capture_logic.h"

#include <cmath>

#include "planner/time/datetime.h"
#include "platform/text/number.h"
#include "platform/text/sexagesimal.h"

namespace korvo::skycapture {

namespace {

/// PA 999: not given.
constexpr double kNoPa = 999;

std::string RoundedMinutes(double days) {
  return std::to_string(static_cast<long long>(std::nearbyint(days * 1440.0)));
}

bool ScopeConnected(SkyChart& chart) {
  if (!chart.HasTelescope()) return false;
  try {
    return chart.TelescopeState() == 1;
  } catch (const SkyChartError&) {
    return false;
  }
}

FeedbackView Free(SkyChart& chart, std::string text) {
  return {std::move(text), true, ScopeConnected(chart), std::nullopt};
}

}  // namespace

void PassLocation(SkyChart& chart, PlannerLink& planner) {
  planner.SetLocation(chart.Number(kPropLatitude), chart.Number(kPropLongitude),
                      chart.Text(kPropLocation));
}

bool EnsurePlanner(SkyChart& chart, PlannerLink& planner) {
  if (planner.Present()) return true;
  if (!planner.Create()) return false;
  try {
    PassLocation(chart, planner);
  } catch (const PlannerError&) {
    return false;
  }
  return true;
}

ClockSetUp SetUpChartClock(SkyChart& chart, PlannerLink& planner, const core::Win32Time& time) {
  ClockSetUp out;
  PassLocation(chart, planner);
  out.StrictTime = planner.StrictTime();
  if (out.StrictTime) {
    out.SavedClockFlag = chart.Number(kPropClockFlag) != 0;
    chart.SetNumber(kPropClockFlag, 0);
    chart.SetNumber(kPropChartJd, time.NowJD() + 30.0 / 1440.0);
    chart.Redraw();
  }
  return out;
}

void RestoreChartClock(SkyChart& chart, bool savedClockFlag, bool strictTime) {
  if (savedClockFlag && strictTime) chart.SetNumber(kPropClockFlag, 1);
}

std::optional<FeedbackView> FeedbackTick(SkyChart& chart, PlannerLink& planner,
                                         const core::Win32Time& time) {
  try {
    bool strict = false;
    if (planner.Present()) {
      try {
        PassLocation(chart, planner);
        strict = planner.StrictTime();
      } catch (const PlannerError&) {
        strict = false;  // the planner went away: nothing to show but the wheel
      }
    }
    if (!strict) {
      FeedbackView v = Free(chart, kTimingDisabled);
      if (planner.Present()) v.StrictTime = false;
      return v;
    }

    const double chartJd = chart.Number(kPropChartJd);  // read once per tick
    if (chartJd <= time.NowJD()) return FeedbackView{kTimeInPast, false, false, true};

    const int last = planner.LastChangedTarget();
    const int n = planner.TargetCount();
    if (n == 0) {
      FeedbackView v = Free(chart, "Use the mouse wheel to control time in " + chart.ProgramName() +
                                       ". See Korvo Planner Help!");
      v.StrictTime = true;
      return v;
    }
    for (int i = 0; i < n; ++i) {
      const double start = planner.StartJD(i);
      const double end = start + planner.ImagingTimeHrs(i) / 24.0;
      if (i == last) {
        // The chart goes to just after the target added or changed last.
        chart.SetNumber(kPropChartJd, end + kJumpPastEndDays);
        chart.Redraw();
      }
      std::optional<FeedbackView> v;
      if (start <= chartJd && chartJd <= end) {
        const std::string until = core::FormatHms(time.JDToLocal(end));
        v = FeedbackView{"Imaging " + planner.Name(i) + " until " + until + " (" +
                             RoundedMinutes(end - chartJd) + " more min.)",
                         false, false, std::nullopt};
      } else if (i < n - 1 && end < chartJd) {
        const double next = planner.StartJD(i + 1);
        if (chartJd < next)
          v = Free(chart, RoundedMinutes(next - chartJd) + " min. left till start of " +
                              planner.Name(i + 1));
      }
      if (!v && i == 0 && chartJd < start)
        v = Free(chart,
                 RoundedMinutes(start - chartJd) + " min. left till start of " + planner.Name(0));
      if (!v && i == n - 1 && chartJd > end) v = Free(chart, kNightFree);
      if (v) {
        v->StrictTime = true;
        return v;
      }
    }
    return std::nullopt;
  } catch (const SkyChartError& e) {
    // The chart program stopped: said on the line, and nothing is captured until it answers
    // again (the next tick that reads it gives the buttons back).
    return FeedbackView{e.what(), false, false, std::nullopt};
  } catch (const PlannerError&) {
    try {
      return Free(chart, kTimingDisabled);
    } catch (const SkyChartError& e) {
      return FeedbackView{e.what(), false, false, std::nullopt};
    }
  }
}

void AddClickedObject(SkyChart& chart, PlannerLink& planner, int objectCount,
                      ObjectChooser& chooser, core::Prompter& prompter) {
  std::vector<NameEntry> list;
  try {
    std::vector<std::vector<std::string>> names;
    for (int j = 0; j < objectCount; ++j) names.push_back(chart.ObjectNames(j));
    list = PickList(names);
  } catch (const SkyChartError&) {
    prompter.Message(kClickLost, core::MsgIcon::Exclamation);
    return;
  }
  if (list.empty()) return;
  std::vector<std::string> texts;
  for (const NameEntry& e : list) texts.push_back(e.Text);
  const std::optional<int> chosen = chooser.Choose(texts);
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(list.size())) return;

  const NameEntry& entry = list[*chosen];
  try {
    chart.SelectObject(entry.Object);
    std::string name = entry.Text;
    if (const std::optional<PrefixQuestion> q = AskAboutPrefix(name)) {
      if (prompter.AskYesNo(q->Question)) name = q->Shortened;
    }
    const double ra = chart.ObjectNumber(entry.Object, kObjRaHours);
    const double dec = chart.ObjectNumber(entry.Object, kObjDecDeg);
    const double jd = chart.Number(kPropChartJd);
    const double sixth = chart.ObjectNumber(entry.Object, kObjSixth);
    planner.AddObject(name, ra, dec, jd, kNoPa, sixth);
  } catch (const SkyChartError&) {
    prompter.Message(kClickLost, core::MsgIcon::Exclamation);
  } catch (const PlannerError&) {
    prompter.Message(kClickLost, core::MsgIcon::Exclamation);
  }
}

namespace {

std::optional<double> CheckedPa(SkyChart& chart, FoviNeed need, core::Prompter& prompter) {
  const FoviCheck check = CheckFovis(chart.Fovis(), need, TextsFor(chart));
  if (!check.Passed) {
    prompter.Message(check.Message, core::MsgIcon::Information);
    return std::nullopt;
  }
  return check.PositionAngle;
}

}  // namespace

bool AddFoviTarget(SkyChart& chart, PlannerLink& planner, core::Prompter& prompter) {
  try {
    const std::optional<double> pa = CheckedPa(chart, FoviNeed::Screen, prompter);
    if (!pa) return false;
    EnsurePlanner(chart, planner);
    const SkyPosition centre = chart.Centre();
    const double sixth = chart.CentreSecondValue(centre);
    planner.AddObject("FOV Coordinates", centre.RaHours, centre.DecDeg, chart.Number(kPropChartJd),
                      *pa, sixth);
    return true;
  } catch (const std::runtime_error& e) {
    prompter.Message(e.what(), core::MsgIcon::Exclamation);
    return false;
  }
}

bool AddScopeTarget(SkyChart& chart, PlannerLink& planner, core::Prompter& prompter) {
  try {
    const std::optional<double> pa = CheckedPa(chart, FoviNeed::Telescope, prompter);
    if (!pa) return false;
    EnsurePlanner(chart, planner);
    const TelescopeReading scope = chart.Telescope();
    planner.AddObject("Scope Coordinates", scope.J2000.RaHours, scope.J2000.DecDeg,
                      chart.Number(kPropChartJd), *pa, scope.Sixth);
    return true;
  } catch (const std::runtime_error& e) {
    prompter.Message(e.what(), core::MsgIcon::Exclamation);
    return false;
  }
}

std::optional<FoviDisplay> FoviDisplayTexts(SkyChart& chart, core::Prompter& prompter) {
  try {
    const std::optional<double> pa = CheckedPa(chart, FoviNeed::Screen, prompter);
    if (!pa) return std::nullopt;
    const SkyPosition centre = chart.Centre();
    FoviDisplay out;
    out.Ra = text::DoubleToSexa(centre.RaHours, "h ", "m ", "s", 1);
    out.Dec = text::DoubleToSexa(centre.DecDeg, " ", "' ", "\"", 0);
    // "000.0": three integer digits at least, rounded half away from zero.
    out.Pa = text::FixedDecimals(*pa, 1);
    const std::size_t digits = out.Pa.find('.') - (out.Pa[0] == '-' ? 1 : 0);
    if (digits < 3) out.Pa.insert(out.Pa[0] == '-' ? 1 : 0, 3 - digits, '0');
    return out;
  } catch (const std::runtime_error& e) {
    prompter.Message(e.what(), core::MsgIcon::Exclamation);
    return std::nullopt;
  }
}

void MouseWheelRolled(SkyChart& chart, short buttons, short delta) {
  const double step = WheelStepDays(buttons, delta);
  if (step == 0) return;  // nothing to move; a chart clock that runs is left alone
  chart.SetNumber(kPropChartJd, chart.Number(kPropChartJd) + step);
  chart.Redraw();
}

}  // namespace korvo::skycapture
