// "Get From MaxIm" against a fake camera program on a private session bus: the bus starts the
// fake by activation, as it would start the real program.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/maxim_camera.h"
#include "platform/os/testing/private_bus.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;

/// Sets an environment variable for the scope of a test.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class CameraBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-maxim-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    profile::ObservatorySettings s;
    s.HasFilters = true;
    s.Filter = {"L", "R", "G", "B", "", "", "", "", "", "Keep"};
    ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(s), *config_, prompter_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// The lines the fake wrote.
  std::vector<std::string> Asked() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "asked.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  /// Runs "Get From MaxIm" once; the dialog's filter boxes afterwards.
  std::vector<std::string> GetFromMaxIm() {
    PrefsServices services{*config_, prompter_, true};
    services.Camera = [] { return ConnectCameraProgram(5000); };
    frmPrefs dialog(std::move(services));
    dialog.cmdGetFromMaxIm_Click();
    std::vector<std::string> boxes;
    for (QLineEdit* box : dialog.txtFilterName) boxes.push_back(box->text().toStdString());
    return boxes;
  }

  fs::path dir_;
  ScriptedPrompter prompter_;
  std::unique_ptr<profile::Config> config_;
};

TEST_F(CameraBusTest, GetFromMaxImOnAPrivateBus) {
  const std::string log = (dir_ / "asked.log").string();
  struct Case {
    const char* what;
    const char* script;  ///< the fake's options; nullptr: no camera program on the bus
    std::vector<std::string> asked;
    const char* message;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"link off: switched on and back off",
       "--names 3",
       {"get LinkEnabled", "set LinkEnabled true", "get FilterNames", "set LinkEnabled false"},
       nullptr,
       {"F0", "F1", "F2", "B", "", "", "", "", "", "Keep"}},
      {"link on: left on",
       "--link-on --names 10",
       {"get LinkEnabled", "get FilterNames"},
       nullptr,
       {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}},
      {"absent", nullptr, {}, kNoMaxImScripting, {"L", "R", "G", "B", "", "", "", "", "", "Keep"}},
      {"set refused",
       "--refuse-set",
       {"get LinkEnabled", "set LinkEnabled true"},
       kNoCameraLink,
       {"L", "R", "G", "B", "", "", "", "", "", "Keep"}},
      {"wrong type",
       "--link-on --wrong-type",
       {"get LinkEnabled", "get FilterNames"},
       kNoFilterList,
       {"L", "R", "G", "B", "", "", "", "", "", "Keep"}},
      {"eleven names: ten filled, not switched back",
       "--names 11",
       {"get LinkEnabled", "set LinkEnabled true", "get FilterNames"},
       kNoFilterList,
       {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log);
    prompter_.said.clear();
    os::testing::PrivateBus::Options options;
    if (c.script != nullptr) {
      options.Services.emplace_back(kCameraProgId,
                                    std::string(KORVO_FAKE_MAXIM) + " " + log + " " + c.script);
    }
    const fs::path busDir = dir_ / "bus";
    fs::remove_all(busDir);
    os::testing::PrivateBus bus(busDir, options);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    EnvVar env("DBUS_SESSION_BUS_ADDRESS", bus.Address());

    EXPECT_EQ(GetFromMaxIm(), c.boxes);
    EXPECT_EQ(Asked(), c.asked);
    if (c.message == nullptr) {
      EXPECT_TRUE(prompter_.said.empty()) << prompter_.said[0].text;
    } else {
      ASSERT_EQ(prompter_.said.size(), 1u);
      EXPECT_EQ(prompter_.said[0].text, c.message);
    }
  }
}

TEST_F(CameraBusTest, NoBusGivesTheFirstMessage) {
  EnvVar env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-such-bus").string());
  const std::vector<std::string> boxes = GetFromMaxIm();
  EXPECT_EQ(boxes[0], "L");
  EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{kNoMaxImScripting});
}

TEST_F(CameraBusTest, BusErrorsBecomeAutomationErrors) {
  os::testing::PrivateBus bus(dir_ / "bus");
  ASSERT_FALSE(bus.Address().empty());
  EnvVar env("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  BusObject object("Nobody.Here", 2000);
  try {
    object.Get("Anything");
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Code(), kObjectError);
    EXPECT_EQ(e.Source(), "Nobody.Here");
    EXPECT_NE(e.Description().find("ServiceUnknown"), std::string::npos) << e.Description();
  }
  EXPECT_THROW(BusObject("NoDot", 2000), AutomationError);
}

}  // namespace
}  // namespace korvo::ui
