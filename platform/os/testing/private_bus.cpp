#include "platform/os/testing/private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace korvo::os::testing {

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

/// The Name= line of a service file.
std::string ServiceName(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Name=", 0) == 0) return line.substr(5);
  }
  return {};
}

struct Bus {
  sd_bus* bus = nullptr;
  explicit Bus(const std::string& address) {
    if (sd_bus_new(&bus) < 0) return;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
      sd_bus_unref(bus);
      bus = nullptr;
    }
  }
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

}  // namespace

PrivateBus::PrivateBus(const fs::path& dir, const Options& options) {
  const fs::path services = dir / "services";
  fs::create_directories(services);
  for (const auto& [name, exec] : options.Services) {
    WriteFile(services / (name + ".service"),
              "[D-BUS Service]\nName=" + name + "\nExec=" + exec + "\n");
    names_.push_back(name);
  }
  for (const fs::path& file : options.ServiceFiles) {
    fs::copy_file(file, services / file.filename(), fs::copy_options::overwrite_existing);
    names_.push_back(ServiceName(file));
  }
  const fs::path config = dir / "session.conf";
  WriteFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path=" +
                (dir / "bus").string() +
                "</listen>\n"
                "  <servicedir>" +
                services.string() +
                "</servicedir>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");

  // The daemon's environment is what activated programs start with.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["QT_QPA_PLATFORM"] = "offscreen";
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  env.erase("DBUS_SESSION_BUS_ADDRESS");
  if (!options.Home.empty()) {
    const fs::path home = options.Home;
    for (const char* sub : {".config", ".local/share", ".cache", "Documents", "runtime"}) {
      fs::create_directories(home / sub);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / ".config").string();
    env["XDG_DATA_HOME"] = (home / ".local/share").string();
    env["XDG_CACHE_HOME"] = (home / ".cache").string();
    env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  const std::string configArg = "--config-file=" + config.string();
  std::vector<char*> argv = {
      const_cast<char*>("dbus-daemon"),       const_cast<char*>(configArg.c_str()),
      const_cast<char*>("--nofork"),          const_cast<char*>("--nosyslog"),
      const_cast<char*>("--print-address=3"), nullptr};
  if (::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The daemon prints its address once it listens.
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (pid_ > 0 && ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    address_ += c;
  }
  ::close(fds[0]);
}

PrivateBus::~PrivateBus() {
  if (!address_.empty()) {
    for (const std::string& name : names_) EndOwner(name);
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

pid_t PrivateBus::OwnerPid(const std::string& name) const {
  if (address_.empty() || name.empty()) return -1;
  Bus bus(address_);
  if (bus.bus == nullptr) return -1;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::uint32_t pid = 0;
  const int r = sd_bus_call_method(bus.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", &error,
                                   &reply, "s", name.c_str());
  const bool ok = r >= 0 && sd_bus_message_read(reply, "u", &pid) >= 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return ok ? static_cast<pid_t>(pid) : -1;
}

bool PrivateBus::EndOwner(const std::string& name) const {
  using namespace std::chrono_literals;
  pid_t pid = OwnerPid(name);
  if (pid <= 0) return true;
  // Not our child (the daemon started it): the name going away tells us it has ended.
  ::kill(pid, SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  bool killed = false;
  while ((pid = OwnerPid(name)) > 0) {
    if (!killed && std::chrono::steady_clock::now() - start > 5s) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (std::chrono::steady_clock::now() - start > 15s) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace korvo::os::testing
