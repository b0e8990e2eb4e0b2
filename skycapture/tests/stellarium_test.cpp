// The Stellarium binding against a local server of answers recorded from Stellarium: the quick
// capture's centre, a polled selection captured into the fake planner, the wheel's time, the
// clock flag, a wrong password; and how a tool chooses its chart program.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>

#include <QDBusConnection>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "platform/os/testing/private_bus.h"
#include "skycapture/common/capture_logic.h"
#include "skycapture/common/planner_bus.h"
#include "skycapture/common/stellarium_chart.h"
#include "skycapture/common/tool_start.h"
#include "skycapture/common/tool_window.h"
#include "skycapture/tests/fake_services.h"
#include "skycapture/tests/gui_rig.h"

namespace korvo::skycapture {
namespace {

namespace fs = std::filesystem;
// The chart's "now" for these tests; the fixture's chart gets it through a lambda.
constexpr double kNowJd = 2461390.25;
constexpr double kRecordedJd = 2461387.5000561229;  // status.json's time.jday

/// The recorded-answer server on a free port; ended with the test.
class Server {
 public:
  /// `port` 0: any free port.
  explicit Server(const std::string& password, int port = 0) {
    // Prefers /usr/bin/python3 when it exists and otherwise relies on the search path.
    process_.setProgram(fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3");
    process_.setArguments({KORVO_STELLARIUM_SERVER, "--data", KORVO_STELLARIUM_DATA, "--password",
                           QString::fromStdString(password), "--port", QString::number(port)});
    // The server ends with the test process, however that ends.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    // If the start times out, the URL stays empty; the fixture's SetUp then fails the test instead
    // of waiting on a dead server.
    if (!process_.waitForStarted(10000)) return;
    // Waits until a full line has arrived, or until a 10-second wait times out.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    // The server's first line is "PORT n". Only then is the URL set, so a garbled start also
    // leaves it empty.
    if (line.startsWith("PORT ")) url_ = "http://127.0.0.1:" + line.mid(5).toStdString();
  }
  // Kills the server and waits for it, so its port is free once the object is gone. The "no
  // server" and "Stellarium gone" tests depend on this.
  ~Server() {
    process_.kill();
    process_.waitForFinished();
  }
  const std::string& Url() const { return url_; }
  // Reads the port back from the URL, after its last colon, so a restarted server can take the
  // same port.
  int Port() const { return std::stoi(url_.substr(url_.rfind(':') + 1)); }

  // Posts a control request to the test server. The assertion ends only this function on failure,
  // and the calling test carries on with the failure recorded.
  void Control(const std::string& path, const std::string& body) const {
    http::Request r;
    r.method = "POST";
    r.url = url_ + path;
    r.body = body;
    ASSERT_EQ(200, http::Perform(r).status) << path;
  }
  // Returns the posts the server has recorded. Each entry is read as a path at index 0 and a body
  // at index 1.
  nlohmann::json Posts() const {
    http::Request r;
    r.url = url_ + "/__posts";
    return nlohmann::json::parse(http::Perform(r).body);
  }

 private:
  QProcess process_;
  std::string url_;
};

class Stellarium : public ::testing::Test {
 protected:
  Stellarium() { testing::EnsureApplication(); }
  void SetUp() override { ASSERT_FALSE(server.Url().empty()) << "the test server did not start"; }

  // This member must stay declared before the chart, because members are built in declaration
  // order and the chart takes the server's URL when it is built.
  Server server{"sesame"};
  StellariumChart chart{server.Url(), "sesame", [] { return kNowJd; }};
  testing::PinnedTime pinned{kNowJd};
  testing::ScriptedPrompter prompter;
  testing::ScriptedDialogs dialogs;
};

// A fresh fixture means a fresh server with its recorded answers, so Check finds nothing wrong
// before the window opens.
TEST_F(Stellarium, QuickCaptureShowsTheRecordedCentreAndMarker) {
  EXPECT_FALSE(chart.Check());
  BrannockWindow b(chart, &prompter, &dialogs);
  EXPECT_EQ("Stellarium Quick Capture", b.windowTitle());
  b.cmdDispFOVI->click();
  ASSERT_TRUE(dialogs.fovi) << (prompter.messages.empty() ? "" : prompter.messages[0]);
  EXPECT_EQ("05h 35m 13.3s", dialogs.fovi->Ra);
  EXPECT_EQ("-29 51' 16\"", dialogs.fovi->Dec);
  EXPECT_EQ("330.0", dialogs.fovi->Pa);  // turned 30 degrees clockwise: its top points north-west
  EXPECT_NEAR(11.389, chart.CentreSecondValue(chart.Centre()), 1e-3);  // altitude of the view
}

// The rows change properties on the same server one after another, and each change stays for the
// rows below. So the "flipHorz false" row still sees the 390 rotation, and the last row still has
// the mount off. It passes anyway, with 999, because no marker is shown.
TEST_F(Stellarium, TheMarkersAngleIsAPositionAngleOnlyWithNorthUp) {
  const struct {
    const char* id;
    const char* value;
    bool passes;
    double pa;
  } rows[] = {
      {"SpecialMarkersMgr.fovRectangularMarkerRotationAngle", "0", true, 0},
      {"SpecialMarkersMgr.fovRectangularMarkerRotationAngle", "-45", true, 45},
      {"SpecialMarkersMgr.fovRectangularMarkerRotationAngle", "390", true, 330},
      {"StelCore.flipHorz", "true", false, 0},
      {"StelCore.flipHorz", "false", true, 330},
      {"StelMovementMgr.equatorialMount", "false", false, 0},
      {"SpecialMarkersMgr.fovRectangularMarkerDisplayed", "false", true, 999},  // no marker
  };
  for (const auto& row : rows) {
    // Each row sets the marker property on the server, and the chart's Fovis reads it back. The
    // rows expect the position angle to be 360 minus the rotation, wrapped: -45 gives 45 and 390
    // gives 330.
    server.Control("/__property", std::string("id=") + row.id + "&value=" + row.value);
    const FoviCheck c = CheckFovis(chart.Fovis(), FoviNeed::Screen, StellariumTexts());
    EXPECT_EQ(row.passes, c.Passed) << row.id << "=" << row.value;
    if (row.passes) {
      EXPECT_DOUBLE_EQ(row.pa, c.PositionAngle) << row.id << "=" << row.value;
    } else {
      EXPECT_EQ(
          "Stellarium's FOV marker gives a position angle only with the equatorial mount "
          "(Ctrl+M) and the view not flipped.",
          c.Message);
    }
  }
}

// Turning the clock off posts timerate=0. Turning it back on posts the chart's now with a rate of
// 1/86400, one day per 86400 seconds. After that the chart's time reads kNowJd, not the recorded
// date.
TEST_F(Stellarium, StatusGivesThePlaceTheTimeAndTheClockFlag) {
  EXPECT_NEAR(48.8534, chart.Number(kPropLatitude), 1e-4);
  EXPECT_NEAR(2.3488, chart.Number(kPropLongitude), 1e-4);
  EXPECT_EQ("Paris", chart.Text(kPropLocation));
  EXPECT_DOUBLE_EQ(kRecordedJd, chart.Number(kPropChartJd));
  EXPECT_EQ(1, chart.Number(kPropClockFlag));  // recorded at real time
  chart.SetNumber(kPropClockFlag, 0);
  EXPECT_EQ(0, chart.Number(kPropClockFlag));
  chart.SetNumber(kPropClockFlag, 1);
  EXPECT_EQ(1, chart.Number(kPropClockFlag));
  EXPECT_DOUBLE_EQ(kNowJd, chart.Number(kPropChartJd));
  const nlohmann::json posts = server.Posts();
  // Exactly two posts are expected, one for each write of the clock flag.
  ASSERT_EQ(2u, posts.size());
  EXPECT_EQ("/api/main/time", posts[0][0]);
  EXPECT_EQ("timerate=0", posts[0][1]);
  EXPECT_EQ("time=2461390.25&timerate=1.1574074074074073e-05", posts[1][1]);
}

// A Shift notch moves 30 minutes from the recorded date and posts it in a single request. The
// chart then reads the new time back.
TEST_F(Stellarium, AWheelNotchPostsTheNewTime) {
  BrannockWindow b(chart, &prompter, &dialogs);
  b.MouseWheelRolled(kWheelShift, 120);
  const nlohmann::json posts = server.Posts();
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ("/api/main/time", posts[0][0]);
  const std::string body = posts[0][1];
  ASSERT_EQ(0u, body.rfind("time=", 0)) << body;
  EXPECT_NEAR(kRecordedJd + 30.0 / 1440, std::stod(body.substr(5)), 1e-9);
  EXPECT_NEAR(kRecordedJd + 30.0 / 1440, chart.Number(kPropChartJd), 1e-9);
}

// Serves a fake planner on a private D-Bus so the window talks to it through PlannerBus, just as
// it would to a real planner.
TEST_F(Stellarium, PlanCaptureTakesThePolledSelectionIntoThePlanner) {
  testing::TempFolder tmp;
  os::testing::PrivateBus bus(tmp.Path() / "bus");
  testing::FakePlanner planner;
  testing::ServedObject served(bus.Address(), "Orrelin.Planner", "/Planner", &planner, false);
  ASSERT_TRUE(served.Ok());
  const QString name = "stellarium-client";
  {
    const QDBusConnection client =
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
    PlannerBus link(client);
    PelterinWindow w(chart, link, pinned.Time(), &prompter, &dialogs);
    w.Start();
    EXPECT_EQ("Paris", planner.Location().toStdString());

    // The server is told to report a selection only after a delay, so the first poll below finds
    // nothing and the second one finds the object.
    server.Control("/__select", "after=2");
    w.cmdCapture->click();
    EXPECT_TRUE(w.tmrPoll->isActive());
    EXPECT_EQ("Click an object in Stellarium (Esc cancels)", w.lblFeedback->text().toStdString());
    // The capture has to stay open while nothing is selected, and nothing may reach the planner
    // yet.
    w.PollSelection();  // not yet
    EXPECT_TRUE(w.CaptureMode());
    EXPECT_TRUE(planner.Added().isEmpty());
    w.PollSelection();
    EXPECT_FALSE(w.CaptureMode());
    EXPECT_EQ((std::vector<std::string>{"Great Orion Nebula"}), dialogs.shown);
    ASSERT_EQ(1, planner.Added().size());
    const testing::FakeAdd add = planner.Added()[0];
    EXPECT_EQ("Great Orion Nebula", add.Name.toStdString());
    // The recorded right ascension is in degrees; the planner is expected to receive hours, the
    // degrees divided by 15.
    EXPECT_NEAR(83.82788868432102 / 15, add.Ra, 1e-12);
    EXPECT_NEAR(-5.390726552443724, add.Dec, 1e-12);
    // The start is the chart's recorded date, not the test's now. The position angle of an object
    // capture is 999.
    EXPECT_DOUBLE_EQ(kRecordedJd, add.StartJD);
    EXPECT_EQ(999, add.Pa);
    EXPECT_NEAR(21.76139259338379, add.MinAlt, 1e-12);
    EXPECT_NE("Click an object in Stellarium (Esc cancels)", w.lblFeedback->text().toStdString());
    const nlohmann::json posts = server.Posts();
    ASSERT_FALSE(posts.empty());
    // The first post is the scripting call that clears the selection when the capture starts.
    EXPECT_EQ("/api/scripts/direct", posts[0][0]);
    EXPECT_EQ("code=core.selectObjectByName(%22%22%2C%20false)", posts[0][1]);
    w.End();
  }
  // Disconnects by name only after the block has ended, once the connection copy is destroyed.
  QDBusConnection::disconnectFromBus(name);
}

// Per row, only the posts made after "before" are compared, so each row sees its own clearing
// calls. With scripting off, the scripting call is still posted first, and then the focus call is
// posted.
TEST_F(Stellarium, TheObjectSelectedBeforeCanBePickedAgainOnceTheSelectionIsCleared) {
  // The scripting call clears it; where scripting is off, a focus call that clears it will do.
  const struct {
    const char* scripting;
    const char* focusClears;
    std::vector<std::string> posted;
  } rows[] = {
      {"1", "0", {"/api/scripts/direct"}},
      {"0", "1", {"/api/scripts/direct", "/api/main/focus"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("scripting ") + row.scripting);
    server.Control("/__scripting", row.scripting);
    server.Control("/__focus_clears", row.focusClears);
    const std::size_t before = server.Posts().size();
    server.Control("/__select", "after=0");
    // Reading the selection first makes the chart see the object as selected before the clear.
    chart.SelectedObjects();  // selected before the capture starts
    chart.ClearSelection();
    const nlohmann::json posts = server.Posts();
    std::vector<std::string> posted;
    for (std::size_t i = before; i < posts.size(); ++i) posted.push_back(posts[i][0]);
    EXPECT_EQ(row.posted, posted);
    EXPECT_EQ(0, chart.SelectedObjects());
    server.Control("/__select", "after=0");  // the user clicks the same object
    EXPECT_EQ(1, chart.SelectedObjects());
  }
}

// The chart remembers what was selected before the capture and reports nothing while that object
// stays selected, even as drift moves its position. It counts the object again only after some
// other selection, empty sky included, has been seen in between.
TEST_F(Stellarium, ASelectionLeftFromBeforeIsNotTaken) {
  // Neither way clears it: the selection from before counts only after another one.
  server.Control("/__scripting", "0");
  server.Control("/__focus_clears", "0");  // as 0.22 does
  server.Control("/__select", "after=0");
  chart.ClearSelection();
  EXPECT_EQ(0, chart.SelectedObjects());
  server.Control("/__drift", "ra=0.01");  // a planet moves as the chart clock runs
  EXPECT_EQ(0, chart.SelectedObjects());
  server.Control("/__select", "after=-1");  // the user clicks empty sky...
  EXPECT_EQ(0, chart.SelectedObjects());
  server.Control("/__select", "after=0");  // ...then the same object again
  EXPECT_EQ(1, chart.SelectedObjects());
  EXPECT_EQ("Great Orion Nebula", chart.ObjectNames(0)[0]);
}

// A refused password makes Check return a message naming the URL and the settings file, and reads
// throw SkyChartError. An empty password gets its own message.
TEST_F(Stellarium, AWrongPasswordOrNoServerGetsAClearMessage) {
  const std::string file = "/home/u/.config/Korvo Planner/Sky Capture.ini";
  StellariumChart wrong(server.Url(), "open", {}, file);
  EXPECT_EQ("Stellarium's Remote Control plug-in at " + server.Url() +
                " refused the password set in " + file +
                ". Put the password of the plug-in's settings there as Password.",
            wrong.Check().value_or(""));
  EXPECT_THROW(wrong.Number(kPropChartJd), SkyChartError);
  StellariumChart unset(server.Url(), "", {}, file);
  EXPECT_EQ("Stellarium's Remote Control plug-in at " + server.Url() +
                " asks for a password, and no password is set. Put the password of the "
                "plug-in's settings as Password in " +
                file + ".",
            unset.Check().value_or(""));

  // A port nobody listens on: the server's own, once it is gone.
  std::string url;
  {
    // This server is destroyed at the end of the block, and its destructor waits for it to end, so
    // the URL names a port with nothing behind it.
    Server gone("x");
    url = gone.Url();
  }
  StellariumChart none(url, "");
  const std::string message = none.Check().value_or("");
  EXPECT_NE(std::string::npos, message.find("Stellarium does not answer at " + url)) << message;
  EXPECT_NE(std::string::npos, message.find("Remote Control plug-in")) << message;
}

// With planner timing on, every tick reads the chart's clock, so the tick notices when the server
// is gone.
TEST_F(Stellarium, WhileStellariumIsGoneTheLineSaysSoAndTheButtonsComeBackWithIt) {
  testing::TempFolder tmp;
  os::testing::PrivateBus bus(tmp.Path() / "bus");
  testing::FakePlanner planner;
  planner.SetStrict(true);  // timing on: every tick reads the chart's clock
  testing::ServedObject served(bus.Address(), "Orrelin.Planner", "/Planner", &planner, false);
  ASSERT_TRUE(served.Ok());
  const QString name = "stellarium-gone";
  {
    const QDBusConnection client =
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
    PlannerBus link(client);
    auto own = std::make_unique<Server>("sesame");
    const int port = own->Port();
    StellariumChart mine(own->Url(), "sesame", [] { return kNowJd; });
    PelterinWindow w(mine, link, pinned.Time(), &prompter, &dialogs);
    w.Start();
    const std::string before = w.lblFeedback->text().toStdString();
    EXPECT_TRUE(w.cmdCenterSky->isEnabled()) << before;
    // A status answer read just before may still be used for a moment, so the loop below keeps
    // ticking until the label changes.
    own.reset();  // Stellarium stops (the last status read may serve a moment longer)
    testing::SpinUntil([&] {
      w.TimerTick();
      return w.lblFeedback->text().contains("does not answer");
    });
    EXPECT_NE(std::string::npos,
              w.lblFeedback->text().toStdString().find("Stellarium does not answer"))
        << w.lblFeedback->text().toStdString();
    EXPECT_FALSE(w.cmdCenterSky->isEnabled());
    EXPECT_FALSE(w.cmdCapture->isEnabled());
    // Restarting on the same port lets the same chart object reach the server again.
    own = std::make_unique<Server>("sesame", port);  // and comes back
    ASSERT_FALSE(own->Url().empty());
    // The new server starts from its recorded time. Moving the chart back to now plus 30 minutes
    // makes the label match the one read before the stop.
    mine.SetNumber(kPropChartJd, kNowJd + 30.0 / 1440);  // a fresh start shows its own time
    w.TimerTick();
    EXPECT_EQ(before, w.lblFeedback->text().toStdString());
    EXPECT_TRUE(w.cmdCenterSky->isEnabled());
    EXPECT_TRUE(w.cmdCapture->isEnabled());
    w.End();
  }
  QDBusConnection::disconnectFromBus(name);
}

// Runs the real Pelterin program against the test server, through a settings file in a temporary
// config folder. For each signal, the program must stop the chart clock at start and post the
// real-time rate again before it exits normally.
TEST_F(Stellarium, PelterinEndedBySignalPutsTheClockBack) {
  testing::TempFolder tmp;
  os::testing::PrivateBus bus(tmp.Path() / "bus");
  testing::FakePlanner planner;
  planner.SetStrict(true);  // timing on: Pelterin stops Stellarium's clock at its start
  testing::ServedObject served(bus.Address(), "Orrelin.Planner", "/Planner", &planner, false);
  ASSERT_TRUE(served.Ok());
  const fs::path config = tmp.Path() / "config";
  fs::create_directories(config / "Korvo Planner");
  std::ofstream(config / "Korvo Planner" / "Sky Capture.ini")
      << "[General]\nSky=stellarium\nUrl=" << server.Url() << "\nPassword=sesame\n";
  // The private bus, home, config folder and offscreen platform keep the child away from the
  // user's session and settings.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.Address()));
  env.insert("HOME", QString::fromStdString(tmp.Path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Searches every recorded post for a time post whose body contains the given text.
  const auto posted = [&](const std::string& body) {
    for (const auto& post : server.Posts()) {
      if (post[0] == "/api/main/time" && post[1].get<std::string>().find(body) != std::string::npos)
        return true;
    }
    return false;
  };
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Resets the server's clock to real time before each run, so the stop at start is posted
    // again.
    server.Control("/__clock", "real");
    QProcess pelterin;
    pelterin.setProcessEnvironment(env);
    pelterin.start(KORVO_PELTERIN, QStringList{});
    ASSERT_TRUE(pelterin.waitForStarted(10000));
    ASSERT_TRUE(testing::SpinUntil([&] { return posted("timerate=0"); }, 60000))
        << pelterin.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(pelterin.processId()), signal);
    ASSERT_TRUE(pelterin.waitForFinished(30000));
    EXPECT_EQ(QProcess::NormalExit, pelterin.exitStatus());
    EXPECT_TRUE(posted("timerate=1.1574074074074073e-05")) << server.Posts().dump();
  }
}

// With no TheSky on the bus, OpenChart tries Stellarium at the given URL. A server that answers
// but wants a password is still chosen and saved, and the password error is returned. When nothing
// answers, the message tells how to choose, and the saved choice stays thesky.
TEST_F(Stellarium, TheFirstStartWithoutTheSkyTakesStellariumWhenItAnswers) {
  testing::TempFolder tmp;
  os::testing::PrivateBus bus(tmp.Path() / "bus");  // no TheSky on it
  const QString name = "first-start";
  {
    const QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
    const fs::path file = tmp.Path() / "Sky Capture.ini";
    std::string error;
    std::optional<ToolOptions> o =
        LoadOptions({"pelterin", QString::fromStdString("--url=" + server.Url())}, file, &error);
    ASSERT_TRUE(o) << error;
    // It answers, but wants the password: chosen all the same, and the password is asked for.
    EXPECT_FALSE(OpenChart(*o, connection, &error));
    EXPECT_NE(std::string::npos, error.find("no password is set")) << error;
    EXPECT_NE(std::string::npos, error.find(file.string())) << error;
    o = LoadOptions({"pelterin"}, file, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ("stellarium", o->Sky);
    fs::remove(file);
    o = LoadOptions({"pelterin", QString::fromStdString("--url=" + server.Url())}, file, &error);
    ASSERT_TRUE(o) << error;
    // The password is set only on the loaded options, not in the file, and is enough for OpenChart
    // to succeed.
    o->Password = "sesame";
    std::unique_ptr<SkyChart> picked = OpenChart(*o, connection, &error);
    ASSERT_TRUE(picked) << error;
    EXPECT_EQ("Stellarium", picked->ProgramName());
    EXPECT_TRUE(LoadOptions({"pelterin"}, file, &error)->Sky == "stellarium")
        << "the choice is kept";

    // Nothing answers: the message says how to choose, naming the settings file.
    fs::remove(file);
    o = LoadOptions({"pelterin", "--url=http://127.0.0.1:9"}, file, &error);
    ASSERT_TRUE(o);
    EXPECT_FALSE(OpenChart(*o, connection, &error));
    EXPECT_NE(std::string::npos, error.find("start with --sky=stellarium")) << error;
    EXPECT_NE(std::string::npos, error.find("Sky=stellarium in " + file.string())) << error;
    EXPECT_EQ("thesky", LoadOptions({"pelterin"}, file, &error)->Sky);
  }
  QDBusConnection::disconnectFromBus(name);
}

// With no settings file, LoadOptions creates one holding thesky and the default URL, readable only
// by its owner. The file's values are then read, and arguments given on the command line override
// them.
TEST(ToolOptions, SettingsFileThenArguments) {
  testing::EnsureApplication();
  testing::TempFolder tmp;
  const fs::path file = tmp.Path() / "Sky Capture.ini";
  std::string error;
  std::optional<ToolOptions> o = LoadOptions({"pelterin"}, file, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ("thesky", o->Sky);
  EXPECT_EQ("http://127.0.0.1:8090", o->Url);
  struct stat st {};
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);  // it may hold a password

  std::ofstream(file) << "[General]\nSky=stellarium\nUrl=http://10.0.0.2:8090\nPassword=pw\n";
  o = LoadOptions({"pelterin"}, file, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ("stellarium", o->Sky);
  EXPECT_EQ("pw", o->Password);
  o = LoadOptions({"pelterin", "--sky=thesky", "--url=http://127.0.0.1:9000"}, file, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ("thesky", o->Sky);
  EXPECT_EQ("http://127.0.0.1:9000", o->Url);

  const struct {
    const char* arg;
    const char* error;
  } bad[] = {
      {"--sky=cartes", "The chart program \"cartes\" is not known. Use thesky or stellarium."},
      {"--bogus",
       "Unknown argument \"--bogus\". Use --sky=thesky|stellarium and "
       "--url=http://host:port."},
      {"--url=127.0.0.1:8090",
       "The Stellarium address \"127.0.0.1:8090\" must start with http://."},
  };
  // Each bad argument fails the load with the exact message, even after a valid --sky.
  for (const auto& row : bad) {
    EXPECT_FALSE(LoadOptions({"pelterin", "--sky=stellarium", row.arg}, file, &error)) << row.arg;
    EXPECT_EQ(row.error, error);
  }
}

}  // namespace
}  // namespace korvo::skycapture
