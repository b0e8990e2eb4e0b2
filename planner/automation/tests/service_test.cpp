// The Planner object served in this process on a private bus, driven by busctl and gdbus child
// processes and by the generated proxy, with a fake main window.

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "planner/automation/planner.h"
#include "planner/automation/planner_proxy.h"
#include "planner/automation/planner_service.h"
#include "planner/automation/tests/bus_rig.h"
#include "planner/core/plan.h"
#include "planner/core/tests/plan_rig.h"
#include "planner/files/plan_writer.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "platform/automation/bus_error.h"
#include "platform/text/sexagesimal.h"

namespace korvo::automation {
namespace {

namespace fs = std::filesystem;
using core::testing::kHour;
using core::testing::kT0;
using os::testing::PrivateBus;
using testing::ClientResult;
using testing::GdbusCall;
using testing::SpinFor;
using testing::SpinUntil;

/// Message boxes that can stay open: `onMessage` runs inside the next message, as a modal box's
/// own event loop would. Questions answer `answer`.
class HoldingPrompter : public core::Prompter {
 public:
  // Records every text, then runs `onMessage` at most once. The callback is moved out and cleared
  // before it runs, so a message shown from inside the hold does not run it again. The hold can
  // also set a new `onMessage` without destroying the one that is running.
  void Message(std::string_view text, core::MsgIcon) override {
    said.emplace_back(text);
    if (onMessage) {
      const std::function<void()> hold = std::move(onMessage);
      onMessage = nullptr;
      hold();
    }
  }
  // Records the question and returns `answer`, which is false unless a test sets it.
  bool AskYesNo(std::string_view text) override {
    said.emplace_back(text);
    return answer;
  }
  // Every message and question text, in the order shown, so a test can check the last one
  // (`said.back()`).
  std::vector<std::string> said;
  // Set by a test to run code while a message is open. It is cleared each time it runs.
  std::function<void()> onMessage;
  bool answer = false;
};

// Counts how often the planner shows and unloads the window. `modal` plays an open user dialog,
// and `unloadAnswer` is what the closing rule answers; the tests set it false to play a user who
// keeps an unsaved plan open.
struct FakeWindow : WindowHost {
  void Show() override { ++shows; }
  bool Unload() override {
    ++unloads;
    return unloadAnswer;
  }
  bool ModalDialogOpen() const override { return modal; }
  int shows = 0, unloads = 0;
  bool modal = false;
  bool unloadAnswer = true;
};

// Reads the whole file as raw bytes, so the profile can be compared byte for byte before and after
// the property sets. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The planner on a pinned clock (a day before kT0), served on a private bus.
class ServiceRig {
 public:
  // The application object is made before any Qt object, and `settings` is adjusted before the
  // zone is refreshed and the planner is built on it. Registration is checked with EXPECT and kept
  // in `registered`, so each test can ASSERT on it.
  explicit ServiceRig(StartMode mode) {
    testing::EnsureApplication();
    settings.DisableTiming = false;
    settings.AFBeforeTarget = true;  // every target takes its focus run: overlaps are real
    time.RefreshTimeZone();
    config = std::make_unique<profile::Config>(tmp.Path() / "ActiveProfile.xml", prompter);
    planner = std::make_unique<Planner>(plan, settings, *config, window, mode);
    service = std::make_unique<PlannerService>(*planner);
    // Connected before Register, so an end that comes early in a test is still caught by `ended`.
    QObject::connect(service.get(), &PlannerService::Ended, [this] { ended = true; });
    serviceBus = std::make_unique<QDBusConnection>(Connect("service"));
    QString why;
    registered = service->Register(*serviceBus, &why);
    EXPECT_TRUE(registered) << why.toStdString();
  }
  // The service is destroyed while the named connections are still open; the loop then drops every
  // connection this rig opened, the service's own included.
  ~ServiceRig() {
    service.reset();
    for (const QString& name : connections) QDBusConnection::disconnectFromBus(name);
  }

  /// A connection of its own: another client with its own unique name.
  QDBusConnection Connect(const std::string& what) {
    // Shared by every rig in the process, so each name is new: for example, with the serial at 3,
    // Connect("one") makes "one-4". Qt hands back the existing connection when a name is reused,
    // so a repeated name would not make a new client.
    static int serial = 0;
    const QString name = QString::fromStdString(what + "-" + std::to_string(++serial));
    // Kept so the destructor can disconnect it.
    connections.push_back(name);
    return QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
  }
  /// A client that calls `property` and keeps its connection until Leave(): its name.
  QString CallAndStay(const std::string& what, const QString& property) {
    // The Get is awaited, so the service has seen this client before its name is returned. The
    // local object goes away, but the named connection stays open until Leave.
    const QDBusConnection c = Connect(what);
    Await(GetProperty(c, property));
    return c.name();
  }
  /// The client leaves the bus (no QDBusConnection of it may be left in scope).
  static void Leave(const QString& name) { QDBusConnection::disconnectFromBus(name); }

  // A child process pointed at the private bus by its address, so its calls reach only this rig's
  // service.
  ClientResult Run(const QString& program, const QStringList& args) {
    return testing::RunClient(bus.Address(), program, args);
  }
  ClientResult Busctl(const QStringList& args) {
    // Every busctl run gets `--user` ahead of the test's own arguments.
    return Run(QStringLiteral("busctl"), QStringList{QStringLiteral("--user")} + args);
  }

  /// Waits for an asynchronous call made in this process (the service answers from this loop).
  static QDBusMessage Await(const QDBusPendingCall& call) {
    EXPECT_TRUE(SpinUntil([&] { return call.isFinished(); }));
    return call.reply();
  }
  static QDBusPendingCall Call(const QDBusConnection& c, const QString& interface,
                               const QString& method, const QVariantList& args = {}) {
    // The same name and path the proxies use, so raw calls and proxy calls reach one object.
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("Orrelin.Planner"),
                                                    QStringLiteral("/Planner"), interface, method);
    m.setArguments(args);
    // A 60-second call timeout, so calls the planner holds back (under a dialog or an open
    // message) are not ended by the bus library while a test is still waiting.
    return c.asyncCall(m, 60000);
  }
  // The reply carries one argument, the value wrapped in a QDBusVariant.
  static QDBusPendingCall GetProperty(const QDBusConnection& c, const QString& property) {
    return Call(c, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("Orrelin.Planner"), property});
  }

  // Members are built in this order and depend on it: the folder holds the bus and the profile;
  // `settings`, `clock` and `zone` come before `time`, and all of them come before `plan`, which
  // takes them by reference.
  testing::TempFolder tmp;
  PrivateBus bus{tmp.Path() / "bus"};
  profile::ObservatorySettings settings = core::testing::PlainSettings();
  // The clock stands at JD kT0 − 1, one day before kT0. Targets at kT0 are then in the future, and
  // one at kT0 − 3.0 lies two days in the past.
  core::testing::FixedClock clock{core::Win32Time::JDToDate(kT0 - 1.0)};
  core::testing::FixedTimeZone zone;
  core::Win32Time time{clock, zone, settings};
  HoldingPrompter prompter;
  core::Plan plan{settings, time, prompter, [] { return 0.0; }};
  std::unique_ptr<profile::Config> config;
  FakeWindow window;
  std::unique_ptr<Planner> planner;
  std::unique_ptr<PlannerService> service;
  std::unique_ptr<QDBusConnection> serviceBus;
  std::vector<QString> connections;
  bool registered = false;
  bool ended = false;
};

// One object is reached three ways: gdbus (untyped text), busctl (explicit signature) and the
// generated Qt proxy.
TEST(PlannerOverBus, MembersByNameFromGdbusBusctlAndTheProxy) {
  ServiceRig rig(StartMode::User);
  ASSERT_TRUE(rig.registered);

  // Negative numbers follow "--"; gdbus takes the argument types from the introspection.
  ClientResult r =
      rig.Run(QStringLiteral("gdbus"),
              GdbusCall(QStringLiteral("Orrelin.Planner.AddObject"),
                        {QStringLiteral("--"), QStringLiteral("'M 31'"), QStringLiteral("0.712"),
                         QStringLiteral("41.27"), QString::number(kT0, 'f', 6),
                         QStringLiteral("999"), QStringLiteral("5")}));
  // gdbus took the types from introspection; a zero exit means the add was accepted.
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // busctl needs the signature, here one string and five doubles. The "--" keeps -44.33 from being
  // read as an option.
  r = rig.Busctl({QStringLiteral("call"), QStringLiteral("Orrelin.Planner"),
                  QStringLiteral("/Planner"), QStringLiteral("Orrelin.Planner"),
                  QStringLiteral("AddObject"), QStringLiteral("sddddd"), QStringLiteral("--"),
                  QStringLiteral("NGC 7000"), QStringLiteral("20.98"), QStringLiteral("-44.33"),
                  QString::number(kT0 + 3 * kHour, 'f', 6), QStringLiteral("999"),
                  QStringLiteral("20")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // The busctl target starts three hours after the gdbus one, so it is row 1.
  ASSERT_EQ(rig.plan.Count(), 2);
  const core::Plan& plan = rig.plan;
  EXPECT_DOUBLE_EQ(plan.At(1).Dec, -44.33);
  EXPECT_DOUBLE_EQ(plan.At(1).MinAlt, 20);

  // gdbus prints the reply as a one-element tuple.
  r = rig.Run(QStringLiteral("gdbus"),
              GdbusCall(QStringLiteral("Orrelin.Planner.name"), {QStringLiteral("1")}));
  EXPECT_EQ(r.Out, "('NGC 7000',)\n") << r.Err;
  // Two properties in one get-property call give one line each: the type letter ("n" int16, "b"
  // boolean), then the value.
  r = rig.Busctl({QStringLiteral("get-property"), QStringLiteral("Orrelin.Planner"),
                  QStringLiteral("/Planner"), QStringLiteral("Orrelin.Planner"),
                  QStringLiteral("TargetCount"), QStringLiteral("StrictTime")});
  EXPECT_EQ(r.Out, "n 2\nb true\n") << r.Err;

  // name(5) on two rows: the list control's index error, decoded back exactly.
  r = rig.Run(QStringLiteral("gdbus"),
              GdbusCall(QStringLiteral("Orrelin.Planner.name"), {QStringLiteral("5")}));
  // The error name carries the code in hex after "E", and the message is "source: description".
  // Both are checked as text here, then decoded through the proxy below.
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Err.find("Korvo.AutomationError.E800A8B10"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Korvo Planner: Index out of bounds"), std::string::npos) << r.Err;

  QDBusConnection client = rig.Connect("proxy");
  PlannerProxy proxy(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), client);
  QDBusPendingReply<QString> bad = proxy.name(5);
  rig.Await(bad);
  ASSERT_TRUE(bad.isError());
  const auto decoded =
      FromBusError(bad.error().name().toStdString(), bad.error().message().toStdString());
  ASSERT_TRUE(decoded.has_value());
  // 0x800A8B10 does not fit a positive int32, so the expected code is cast to the signed value
  // Code() returns.
  EXPECT_EQ(decoded->Code(), static_cast<std::int32_t>(0x800A8B10u));
  EXPECT_EQ(decoded->Source(), "Korvo Planner");
  EXPECT_EQ(decoded->Description(), "Index out of bounds");

  // Both calls are sent before either is awaited; each reply is waited for on its own.
  QDBusPendingReply<double> start = proxy.StartJD(0);
  QDBusPendingReply<double> hours = proxy.ImagingTime(1);
  rig.Await(start);
  rig.Await(hours);
  EXPECT_DOUBLE_EQ(start.value(), kT0);
  EXPECT_DOUBLE_EQ(hours.value(), plan.TotalTimeSpan(1));
  // The failed name(5) calls left both rows in place.
  EXPECT_EQ(rig.plan.Count(), 2) << "errors change nothing";
}

// Both targets start at kT0, and each takes its focus run, so the second overlaps the first. The
// bus call still succeeds; the refusal goes to the prompter, and the plan keeps one row.
TEST(PlannerOverBus, OverlapIsShownOnTheScreenNotToTheClient) {
  ServiceRig rig(StartMode::User);
  QDBusConnection client = rig.Connect("client");
  PlannerProxy proxy(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), client);
  QDBusPendingReply<> first = proxy.AddObject(QStringLiteral("A"), 1, 10, kT0, 0, 0);
  rig.Await(first);
  QDBusPendingReply<> second = proxy.AddObject(QStringLiteral("B"), 2, 10, kT0, 0, 0);
  rig.Await(second);
  EXPECT_FALSE(second.isError()) << second.error().message().toStdString();
  EXPECT_EQ(rig.plan.Count(), 1);
  ASSERT_FALSE(rig.prompter.said.empty());
  EXPECT_NE(rig.prompter.said.back().find("B"), std::string::npos) << rig.prompter.said.back();
  // Properties.Get wraps the value in a QDBusVariant, which is unwrapped twice to reach the int.
  EXPECT_EQ(rig.Await(rig.GetProperty(client, QStringLiteral("LastChangedTarget")))
                .arguments()
                .value(0)
                .value<QDBusVariant>()
                .variant()
                .toInt(),
            -1)
      << "the refused add left no mark";
}

// The profile is set and flushed first so that its bytes can prove the property sets below write
// nothing to it. UseObsLocalTime is set in memory so that the local time follows ObsTimeFromUTC.
TEST(PlannerOverBus, PropertiesOneWayOnly) {
  ServiceRig rig(StartMode::User);
  rig.config->WriteProfile("Tessary", "UseObsLocalTime", "True");
  rig.config->FlushProfile();
  rig.settings.UseObsLocalTime = true;
  const std::string profileBefore = ReadAll(rig.config->ProfilePath());
  const QString path = QStringLiteral("/Planner");
  const QString iface = QStringLiteral("Orrelin.Planner");
  const QString dest = QStringLiteral("Orrelin.Planner");

  // Each property is set through busctl with its type letter. The "--" lets -105.5 and -7 pass as
  // values.
  for (const auto& [name, type, value] :
       {std::tuple{"Longitude", "d", "-105.5"}, std::tuple{"Latitude", "d", "40.25"},
        std::tuple{"LocationName", "s", "Mesa Ridge"}, std::tuple{"ObsTimeFromUTC", "d", "-7"}}) {
    const ClientResult r =
        rig.Busctl({QStringLiteral("set-property"), dest, path, iface, QString::fromLatin1(name),
                    QString::fromLatin1(type), QStringLiteral("--"), QString::fromLatin1(value)});
    EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
  }
  EXPECT_EQ(rig.plan.Longitude, -105.5);
  EXPECT_EQ(rig.plan.Latitude, 40.25);
  // The offset is stored as a float, so it is compared with -7.0f.
  EXPECT_EQ(rig.settings.ObsTimeFromUTC, -7.0f);
  const double utc = core::Win32Time::JDToDate(kT0);
  // The new offset shifts local time seven hours before UTC: the UTC date of kT0 minus 7/24 of a
  // day.
  EXPECT_NEAR(rig.time.UtcToLocal(utc), utc - 7.0 / 24, 1e-9);
  EXPECT_EQ(ReadAll(rig.config->ProfilePath()), profileBefore) << "the profile is untouched";

  // The location reaches the header of a plan saved afterwards.
  rig.planner->AddObject("T", 1, 2, kT0, 0, 0);
  const std::string header =
      files::RenderPlan(rig.plan, "", {}, files::WriterContext{"tester", "1.0.0"}).Bytes;
  EXPECT_NE(header.find("; Location:      Mesa Ridge"), std::string::npos) << header;
  // The header shows latitude and longitude in the same sexagesimal form, made by the same
  // formatter with no decimals.
  EXPECT_NE(header.find("Lat = " + text::FormatSexagesimal(40.25, " ", "' ", "\"", 0) +
                        " Lon = " + text::FormatSexagesimal(-105.5, " ", "' ", "\"", 0)),
            std::string::npos)
      << header;

  // The wrong way round, an unknown property, a wrong type, a number that is not finite.
  QDBusConnection client = rig.Connect("client");
  // Each row is one Properties call that must fail with the given error name. Gets on write-only
  // properties and Sets on read-only ones are refused; so are an unknown name, a wrong value type,
  // NaN, and values past ±90° latitude or ±180° longitude. An offset of 15 hours is refused too.
  struct Case {
    const char* method;
    const char* property;
    QVariant value;
    const char* error;
  } const cases[] = {
      {"Get", "Longitude", {}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Get", "ObsTimeFromUTC", {}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Set", "TargetCount", QVariant::fromValue<short>(3),
       "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {"Set", "StrictTime", true, "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {"Get", "Altitude", {}, "org.freedesktop.DBus.Error.UnknownProperty"},
      {"Set", "LocationName", 5.0, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Set", "Longitude", QStringLiteral("west"), "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Set", "Latitude", std::nan(""), "Korvo.AutomationError.E80040000"},
      {"Set", "Latitude", 90.5, "Korvo.AutomationError.E80040000"},
      {"Set", "Longitude", -181.0, "Korvo.AutomationError.E80040000"},
      {"Set", "ObsTimeFromUTC", 15.0, "Korvo.AutomationError.E80040000"},
  };
  // Set takes the value as a variant, so it is wrapped in a QDBusVariant. Get sends only the
  // interface and property name.
  for (const Case& c : cases) {
    QVariantList args{iface, QString::fromLatin1(c.property)};
    if (QString::fromLatin1(c.method) == QLatin1String("Set")) {
      args << QVariant::fromValue(QDBusVariant(c.value));
    }
    const QDBusMessage reply =
        rig.Await(ServiceRig::Call(client, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QString::fromLatin1(c.method), args));
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method << " " << c.property;
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.method << " " << c.property;
  }
  // The refused Sets left the latitude set earlier unchanged.
  EXPECT_EQ(rig.plan.Latitude, 40.25);
  // busctl reads Longitude with its own Get, and its error text calls the property write-only.
  const ClientResult wrong =
      rig.Busctl({QStringLiteral("get-property"), dest, path, iface, QStringLiteral("Longitude")});
  EXPECT_NE(wrong.ExitCode, 0);
  EXPECT_NE(wrong.Err.find("write-only"), std::string::npos) << wrong.Err;
}

// A name of spaces counts as empty, and RA 25 is past 24 hours. Each refusal's message names the
// argument it refuses.
TEST(PlannerOverBus, AddObjectRefusalsNameTheirArgument) {
  ServiceRig rig(StartMode::User);
  for (const auto& [name, ra, error] :
       {std::tuple{"  ", "1", "Korvo Planner: name is empty"},
        std::tuple{"M 31", "25", "Korvo Planner: RA (25) is outside 0 to 24 hours"}}) {
    const ClientResult r =
        rig.Busctl({QStringLiteral("call"), QStringLiteral("Orrelin.Planner"),
                    QStringLiteral("/Planner"), QStringLiteral("Orrelin.Planner"),
                    QStringLiteral("AddObject"), QStringLiteral("sddddd"), QStringLiteral("--"),
                    QString::fromLatin1(name), QString::fromLatin1(ra), QStringLiteral("10"),
                    QString::number(kT0, 'f', 6), QStringLiteral("999"), QStringLiteral("0")});
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(error), std::string::npos) << r.Err;
  }
  // Neither refused add left a row.
  EXPECT_EQ(rig.plan.Count(), 0);
}

TEST(PlannerOverBus, IntrospectionLeavesTheChangeMark) {
  ServiceRig rig(StartMode::User);
  QDBusConnection client = rig.Connect("client");
  PlannerProxy proxy(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), client);
  // The add sets the change mark to row 0 before the introspection runs.
  rig.Await(proxy.AddObject(QStringLiteral("A"), 1, 10, kT0, 0, 0));

  const ClientResult look =
      rig.Busctl({QStringLiteral("introspect"), QStringLiteral("Orrelin.Planner"),
                  QStringLiteral("/Planner")});
  EXPECT_EQ(look.ExitCode, 0) << look.Err;
  for (const char* member : {".AddObject", ".LastChangedTarget", ".Longitude", ".name",
                             "org.freedesktop.DBus.Properties"}) {
    EXPECT_NE(look.Out.find(member), std::string::npos) << member << "\n" << look.Out;
  }
  const QStringList get{QStringLiteral("get-property"), QStringLiteral("Orrelin.Planner"),
                        QStringLiteral("/Planner"), QStringLiteral("Orrelin.Planner"),
                        QStringLiteral("LastChangedTarget")};
  // The first read reports row 0 and clears the mark, so the second read gets -1. The
  // introspection before them left the mark in place.
  EXPECT_EQ(rig.Busctl(get).Out, "n 0\n");
  EXPECT_EQ(rig.Busctl(get).Out, "n -1\n");
}

// The first add's start lies in the past, so the planner shows a note. Inside that note, a second
// add and a child-process read are sent. Neither may run until the note closes, and both then run
// in arrival order.
TEST(PlannerOverBus, CallsWaitWhileAnAddHasItsMessageOpen) {
  ServiceRig rig(StartMode::User);
  QDBusConnection one = rig.Connect("one");
  QDBusConnection two = rig.Connect("two");
  PlannerProxy first(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), one);
  PlannerProxy second(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), two);

  std::vector<std::string> answered;
  std::unique_ptr<QDBusPendingCallWatcher> secondWatch;
  std::unique_ptr<testing::ClientProcess> count;
  // Starts at -1, so the check fails if the hold never ran.
  int rowsDuringMessage = -1;
  // Starts as true, so the check fails if the hold never ran.
  bool secondAnsweredDuringMessage = true;
  // The first add starts in the past: its note stays open while the others call.
  rig.prompter.onMessage = [&] {
    secondWatch = std::make_unique<QDBusPendingCallWatcher>(
        second.AddObject(QStringLiteral("later"), 2, 20, kT0 + 5 * kHour, 0, 0));
    QObject::connect(secondWatch.get(), &QDBusPendingCallWatcher::finished,
                     [&] { answered.push_back("second"); });
    count = std::make_unique<testing::ClientProcess>(
        rig.bus.Address(), QStringLiteral("gdbus"),
        GdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                  {QStringLiteral("Orrelin.Planner"), QStringLiteral("TargetCount")}));
    // Gives both held calls 1.5 seconds to be wrongly answered while the note is still open.
    SpinFor(1500);
    // The first add's own row is not yet in the plan while its note is open.
    rowsDuringMessage = rig.plan.Count();
    secondAnsweredDuringMessage = secondWatch->isFinished() || count->Finished();
  };
  QDBusPendingCallWatcher firstWatch(
      first.AddObject(QStringLiteral("past"), 1, 10, kT0 - 3.0, 0, 0));
  QObject::connect(&firstWatch, &QDBusPendingCallWatcher::finished,
                   [&] { answered.push_back("first"); });

  // Both proxy replies must come back once the note closes.
  ASSERT_TRUE(SpinUntil([&] { return answered.size() == 2; }));
  EXPECT_EQ(rowsDuringMessage, 0) << "nothing ran inside the open message";
  EXPECT_FALSE(secondAnsweredDuringMessage);
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(firstWatch.isError());
  EXPECT_FALSE(secondWatch->isError());
  // The child's read ran after both adds, so it prints two rows.
  const ClientResult counted = count->Wait();
  EXPECT_EQ(counted.Out, "(<int16 2>,)\n") << counted.Err;
  ASSERT_EQ(rig.plan.Count(), 2);
  const core::Plan& plan = rig.plan;
  EXPECT_EQ(plan.At(0).name, "past");
  EXPECT_EQ(plan.At(1).name, "later");
}

// A user dialog holds adds back while reads are still answered; the add runs once the dialog
// closes.
TEST(PlannerOverBus, AnAddWaitsWhileTheUserHasADialogOpen) {
  ServiceRig rig(StartMode::User);
  QDBusConnection one = rig.Connect("one");
  PlannerProxy client(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), one);
  rig.window.modal = true;  // say the user is editing a target
  QDBusPendingCallWatcher add(client.AddObject(QStringLiteral("A"), 1, 10, kT0, 0, 0));
  // Reads are answered meanwhile; the add is not run under the dialog.
  const QDBusMessage count = rig.Await(rig.GetProperty(one, QStringLiteral("TargetCount")));
  ASSERT_EQ(count.type(), QDBusMessage::ReplyMessage) << count.errorMessage().toStdString();
  // 600 ms with the dialog open: the add must still be waiting and the plan empty.
  SpinFor(600);
  EXPECT_FALSE(add.isFinished());
  EXPECT_EQ(rig.plan.Count(), 0);
  rig.window.modal = false;  // the dialog is closed
  ASSERT_TRUE(SpinUntil([&] { return add.isFinished(); }));
  EXPECT_FALSE(add.isError());
  EXPECT_EQ(rig.plan.Count(), 1);
}

// In an automation start, the window is shown for the first client only. It is unloaded and the
// planner ends once the last client has left.
TEST(PlannerOverBus, AutomationStartLifetimeFollowsTheClients) {
  ServiceRig rig(StartMode::Automation);
  const QString one = rig.CallAndStay("one", QStringLiteral("TargetCount"));
  EXPECT_EQ(rig.window.shows, 1);
  const QString two = rig.CallAndStay("two", QStringLiteral("StrictTime"));
  EXPECT_EQ(rig.window.shows, 1) << "one window for every client";

  // One client is still connected, so after 500 ms nothing is unloaded or ended.
  ServiceRig::Leave(one);
  SpinFor(500);
  EXPECT_EQ(rig.window.unloads, 0);
  EXPECT_FALSE(rig.ended);
  ServiceRig::Leave(two);
  ASSERT_TRUE(SpinUntil([&] { return rig.ended; }));
  EXPECT_EQ(rig.window.unloads, 1);

  // Ended: a late caller is told, not left waiting, with the contract's error.
  QDBusConnection late = rig.Connect("late");
  // After the end, a new call gets an error at once instead of hanging until the timeout.
  const QDBusMessage reply = rig.Await(rig.GetProperty(late, QStringLiteral("TargetCount")));
  EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(reply.errorName().toStdString(), "Korvo.AutomationError.E80040000");
  EXPECT_EQ(reply.errorMessage().toStdString(), "Korvo Planner: Korvo Planner has closed");
}

TEST(PlannerOverBus, AClientThatLeavesWithoutWaitingDoesNotKeepThePlanner) {
  // busctl sends the call, does not wait for the answer, and is gone before the call is run.
  ServiceRig rig(StartMode::Automation);
  // With --expect-reply=no, busctl exits right after sending. The call still runs (the window is
  // shown), and the caller, already gone, does not keep the planner alive.
  const ClientResult r = rig.Busctl({QStringLiteral("call"), QStringLiteral("--expect-reply=no"),
                                     QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"),
                                     QStringLiteral("Orrelin.Planner"), QStringLiteral("name"),
                                     QStringLiteral("n"), QStringLiteral("0")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_TRUE(SpinUntil([&] { return rig.ended; }));
  EXPECT_EQ(rig.window.shows, 1) << "the call ran";
  EXPECT_EQ(rig.window.unloads, 1);
  // The client that left was not left counted.
  EXPECT_EQ(rig.planner->ClientCount(), 0u);
}

// An add held by a dialog outlives its client. The planner waits for the dialog, runs the add,
// then ends.
TEST(PlannerOverBus, AClientGoneWhileItsAddWaitsForADialogDoesNotKeepThePlanner) {
  ServiceRig rig(StartMode::Automation);
  const QString stays = rig.CallAndStay("first", QStringLiteral("TargetCount"));
  rig.window.modal = true;  // the user has a dialog open
  QString adderName;
  {
    QDBusConnection adder = rig.Connect("adder");
    adderName = adder.name();
    PlannerProxy proxy(QStringLiteral("Orrelin.Planner"), QStringLiteral("/Planner"), adder);
    // The reply is dropped; only its arrival at the service matters.
    proxy.AddObject(QStringLiteral("M 31"), 0.712, 41.27, kT0, 999, 0);
    SpinFor(300);  // the add arrives and is held
  }
  // Called after the scope closes, so no QDBusConnection of the adder is left.
  ServiceRig::Leave(adderName);  // the client is gone while its add waits
  ServiceRig::Leave(stays);
  SpinFor(600);
  // Both clients are gone, but the open dialog keeps the window loaded.
  EXPECT_FALSE(rig.ended) << "the window stays while the dialog is open";
  EXPECT_EQ(rig.plan.Count(), 0);

  rig.window.modal = false;  // the dialog is closed: the held add lands, then the planner ends
  ASSERT_TRUE(SpinUntil([&] { return rig.ended; }));
  EXPECT_EQ(rig.plan.Count(), 1);
  EXPECT_EQ(rig.window.unloads, 1);
}

// The closing rule answers no: the planner keeps serving, and the next client is served without
// the window being shown again.
TEST(PlannerOverBus, UnsavedPlanAnsweredNoKeepsServing) {
  ServiceRig rig(StartMode::Automation);
  rig.window.unloadAnswer = false;
  // A command-line client: it calls and leaves.
  const ClientResult r =
      rig.Run(QStringLiteral("gdbus"),
              GdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                        {QStringLiteral("Orrelin.Planner"), QStringLiteral("TargetCount")}));
  EXPECT_EQ(r.Out, "(<int16 0>,)\n") << r.Err;
  // The gdbus client left, so Unload is asked once.
  ASSERT_TRUE(SpinUntil([&] { return rig.window.unloads == 1; }));
  SpinFor(300);
  EXPECT_FALSE(rig.ended);
  QDBusConnection next = rig.Connect("next");
  const QDBusMessage reply = rig.Await(rig.GetProperty(next, QStringLiteral("TargetCount")));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(rig.window.shows, 1);
}

// In a user start, clients coming and going never show or unload the window.
TEST(PlannerOverBus, UserStartIgnoresClients) {
  ServiceRig rig(StartMode::User);
  ServiceRig::Leave(rig.CallAndStay("one", QStringLiteral("TargetCount")));
  SpinFor(500);
  EXPECT_EQ(rig.window.shows, 0);
  EXPECT_EQ(rig.window.unloads, 0);
  EXPECT_FALSE(rig.ended);
}

// A second service for the same name must fail to register rather than wait in a queue for the
// name.
TEST(PlannerOverBus, TheNameIsOwnedOnceWithoutQueueing) {
  ServiceRig rig(StartMode::User);
  // Shares the rig's plan, settings, config and window; only the registration is exercised.
  Planner other(rig.plan, rig.settings, *rig.config, rig.window, StartMode::User);
  PlannerService second(other);
  QString why;
  EXPECT_FALSE(second.Register(rig.Connect("second"), &why));
  EXPECT_NE(why.toStdString().find("owned by another program"), std::string::npos)
      << why.toStdString();
}

}  // namespace
}  // namespace korvo::automation
