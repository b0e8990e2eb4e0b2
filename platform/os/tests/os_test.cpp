#include "platform/os/os.h"
#include "platform/os/testing/private_bus.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <time.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvo::os {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::tzset();
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (saved_.count(name)) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "korvo-os-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(OsTimeZone, SnapshotFollowsThePosixRuleInTz) {
  struct Case {
    const char* tz;
    long offset;
    int isDst;
  } const cases[] = {
      {"UTC0", 0, 0},
      {"EST5", -5 * 3600, 0},
      {"<+0530>-5:30", 5 * 3600 + 1800, 0},
      {"MST7MDT,0/0,J365/25", -6 * 3600, 1},  // daylight time all year round
  };
  EnvGuard env;
  for (const auto& c : cases) {
    env.Set("TZ", c.tz);
    ::tzset();
    const TimeZoneSnapshot zone = ReadTimeZone();
    EXPECT_EQ(zone.UtcOffsetSeconds, c.offset) << c.tz;
    EXPECT_EQ(zone.IsDst, c.isDst) << c.tz;
  }

  // A rule with a change-over: the offset matches whichever half of the year today is in.
  env.Set("TZ", "MST7MDT,M3.2.0,M11.1.0");
  ::tzset();
  const TimeZoneSnapshot mountain = ReadTimeZone();
  EXPECT_EQ(mountain.UtcOffsetSeconds, mountain.IsDst > 0 ? -21600 : -25200);
}

TEST(OsTimeZone, ChangingTzBetweenReadsTakesEffect) {
  EnvGuard env;
  env.Set("TZ", "UTC0");
  EXPECT_EQ(ReadTimeZone().UtcOffsetSeconds, 0);
  env.Set("TZ", "EST5");  // no tzset here: the reader must pick the change up itself
  EXPECT_EQ(ReadTimeZone().UtcOffsetSeconds, -18000);
}

TEST(OsLocalClock, ReadsTheWallClockInTheLocalZone) {
  EnvGuard env;
  for (const auto& [tz, offset] :
       {std::pair{"UTC0", 0L}, std::pair{"EST5", -18000L}, std::pair{"<+0530>-5:30", 19800L}}) {
    env.Set("TZ", tz);
    // time() may read the coarse clock, a tick behind the one the reading uses.
    timespec before{}, after{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    const LocalClockReading r = ReadLocalClock();
    ::clock_gettime(CLOCK_REALTIME, &after);
    std::tm fields{};
    fields.tm_year = r.Year - 1900;
    fields.tm_mon = r.Month - 1;
    fields.tm_mday = r.Day;
    fields.tm_hour = r.Hour;
    fields.tm_min = r.Minute;
    fields.tm_sec = r.Second;
    const std::time_t asUtc = ::timegm(&fields) - offset;
    EXPECT_GE(asUtc, before.tv_sec) << tz;
    EXPECT_LE(asUtc, after.tv_sec) << tz;
    EXPECT_GE(r.Microsecond, 0);
    EXPECT_LT(r.Microsecond, 1000000);
  }
}

TEST(OsIdentity, LoginNameAndExecutableFolder) {
  const auto name = LoginName();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  EXPECT_EQ(name->find_first_of(" \t"), std::string::npos);

  const fs::path exe = ExecutableFolder();
  EXPECT_TRUE(fs::exists(exe / "platform_os_tests")) << exe;

  // Run from the build tree: the installed layout is absent, so the source data folder is used
  // when the checkout has one.
  const fs::path data = DataFolder();
  if (fs::is_directory(KORVO_SOURCE_DATA_DIR)) {
    EXPECT_EQ(data, fs::path(KORVO_SOURCE_DATA_DIR));
  } else {
    EXPECT_TRUE(data.empty()) << data;
  }
}

class OsUserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    home_ = tmp_.Path() / "home";
    fs::create_directories(home_);
    env_.Set("HOME", home_.string());
    env_.Unset("XDG_CONFIG_HOME");
  }
  TempDir tmp_;
  EnvGuard env_;
  fs::path home_;
};

TEST_F(OsUserFolders, DocumentsFolderFromUserDirsOrDefault) {
  struct Case {
    const char* name;
    const char* configHome;  // relative to the temporary folder; null: unset
    const char* userDirs;    // content of user-dirs.dirs; null: no file
    std::string expected;    // relative to the temporary folder
  } const cases[] = {
      {"no file", nullptr, nullptr, "home/Documents"},
      {"home relative", nullptr,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente \xC3\x9C\"\n",
       "home/Dokumente \xC3\x9C"},
      {"braces and trailing slash", nullptr, "XDG_DOCUMENTS_DIR=\"${HOME}/Papers/\"\n",
       "home/Papers"},
      {"later line wins", nullptr,
       "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "home/Second"},
      {"relative path ignored", nullptr, "XDG_DOCUMENTS_DIR=\"Documents2\"\n", "home/Documents"},
      {"other key only", nullptr, "XDG_DOCUMENTS_DIRS=\"$HOME/Wrong\"\n", "home/Documents"},
      {"XDG_CONFIG_HOME", "cfg", "XDG_DOCUMENTS_DIR=\"$HOME/From Cfg\"\n", "home/From Cfg"},
      {"relative XDG_CONFIG_HOME ignored", "relative-cfg", nullptr, "home/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    fs::remove_all(tmp_.Path() / "cfg");
    fs::create_directories(home_);
    fs::path configHome = home_ / ".config";
    if (c.configHome) {
      const std::string value = std::string(c.configHome) == "cfg" ? (tmp_.Path() / "cfg").string()
                                                                   : std::string(c.configHome);
      env_.Set("XDG_CONFIG_HOME", value);
      if (fs::path(value).is_absolute()) configHome = value;
    } else {
      env_.Unset("XDG_CONFIG_HOME");
    }
    if (c.userDirs) WriteFile(configHome / "user-dirs.dirs", c.userDirs);

    const fs::path documents = DocumentsFolder();
    EXPECT_EQ(documents, tmp_.Path() / c.expected);
    EXPECT_TRUE(fs::is_directory(documents));
  }
}

TEST_F(OsUserFolders, DocumentsFolderAbsolutePathAndUncreatableFolder) {
  const fs::path elsewhere = tmp_.Path() / "elsewhere" / "My \"Docs\"";
  WriteFile(home_ / ".config" / "user-dirs.dirs",
            "XDG_DOCUMENTS_DIR=\"" + (tmp_.Path() / "elsewhere").string() + "/My \\\"Docs\\\"\"\n");
  EXPECT_EQ(DocumentsFolder(), elsewhere);
  EXPECT_TRUE(fs::is_directory(elsewhere));

  // A file where the folder should be: no folder can be made, the answer is empty.
  WriteFile(home_ / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/blocked/Docs\"\n");
  WriteFile(home_ / "blocked", "a file");
  EXPECT_EQ(DocumentsFolder(), fs::path());
}

TEST_F(OsUserFolders, ConfigFolderIsCreatedOwnerOnly) {
  const fs::path expected = home_ / ".config" / "Korvo Planner";
  EXPECT_EQ(ConfigFolder(), expected);
  EXPECT_EQ(Mode(expected), 0700u);
  EXPECT_EQ(ConfigFolder(), expected);  // an existing folder is fine

  env_.Set("XDG_CONFIG_HOME", (tmp_.Path() / "xdg" / "conf").string());
  EXPECT_EQ(ConfigFolder(), tmp_.Path() / "xdg" / "conf" / "Korvo Planner");
  EXPECT_EQ(Mode(tmp_.Path() / "xdg" / "conf" / "Korvo Planner"), 0700u);

  WriteFile(tmp_.Path() / "file", "x");
  env_.Set("XDG_CONFIG_HOME", (tmp_.Path() / "file").string());
  EXPECT_THROW(ConfigFolder(), fs::filesystem_error);
}

TEST(OsSessionBusProbe, AnswersFromARealBus) {
  TempDir tmp;
  testing::PrivateBus daemon(
      tmp.Path(),
      {.ServiceFiles = {}, .Services = {{"MaxIm.CCDCamera", "/bin/false"}}, .Home = {}});
  ASSERT_FALSE(daemon.Address().empty()) << "dbus-daemon did not start";
  EnvGuard env;
  env.Set("DBUS_SESSION_BUS_ADDRESS", daemon.Address());

  // A second connection owns a name for the duration of the test.
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_open_user(&raw), 0);
  const std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> owner(
      raw, &sd_bus_flush_close_unref);
  ASSERT_GE(sd_bus_request_name(owner.get(), "Korvo.Test.Owned", 0), 0);

  SessionBusProbe probe;
  struct Case {
    const char* progId;
    bool installed;
  } const cases[] = {
      {"MaxIm.CCDCamera", true},   // activatable from the service folder, not running
      {"Korvo.Test.Owned", true},  // running, not activatable
      {"Korvo.Util", false},      {"not a bus name!", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(probe.IsInstalled(c.progId), c.installed) << c.progId;
}

TEST(OsSessionBusProbe, NoBusMeansNotInstalled) {
  TempDir tmp;
  EnvGuard env;
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp.Path() / "no-such-socket").string());
  SessionBusProbe probe;
  EXPECT_FALSE(probe.IsInstalled("MaxIm.CCDCamera"));
  env.Set("DBUS_SESSION_BUS_ADDRESS", "garbage");
  EXPECT_FALSE(probe.IsInstalled("MaxIm.CCDCamera"));
}

}  // namespace
}  // namespace korvo::os
