// orrelin-ctl: drives the running planner (starting it when none runs) over the session bus,
// through the proxy generated from the Orrelin.Planner contract. The name is resolved once; every
// call goes to that owner, so a planner that went away is an error, not a fresh start.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "planner/automation/planner_proxy.h"
#include "platform/automation/bus_error.h"
#include "platform/text/civil_date.h"
#include "platform/text/number.h"
#include "platform/text/sexagesimal.h"

namespace {

constexpr const char* kBusName = "Orrelin.Planner";
constexpr const char* kPath = "/Planner";
constexpr const char* kInterface = "Orrelin.Planner";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr double kNoAngle = 999;
/// JD of 1970-01-01 00:00 UTC.
constexpr double kJdOfUnixEpoch = 2440587.5;

constexpr const char* kUsage =
    "Usage: orrelin-ctl [--timeout SECONDS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Drives the Korvo Planner on the session bus (Orrelin.Planner), starting it when it is not\n"
    "running.\n"
    "\n"
    "Commands:\n"
    "  status                         number of targets and whether start times matter\n"
    "  list                           one line per target: position, start (UTC), Julian date,\n"
    "                                 imaging hours, name (tab-separated)\n"
    "  add NAME RA DEC START [--pa DEGREES] [--minalt DEGREES]\n"
    "                                 add a coordinates target: RA in hours and Dec in degrees,\n"
    "                                 decimal or sexagesimal (12:30:36, -05:30); START a Julian\n"
    "                                 date or UTC as 2026-01-01T02:30[:00]; no --pa: the planner\n"
    "                                 asks when the observatory has a rotator\n"
    "  location LATITUDE LONGITUDE [NAME]\n"
    "                                 the site written into the plan header (degrees)\n"
    "  utc-offset HOURS               the observatory's offset from UTC until the planner ends\n"
    "  batch                          commands from standard input, one per line, over one\n"
    "                                 connection (quote names with blanks; # starts a comment)\n"
    "\n"
    "  --timeout SECONDS  how long a call may wait for the planner (a question on its screen\n"
    "                     holds an add); default 600, 0 for no limit\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Errors print \"source: description\" and exit with status 1; wrong usage exits with 2.\n";

/// Wrong usage: the text says what.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
/// A failed call: the text is "source: description".
struct CallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double ParseAngle(const std::string& text, const char* what) {
  try {
    const double value = korvo::text::ParseSexagesimal(text);
    if (std::isfinite(value)) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(std::string(what) + " is not a number or sexagesimal value: " + text);
}

double ParseNumber(const std::string& text, const char* what) {
  const auto value = korvo::text::ParseDouble(text);
  if (!value || !std::isfinite(*value)) {
    throw UsageError(std::string(what) + " is not a number: " + text);
  }
  return *value;
}

/// A Julian date, or UTC as YYYY-MM-DD[T ]HH:MM[:SS[.fff]][Z].
double ParseStart(std::string text) {
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
  if (text.find('-', 1) == std::string::npos) {
    const auto jd = korvo::text::ParseDouble(text);
    if (jd && std::isfinite(*jd)) return *jd;
  } else {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, used = 0;
    double second = 0;
    char sep = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d%n", &year, &month, &day, &sep, &hour,
                              &minute, &used);
    bool ok = n == 6 && (sep == 'T' || sep == ' ' || sep == 't');
    std::string rest = ok ? text.substr(static_cast<std::size_t>(used)) : std::string();
    if (ok && !rest.empty()) {
      const auto s = rest[0] == ':' ? korvo::text::ParseDouble(rest.substr(1)) : std::nullopt;
      ok = s && *s >= 0 && *s < 61;
      if (ok) second = *s;
    }
    ok = ok && month >= 1 && month <= 12 && day >= 1 &&
         day <= korvo::text::DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
         minute < 60;
    if (ok) {
      const double days = static_cast<double>(korvo::text::DaysFromCivil(year, month, day));
      return kJdOfUnixEpoch + days + (hour + (minute + second / 60.0) / 60.0) / 24.0;
    }
  }
  throw UsageError("START is not a Julian date or a UTC time like 2026-01-01T02:30: " + text);
}

std::string UtcText(double jd) {
  const double unixDays = jd - kJdOfUnixEpoch;
  auto secs = static_cast<long long>(std::llround(unixDays * 86400.0));
  long long days = secs / 86400;
  long long rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const auto date = korvo::text::CivilFromDays(days);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                static_cast<long long>(date.Year), date.Month, date.Day, rem / 3600, rem / 60 % 60,
                rem % 60);
  return buf;
}

class Client {
 public:
  explicit Client(int timeoutMs) : bus_(QDBusConnection::sessionBus()), timeoutMs_(timeoutMs) {
    if (!bus_.isConnected())
      throw CallError("No session bus: " + bus_.lastError().message().toStdString());
    // Resolve the name once. A running planner is called directly: the bus refuses to start a
    // name that has no activation file even while it is owned (a planner started by hand).
    // Only a name without an owner is started.
    QDBusConnectionInterface* daemon = bus_.interface();
    const QString name = QString::fromLatin1(kBusName);
    const QDBusReply<bool> running = daemon->isServiceRegistered(name);
    if (!running.isValid()) Fail(running.error());
    if (!running.value()) {
      const QDBusReply<void> started = daemon->startService(name);
      if (!started.isValid()) Fail(started.error());
    }
    const QDBusReply<QString> owner = daemon->serviceOwner(name);
    if (!owner.isValid()) Fail(owner.error());
    owner_ = owner.value();
    proxy_ = std::make_unique<PlannerProxy>(owner_, QString::fromLatin1(kPath), bus_);
    proxy_->setTimeout(timeoutMs_);
  }

  std::int16_t TargetCount() { return static_cast<std::int16_t>(Get("TargetCount").toInt()); }
  bool StrictTime() { return Get("StrictTime").toBool(); }
  void Set(const char* property, const QVariant& value) {
    Call(QDBusMessage::createMethodCall(owner_, kPath, kPropertiesInterface, "Set")
         << QString::fromLatin1(kInterface) << QString::fromLatin1(property)
         << QVariant::fromValue(QDBusVariant(value)));
  }
  PlannerProxy& Proxy() { return *proxy_; }

  template <typename Reply>
  static Reply Wait(Reply reply) {
    reply.waitForFinished();
    if (reply.isError()) Fail(reply.error());
    return reply;
  }

 private:
  [[noreturn]] static void Fail(const QDBusError& error) {
    throw CallError(
        korvo::DescribeBusError(error.name().toStdString(), error.message().toStdString()));
  }
  QVariant Get(const char* property) {
    const QDBusMessage reply =
        Call(QDBusMessage::createMethodCall(owner_, kPath, kPropertiesInterface, "Get")
             << QString::fromLatin1(kInterface) << QString::fromLatin1(property));
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QDBusMessage Call(const QDBusMessage& call) {
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() == QDBusMessage::ErrorMessage) Fail(QDBusError(reply));
    return reply;
  }

  QDBusConnection bus_;
  int timeoutMs_;
  QString owner_;
  std::unique_ptr<PlannerProxy> proxy_;
};

void Expect(const std::vector<std::string>& args, std::size_t least, std::size_t most,
            const char* usage) {
  if (args.size() < least + 1 || args.size() > most + 1) {
    throw UsageError(std::string("usage: ") + usage);
  }
}

void Run(Client& client, const std::vector<std::string>& args) {
  const std::string& command = args.at(0);
  if (command == "status") {
    Expect(args, 0, 0, "status");
    const int count = client.TargetCount();
    const bool strict = client.StrictTime();
    std::printf("Targets: %d\nStrict time: %s\n", count, strict ? "yes" : "no");
  } else if (command == "list") {
    Expect(args, 0, 0, "list");
    const int count = client.TargetCount();
    for (int i = 0; i < count; ++i) {
      const auto index = static_cast<short>(i);
      const QString name = Client::Wait(client.Proxy().name(index)).value();
      const double start = Client::Wait(client.Proxy().StartJD(index)).value();
      const double hours = Client::Wait(client.Proxy().ImagingTime(index)).value();
      std::printf("%d\t%s\t%.6f\t%.3f\t%s\n", i, UtcText(start).c_str(), start, hours,
                  name.toStdString().c_str());
    }
  } else if (command == "add") {
    std::vector<std::string> positional;
    double pa = kNoAngle, minAlt = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if ((args[i] == "--pa" || args[i] == "--minalt") && i + 1 < args.size()) {
        (args[i] == "--pa" ? pa : minAlt) = ParseNumber(args[i + 1], args[i].c_str() + 2);
        ++i;
      } else {
        positional.push_back(args[i]);
      }
    }
    if (positional.size() != 4) {
      throw UsageError("usage: add NAME RA DEC START [--pa DEGREES] [--minalt DEGREES]");
    }
    const double ra = ParseAngle(positional[1], "RA");
    const double dec = ParseAngle(positional[2], "DEC");
    const double start = ParseStart(positional[3]);
    const int before = client.TargetCount();
    Client::Wait(client.Proxy().AddObject(QString::fromStdString(positional[0]), ra, dec, start, pa,
                                          minAlt));
    // The planner does not say whether it took the target; a refusal was shown on its screen.
    if (client.TargetCount() > before) {
      std::printf("Added %s\n", positional[0].c_str());
    } else {
      std::printf("Not added: %s (the planner refused it on its screen)\n", positional[0].c_str());
    }
  } else if (command == "location") {
    Expect(args, 2, 3, "location LATITUDE LONGITUDE [NAME]");
    const double lat = ParseAngle(args[1], "LATITUDE");
    const double lon = ParseAngle(args[2], "LONGITUDE");
    client.Set("Latitude", lat);
    client.Set("Longitude", lon);
    if (args.size() > 3) client.Set("LocationName", QString::fromStdString(args[3]));
  } else if (command == "utc-offset") {
    Expect(args, 1, 1, "utc-offset HOURS");
    client.Set("ObsTimeFromUTC", ParseNumber(args[1], "HOURS"));
  } else {
    throw UsageError("unknown command: " + command);
  }
}

/// Words of a batch line: blanks separate, "..." and '...' quote, \ escapes in "..." and outside.
std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) throw UsageError("unclosed quote");
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  int timeoutMs = 600'000;
  try {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!args.empty() && args[0] == "--version") {
      std::printf("orrelin-ctl (Korvo Planner) %s\n", KORVO_VERSION_TEXT);
      return 0;
    }
    if (args.size() >= 2 && args[0] == "--timeout") {
      const double secs = ParseNumber(args[1], "--timeout");
      if (secs < 0) throw UsageError("--timeout takes seconds, 0 for no limit");
      timeoutMs = secs == 0 || secs * 1000 >= INT_MAX ? INT_MAX : static_cast<int>(secs * 1000);
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) throw UsageError("no command (see orrelin-ctl --help)");
    if (args[0] != "batch") {
      // Checked before the planner is started for a command it cannot take.
      const std::vector<std::string> known = {"status", "list", "add", "location", "utc-offset"};
      if (std::find(known.begin(), known.end(), args[0]) == known.end()) {
        throw UsageError("unknown command: " + args[0]);
      }
      Client client(timeoutMs);
      Run(client, args);
      return 0;
    }
    if (args.size() != 1) throw UsageError("batch reads its commands from standard input");
    std::optional<Client> client;
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
      ++number;
      std::vector<std::string> words;
      try {
        words = SplitLine(line);
      } catch (const UsageError& e) {
        throw UsageError("line " + std::to_string(number) + ": " + e.what());
      }
      if (words.empty()) continue;
      if (words[0] == "batch")
        throw UsageError("line " + std::to_string(number) + ": no batch in a batch");
      if (!client) client.emplace(timeoutMs);
      try {
        Run(*client, words);
      } catch (const UsageError& e) {
        throw UsageError("line " + std::to_string(number) + ": " + e.what());
      }
      std::fflush(stdout);
    }
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "orrelin-ctl: %s\n", e.what());
    return 2;
  } catch (const CallError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
