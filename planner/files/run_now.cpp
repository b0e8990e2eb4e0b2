#include "planner/files/run_now.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

#include <utility>

#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/bus_object.h"
#include "platform/text/text.h"

namespace korvo::files {

namespace {

constexpr int kYes = 6;

/// A text property, or an AutomationError naming what Korvo answered instead.
std::string TextOf(const BusValue& value, const std::string& what) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  throw AutomationError(kObjectError, "Korvo.Util", "Korvo gave no text for " + what);
}

/// An object-valued property: the path of the object on Korvo.Util's bus name.
std::string ObjectPathOf(const BusValue& value, const std::string& what) {
  const std::string path = TextOf(value, what);
  if (path.empty() || path[0] != '/') {
    throw AutomationError(kObjectError, "Korvo.Util", "Korvo gave no object for " + what);
  }
  return path;
}

/// What the person is told when starting the plan failed. Korvo's own errors keep its words;
/// a bus failure is told in plain words, its D-Bus error name goes to standard error only.
std::string RunFailure(const AutomationError& e) {
  if (const auto* bus = dynamic_cast<const BusCallError*>(&e)) {
    switch (bus->Fault()) {
      case BusFault::Transport:
        return kKorvoNotRunning;
      case BusFault::Automation:
        break;
      case BusFault::UnknownMember:
      case BusFault::WrongType:
        return "Run failed: this version of Korvo does not offer what the planner needs to start "
               "a plan.";
      case BusFault::Failed: {
        // "<error name>: <message>": Korvo's message stays, the name goes.
        const std::string& said = e.Description();
        const std::size_t colon = said.find(": ");
        const bool named = colon != std::string::npos &&
                           said.find_first_of(" \t") == colon + 1;  // a name has no blanks
        const std::string message = named ? said.substr(colon + 2) : said;
        return "Run failed: " +
               (message.empty() ? std::string("Korvo refused to start the plan.") : message);
      }
    }
  }
  return "Run failed: " + e.Description();
}

}  // namespace

std::optional<RunLabels> RunDialogLabels(const core::Plan& plan, bool disableTiming,
                                         const core::Win32Time& time) {
  if (disableTiming) {
    return RunLabels{
        "Is your first object in position? If so, you can have Korvo start your run now.",
        "Imaging will start immediately."};
  }
  if (plan.Empty()) return std::nullopt;
  const double startJd = plan.At(0).StartJD;
  const double aheadDays = startJd - time.NowJD();
  if (aheadDays >= 1) return std::nullopt;
  // Halves go to the even neighbour (the rounding mode is the default, to nearest).
  const double minutes = std::nearbyint(aheadDays * 1440);
  return RunLabels{
      "Your plan is set to run tonight. If Korvo is ready to go, "
      "and you start your plan now, Korvo will automatically wait for "
      "the start time of the first target.",
      "Imaging will start at " + core::FormatHms(time.JDToLocal(startJd)) + " (in " +
          std::to_string(static_cast<long long>(minutes)) + " minutes)"};
}

void StartInKorvo(const std::string& planPath, int busTimeoutMs) {
  BusObject util("Korvo.Util", busTimeoutMs);
  const std::string prefs = ObjectPathOf(util.Get("Prefs"), "Prefs");
  const std::string localUser =
      ObjectPathOf(util.GetAt(prefs, kKorvoPrefsInterface, "LocalUser"), "Prefs.LocalUser");
  const std::string planDir =
      TextOf(util.GetAt(localUser, kKorvoLocalUserInterface, "DefaultPlanDir"), "DefaultPlanDir");
  if (planDir.empty()) {
    throw AutomationError(kObjectError, "Korvo.Util", "Korvo names no default plans folder");
  }

  // Korvo reads the hand-over file as 8-bit text: a path it cannot hold would name another file.
  const std::vector<std::string> outside = text::CharsOutsideCp1252(planPath);
  if (!outside.empty()) {
    throw text::FileError("The plan's path holds " + text::CodePointName(outside.front()) +
                          ", which the hand-over file for Korvo cannot hold");
  }
  // One line: a line break in the path would hand over its first part as the plan.
  if (planPath.find_first_of("\r\n") != std::string::npos) {
    throw text::FileError(
        "The plan's path holds a line break, which the hand-over file for "
        "Korvo cannot hold");
  }
  text::CrLfWriter handOver;
  handOver.Line(planPath);
  const std::filesystem::path handOverFile = std::filesystem::path(planDir) / "runplanonce.txt";
  text::AtomicWriteFile(handOverFile, handOver.Bytes());

  try {
    BusObject application("Korvo.Application", busTimeoutMs);
    const std::string korvoPath = TextOf(application.Get("path"), "path");
    util.Call("LoadScript", {BusValue(korvoPath + "/Scripts/AcquireImages.js")});
    util.Call("RunScript");
  } catch (...) {
    // The plan did not start: no hand-over file is left for a later start of the script.
    std::error_code ignored;
    std::filesystem::remove(handOverFile, ignored);
    throw;
  }
}

KorvoHandOver::KorvoHandOver(core::Plan& plan, const profile::ObservatorySettings& settings,
                             const core::Win32Time& time, core::Prompter& prompter,
                             DocumentOpener& opener, RunDialog* dialog, RemoteObservatory& remote,
                             int busTimeoutMs)
    : plan_(plan),
      settings_(settings),
      time_(time),
      prompter_(prompter),
      opener_(opener),
      dialog_(dialog),
      remote_(remote),
      busTimeoutMs_(busTimeoutMs) {}

void KorvoHandOver::UploadPlan(const std::string& path) {
  lastUpload_ = remote_.UploadPlan(
      path, settings_.ObsName,
      RemoteLogin{settings_.ObsDomain, settings_.ObsUsername, settings_.ObsPassword});
}

bool KorvoHandOver::KorvoInstalled(bool foundAtStart) { return probe_ ? probe_() : foundAtStart; }

void KorvoHandOver::RunNow(const std::string& planPath) {
  const std::optional<RunLabels> labels =
      RunDialogLabels(std::as_const(plan_), settings_.DisableTiming, time_);
  const bool run = labels && dialog_ != nullptr && dialog_->Ask(*labels) == kYes;
  if (run) {
    try {
      StartInKorvo(planPath, busTimeoutMs_);
    } catch (const AutomationError& e) {
      std::cerr << "Korvo Planner: the plan was not started in Korvo: " << e.Source() << ": "
                << e.Description() << '\n';
      prompter_.Message(RunFailure(e), core::MsgIcon::Exclamation);
    } catch (const std::exception& e) {
      prompter_.Message(std::string("Run failed: ") + e.what(), core::MsgIcon::Exclamation);
    }
  } else {
    opener_.OpenDocument(planPath, false, false);
  }
  // Run or not, the plan counts as saved.
  plan_.PendingEdits = false;
  plan_.PlanChanged = false;
}

}  // namespace korvo::files
