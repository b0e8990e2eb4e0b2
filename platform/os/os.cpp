#include "platform/os/os.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

namespace korvo::os {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The passwd entry of the effective user, copied out of the reentrant lookup's buffer.
struct PasswdEntry {
  std::string name;
  std::string home;
};

std::optional<PasswdEntry> LookUpEffectiveUser() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr) return std::nullopt;
    return PasswdEntry{pw.pw_name ? pw.pw_name : "", pw.pw_dir ? pw.pw_dir : ""};
  }
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// $HOME, else the home folder of the passwd entry; empty when neither is known.
fs::path HomeFolder() {
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) {
    if (auto user = LookUpEffectiveUser()) home = user->home;
  }
  return home;
}

// $XDG_CONFIG_HOME when it is an absolute path (relative ones are to be ignored), else
// $HOME/.config; empty when no home is known.
fs::path ConfigHome() {
  const fs::path configHome = EnvOrEmpty("XDG_CONFIG_HOME");
  if (configHome.is_absolute()) return configHome;
  const fs::path home = HomeFolder();
  return home.empty() ? fs::path() : home / ".config";
}

// The value of one shell-style assignment as user-dirs.dirs writes it: double-quoted with
// backslash escapes, or bare. Returns the text with quotes and escapes removed.
std::string UnquoteShellValue(std::string_view value) {
  value = Trim(value);
  if (value.empty() || value.front() != '"') {
    return std::string(value.substr(0, value.find_first_of(" \t#")));
  }
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs with $HOME expanded; empty when absent or not usable.
fs::path DocumentsFromUserDirs(const fs::path& configHome, const fs::path& home) {
  std::ifstream in(configHome / "user-dirs.dirs");
  if (!in) return {};
  fs::path result;
  std::string line;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#' || text.substr(0, kKey.size()) != kKey) continue;
    text.remove_prefix(kKey.size());
    text = Trim(text);
    if (text.empty() || text.front() != '=') continue;
    const std::string value = UnquoteShellValue(text.substr(1));
    std::string_view rest = value;
    bool fromHome = false;
    for (const std::string_view var : {std::string_view("${HOME}"), std::string_view("$HOME")}) {
      if (rest.substr(0, var.size()) == var &&
          (rest.size() == var.size() || rest[var.size()] == '/')) {
        rest.remove_prefix(var.size());
        fromHome = true;
        break;
      }
    }
    if (fromHome && home.empty()) continue;
    const fs::path candidate =
        fromHome ? fs::path(home.string() + std::string(rest)) : fs::path(rest);
    // Only absolute paths are allowed; a later line overrides an earlier one.
    if (candidate.is_absolute()) result = candidate.lexically_normal();
  }
  // "$HOME/Documents/" names the same folder as "$HOME/Documents".
  if (!result.empty() && !result.has_filename() && result != result.root_path()) {
    result = result.parent_path();
  }
  return result;
}

// Creates every missing folder of `path` with `mode`. Returns the error of the first failure.
std::error_code CreateFolders(const fs::path& path, mode_t mode) {
  fs::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      return {errno, std::generic_category()};
    }
  }
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace

TimeZoneSnapshot ReadTimeZone() {
  // localtime_r need not look at TZ again; tzset makes a changed zone take effect.
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_gmtoff, local.tm_isdst};
}

LocalClockReading ReadLocalClock() {
  ::tzset();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000)};
}

std::optional<std::string> LoginName() {
  const auto user = LookUpEffectiveUser();
  if (!user) return std::nullopt;
  const std::string_view name = Trim(user->name);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

fs::path DocumentsFolder() {
  const fs::path home = HomeFolder();
  const fs::path configHome = ConfigHome();
  fs::path documents;
  if (!configHome.empty()) documents = DocumentsFromUserDirs(configHome, home);
  if (documents.empty()) {
    if (home.empty()) return {};
    documents = home / "Documents";
  }
  if (CreateFolders(documents, 0777)) return {};
  return documents;
}

fs::path ConfigFolder() {
  const fs::path configHome = ConfigHome();
  if (configHome.empty()) {
    throw fs::filesystem_error("Cannot find the home folder",
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  const fs::path folder = configHome / "Korvo Planner";
  // The folder holds the profile with the observatory password: owner-only from the start.
  if (const auto ec = CreateFolders(folder, 0700)) {
    throw fs::filesystem_error("Cannot create the settings folder", folder, ec);
  }
  return folder;
}

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

fs::path DataFolder() {
  std::error_code ec;
  const fs::path exeFolder = ExecutableFolder();
  if (!exeFolder.empty()) {
    const fs::path installed = (exeFolder / ".." / KORVO_INSTALL_DATA_SUBDIR).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed;
  }
  const fs::path source = KORVO_SOURCE_DATA_DIR;
  if (fs::is_directory(source, ec)) return source;
  return {};
}

}  // namespace korvo::os
