// The real planner, started by activation from the build tree's service file on a private bus
// (offscreen, a temporary home), driven by gdbus and orrelin-ctl.

#include <gtest/gtest.h>
#include <signal.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "planner/automation/tests/bus_rig.h"

namespace korvo::automation {
namespace {

namespace fs = std::filesystem;
using os::testing::PrivateBus;
using testing::ClientResult;
using testing::GdbusCall;
using testing::SpinUntil;

const QString kOrrelin = QStringLiteral(KORVO_ORRELIN);

class ActivatedPlanner : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ASSERT_FALSE(bus_.Address().empty()) << "dbus-daemon did not start";
  }
  /// The environment the bus gives activated programs, for a planner started here.
  QProcessEnvironment Home() const {
    QProcessEnvironment env;
    const fs::path home = tmp_.Path() / "home";
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QString::fromStdString((home / ".config").string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               QString::fromStdString((home / ".local/share").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
               QString::fromStdString((home / "runtime").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
  }
  ClientResult Run(const QString& program, const QStringList& args, const QByteArray& in = {}) {
    return testing::RunClient(bus_.Address(), program, args, in);
  }
  bool PlannerGone() { return bus_.OwnerPid("Orrelin.Planner") <= 0; }

  testing::TempFolder tmp_;
  PrivateBus bus_{
      tmp_.Path() / "bus",
      {.ServiceFiles = {KORVO_SERVICE_FILE}, .Services = {}, .Home = tmp_.Path() / "home"}};
};

TEST_F(ActivatedPlanner, AGdbusCallStartsItAndItLeavesWithTheClient) {
  const ClientResult r =
      Run(QStringLiteral("gdbus"),
          GdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {QStringLiteral("Orrelin.Planner"), QStringLiteral("TargetCount")}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "(<int16 0>,)\n");
  // An empty plan has nothing to save: the window unloads and the planner ends.
  EXPECT_TRUE(SpinUntil([this] { return PlannerGone(); }, 30000));
}

TEST_F(ActivatedPlanner, CtlBatchAddsAndListsTwoTargets) {
  const ClientResult r = Run(QStringLiteral(KORVO_ORRELIN_CTL), {QStringLiteral("batch")},
                             "# two targets\n"
                             "add 'Target A' 1.5 +10:00:00 2461041.5\n"
                             "add B 3:30:00 -5.25 2026-01-01T04:00 --minalt 20\n"
                             "location 40.25 -105.5 \"Mesa Ridge\"\n"
                             "utc-offset -7\n"
                             "list\n");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Added Target A\nAdded B\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("0\t2026-01-01 00:00:00\t2461041.500000\t"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\tTarget A\n1\t2026-01-01 04:00:00\t2461041.666667\t"), std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.substr(r.Out.size() - 2), "B\n");

  // Wrong usage is found before the planner is asked anything: the planner that was left with
  // an unsaved plan asks its exit question now, and every call would wait for the answer.
  const ClientResult bad =
      Run(QStringLiteral(KORVO_ORRELIN_CTL), {QStringLiteral("batch")}, "\nadd C 1 2 nan\n");
  EXPECT_EQ(bad.ExitCode, 2) << bad.Err;
  EXPECT_NE(bad.Err.find("line 2: START"), std::string::npos) << bad.Err;
}

TEST_F(ActivatedPlanner, CtlErrorsNameSourceAndDescription) {
  // Each client starts a planner that ends when it leaves (nothing to save).
  ClientResult r = Run(QStringLiteral(KORVO_ORRELIN_CTL), {QStringLiteral("status")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "Targets: 0\nStrict time: no\n");
  r = Run(QStringLiteral("gdbus"),
          GdbusCall(QStringLiteral("Orrelin.Planner.name"), {QStringLiteral("0")}));
  EXPECT_NE(r.Err.find("Korvo Planner: Index out of bounds"), std::string::npos) << r.Err;
}

TEST_F(ActivatedPlanner, UserStartIgnoresClientsAndEmbeddingNeedsTheName) {
  QProcessEnvironment env = Home();
  testing::ClientProcess user(bus_.Address(), kOrrelin, {}, {}, env);
  ASSERT_TRUE(SpinUntil([this] { return !PlannerGone(); }, 30000));
  const pid_t pid = bus_.OwnerPid("Orrelin.Planner");
  const ClientResult r =
      Run(QStringLiteral("gdbus"),
          GdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {QStringLiteral("Orrelin.Planner"), QStringLiteral("TargetCount")}));
  EXPECT_EQ(r.Out, "(<int16 0>,)\n") << r.Err;
  testing::SpinFor(1500);
  EXPECT_FALSE(user.Finished()) << "a user start ends only when its window is closed";
  EXPECT_EQ(bus_.OwnerPid("Orrelin.Planner"), pid);

  // The name is taken: an automation start cannot serve and says so.
  const ClientResult embedding =
      testing::ClientProcess(bus_.Address(), kOrrelin, {QStringLiteral("-Embedding")}, {}, env)
          .Wait();
  EXPECT_NE(embedding.ExitCode, 0);
  EXPECT_NE(embedding.Err.find("cannot serve Orrelin.Planner"), std::string::npos) << embedding.Err;

  // A second user start runs without automation and says so.
  testing::ClientProcess second(bus_.Address(), kOrrelin, {}, {}, env);
  std::string err;
  EXPECT_TRUE(SpinUntil([&] { return second.Finished(); }, 4000) == false);
  ::kill(static_cast<pid_t>(second.Pid()), SIGTERM);
  err = second.Wait().Err;
  EXPECT_NE(err.find("running without automation"), std::string::npos) << err;
  EXPECT_TRUE(bus_.EndOwner("Orrelin.Planner"));
}

// No activation file on the bus: orrelin-ctl calls a planner started by hand directly, and says
// what the bus said when none runs.
TEST_F(ActivatedPlanner, CtlReachesAPlannerStartedByHandWithoutAnActivationFile) {
  PrivateBus bare{tmp_.Path() / "bare-bus", {.ServiceFiles = {}, .Services = {}, .Home = {}}};
  ASSERT_FALSE(bare.Address().empty()) << "dbus-daemon did not start";
  const auto ctl = [&bare](const QStringList& args, const QByteArray& in = {}) {
    return testing::RunClient(bare.Address(), QStringLiteral(KORVO_ORRELIN_CTL), args, in);
  };

  ClientResult none = ctl({QStringLiteral("status")});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Err.find("was not provided by any .service files"), std::string::npos) << none.Err;

  testing::ClientProcess user(bare.Address(), kOrrelin, {}, {}, Home());
  ASSERT_TRUE(SpinUntil([&bare] { return bare.OwnerPid("Orrelin.Planner") > 0; }, 30000));
  const ClientResult r = ctl({QStringLiteral("batch")}, "add 'By hand' 1.5 10 2461041.5\nlist\n");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Added By hand\n0\t2026-01-01 00:00:00\t"), std::string::npos) << r.Out;
  EXPECT_TRUE(bare.EndOwner("Orrelin.Planner"));
}

}  // namespace
}  // namespace korvo::automation
