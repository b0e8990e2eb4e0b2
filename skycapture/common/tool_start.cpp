/*
 * Turns the settings file and the command line into ToolOptions, then binds the chart program they
 * name. LoadOptions runs first: on a first start it writes the file's defaults, applies --sky= and
 * --url= over the stored values, and rejects unknown programs or non-HTTP Stellarium addresses.
 * OpenChart then checks the chosen program and, on a first start with no --sky=, may switch to
 * Stellarium and record that in the same file. QuitOnTerminationSignals separately routes SIGTERM
 * and SIGINT through a socket pair into the Qt event loop.
 */
#include "skycapture/common/tool_start.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <system_error>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/os/os.h"
#include "skycapture/common/stellarium_chart.h"
#include "skycapture/common/thesky_chart.h"

namespace korvo::skycapture {

namespace fs = std::filesystem;

fs::path SettingsFile() { return os::ConfigFolder() / "Sky Capture.ini"; }

std::optional<ToolOptions> LoadOptions(const QStringList& arguments, const fs::path& file,
                                       std::string* error) {
  ToolOptions options;
  options.File = file;
  {
    // Checked before QSettings writes anything, because writing the defaults creates the file and
    // FirstStart must describe the state before that.
    const bool existed = fs::exists(file);
    options.FirstStart = !existed;
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    if (!existed) {
      settings.setValue("Sky", "thesky");
      settings.setValue("Url", kStellariumDefaultUrl);
      settings.setValue("Password", "");
      settings.sync();
    }
    // Trimmed and lower-cased, so a stored " TheSky " matches "thesky"; an unknown stored value is
    // rejected only after the arguments, so --sky= can still override it.
    options.Sky = settings.value("Sky", "thesky").toString().trimmed().toLower().toStdString();
    options.Url = settings.value("Url", kStellariumDefaultUrl).toString().trimmed().toStdString();
    options.Password = settings.value("Password").toString().toStdString();
  }
  // The file holds a password: owner-only, whoever wrote it.
  std::error_code ec;
  if (fs::exists(file, ec))
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);

  // Index 0 is the program itself. A later argument overrides an earlier one of the same kind;
  // mid(6) skips "--sky=" or "--url=" (both six characters), so "--sky=Stellarium" yields
  // "stellarium", while the URL keeps its case.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg.startsWith("--sky=")) {
      options.Sky = arg.mid(6).toLower().toStdString();
      options.SkyGiven = true;
    } else if (arg.startsWith("--url=")) {
      options.Url = arg.mid(6).toStdString();
    } else {
      *error = "Unknown argument \"" + arg.toStdString() +
               "\". Use --sky=thesky|stellarium and --url=http://host:port.";
      return std::nullopt;
    }
  }
  if (options.Sky != "thesky" && options.Sky != "stellarium") {
    *error = "The chart program \"" + options.Sky + "\" is not known. Use thesky or stellarium.";
    return std::nullopt;
  }
  // The address is checked only for Stellarium; a TheSky start keeps any address, which the
  // first-start fallback in OpenChart and its message still use.
  if (options.Url.empty()) options.Url = kStellariumDefaultUrl;
  if (options.Sky == "stellarium" && options.Url.rfind("http://", 0) != 0 &&
      options.Url.rfind("https://", 0) != 0) {
    *error = "The Stellarium address \"" + options.Url + "\" must start with http://.";
    return std::nullopt;
  }
  return options;
}

QString ProgramFor(const ToolOptions& options) {
  // Any value other than "stellarium" titles as TheSky; after LoadOptions only the two known
  // values remain.
  return options.Sky == "stellarium" ? "Stellarium" : "TheSky";
}

namespace {

// The signal handler's end of a socket pair; the event loop reads the other.
int g_signalWrite = -1;

void OnTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe means a quit is on its way already.
  [[maybe_unused]] const ssize_t n = ::write(g_signalWrite, &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals() {
  int fds[2];
  // A second call, or a failed socketpair, leaves the signal dispositions untouched; fds[0]
  // becomes the handler's write end and fds[1] the end watched by the notifier.
  if (g_signalWrite >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  g_signalWrite = fds[0];
  // Parented to the application instance, which must already exist.
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[1]] {
    char byte = 0;
    // Draining the byte keeps the notifier from firing again for it; quit ends exec so that the
    // code after it in main still runs.
    [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls that the signal interrupts instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

namespace {

std::unique_ptr<StellariumChart> Stellarium(const ToolOptions& options) {
  return std::make_unique<StellariumChart>(options.Url, options.Password, std::function<double()>{},
                                           options.File.string());
}

}  // namespace

std::unique_ptr<SkyChart> OpenChart(ToolOptions& options, const QDBusConnection& bus,
                                    std::string* message) {
  if (options.Sky == "stellarium") {
    auto chart = Stellarium(options);
    if (const std::optional<std::string> why = chart->Check()) {
      *message = *why;
      return nullptr;
    }
    return chart;
  }
  if (const std::optional<std::string> why = CheckTheSky(bus)) {
    // The fallback applies only when TheSky is missing (not too old), on a first start, and when
    // no --sky= was given.
    if (*why == kTheSkyNotInstalled && options.FirstStart && !options.SkyGiven) {
      auto chart = Stellarium(options);
      const std::optional<std::string> stellariumWhy = chart->Check();
      // Whether Stellarium replied decides the switch, not whether its check passed: a reply with
      // a failing check still records Stellarium and returns that check's message.
      if (chart->Answered()) {
        // Stellarium it is, from now on; a password still to be set is said as such.
        QSettings settings(QString::fromStdString(options.File.string()), QSettings::IniFormat);
        settings.setValue("Sky", "stellarium");
        settings.sync();
        // Updated in memory too, so the caller's title names Stellarium even when null is
        // returned.
        options.Sky = "stellarium";
        if (!stellariumWhy) return chart;
        *message = *stellariumWhy;
        return nullptr;
      }
    }
    *message = *why + "\n\nTo use Stellarium instead (its Remote Control plug-in at " +
               options.Url + "), start with --sky=stellarium, or set Sky=stellarium in " +
               options.File.string() + ".";
    return nullptr;
  }
  // Reached only when CheckTheSky found nothing wrong.
  return std::make_unique<TheSkyChart>(bus);
}

}  // namespace korvo::skycapture
