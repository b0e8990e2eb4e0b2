#include "skycapture/common/tool_start.h"

#include <QSettings>
#include <system_error>

#include "platform/os/os.h"
#include "skycapture/common/stellarium_chart.h"
#include "skycapture/common/thesky_chart.h"

namespace korvo::skycapture {

namespace fs = std::filesystem;

fs::path SettingsFile() { return os::ConfigFolder() / "Sky Capture.ini"; }

std::optional<ToolOptions> LoadOptions(const QStringList& arguments, const fs::path& file,
                                       std::string* error) {
  ToolOptions options;
  {
    const bool existed = fs::exists(file);
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    if (!existed) {
      settings.setValue("Sky", "thesky");
      settings.setValue("Url", kStellariumDefaultUrl);
      settings.setValue("Password", "");
      settings.sync();
    }
    options.Sky = settings.value("Sky", "thesky").toString().trimmed().toLower().toStdString();
    options.Url = settings.value("Url", kStellariumDefaultUrl).toString().trimmed().toStdString();
    options.Password = settings.value("Password").toString().toStdString();
  }
  // The file holds a password: owner-only, whoever wrote it.
  std::error_code ec;
  if (fs::exists(file, ec))
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);

  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg.startsWith("--sky=")) {
      options.Sky = arg.mid(6).toLower().toStdString();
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
  if (options.Url.empty()) options.Url = kStellariumDefaultUrl;
  if (options.Sky == "stellarium" && options.Url.rfind("http://", 0) != 0 &&
      options.Url.rfind("https://", 0) != 0) {
    *error = "The Stellarium address \"" + options.Url + "\" must start with http://.";
    return std::nullopt;
  }
  return options;
}

QString ProgramFor(const ToolOptions& options) {
  return options.Sky == "stellarium" ? "Stellarium" : "TheSky";
}

std::unique_ptr<SkyChart> OpenChart(const ToolOptions& options, const QDBusConnection& bus,
                                    std::string* message) {
  if (options.Sky == "stellarium") {
    auto chart = std::make_unique<StellariumChart>(options.Url, options.Password);
    if (const std::optional<std::string> why = chart->Check()) {
      *message = *why;
      return nullptr;
    }
    return chart;
  }
  if (const std::optional<std::string> why = CheckTheSky(bus)) {
    *message = *why;
    return nullptr;
  }
  return std::make_unique<TheSkyChart>(bus);
}

}  // namespace korvo::skycapture
