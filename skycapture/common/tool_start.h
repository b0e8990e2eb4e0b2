#pragma once
// How a capture tool starts: which chart program (settings file, overridden by --sky= and
// --url=), the start-up checks of that program, and the chart binding to use.

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "skycapture/common/sky_chart.h"

namespace korvo::skycapture {

struct ToolOptions {
  std::string Sky = "thesky";  ///< "thesky" or "stellarium"
  std::string Url;             ///< Stellarium's Remote Control address
  std::string Password;        ///< Stellarium's Remote Control password (settings file only)
  std::filesystem::path File;  ///< the settings file read
  bool FirstStart = false;     ///< the settings file was written just now, with its defaults
  bool SkyGiven = false;       ///< --sky= chose the program for this start
};

/// The settings file: "Sky Capture.ini" in the per-user folder, owner-only.
std::filesystem::path SettingsFile();

/// Reads the settings file (written with its defaults when missing, owner-only), then the
/// arguments --sky=thesky|stellarium and --url=...; `error` gets the message for a bad argument.
std::optional<ToolOptions> LoadOptions(const QStringList& arguments,
                                       const std::filesystem::path& file, std::string* error);

/// The chart's name in titles: "TheSky" or "Stellarium".
QString ProgramFor(const ToolOptions& options);

/// SIGTERM and SIGINT end the application's event loop as closing the window would, so that what
/// follows it (the chart clock put back to real time) still runs. Call once, after the
/// application exists.
void QuitOnTerminationSignals();

/// Runs the chosen chart's start-up checks and binds it. Null with `message` set when the
/// program is to end. On the first start, with no program chosen and no TheSky on the bus,
/// Stellarium is taken when its Remote Control answers, and the settings file says so from then
/// on; otherwise the message tells how to choose it.
/// `options.Sky` says the program taken (for titles), also when the program is to end.
std::unique_ptr<SkyChart> OpenChart(ToolOptions& options, const QDBusConnection& bus,
                                    std::string* message);

}  // namespace korvo::skycapture
