// lumisk-host: a stand-in planetarium that loads the Lumisk plug-in and drives it from a
// script, printing every message box, menu item, clock change and status line the plug-in
// produces. Against a running (or activatable) planner, the adds land in its plan.

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "snplugin/host/test_host.h"

namespace {

// Printed for --help and again after any argument error; it documents every command RunScript
// accepts.
constexpr const char* kUsage =
    "Usage: lumisk-host [--plugin PATH] [SCRIPT]\n"
    "Loads the plug-in (default: liblumisk.so beside this program) and runs the script\n"
    "(default: standard input), one command a line:\n"
    "  load [nofov]              load the plug-in (nofov: the host offers no FOV indicators)\n"
    "  unload                    unload it (its bus connection closes)\n"
    "  now TIME|system           pin the UTC clock, or follow the system clock\n"
    "  time TIME                 the displayed time changed\n"
    "  idle | draw               an idle call; a redraw (prints the status line)\n"
    "  menu NAME RA DEC [ALT]    the context menu for an object (RA hours, Dec and ALT degrees)\n"
    "  add NAME RA DEC [ALT]     add that object (an empty NAME is a bare sky position)\n"
    "  fov                       add the centre of the view\n"
    "  wheel KEYS DELTA          a wheel event (KEYS 4 Shift, 8 Ctrl, 16 middle button)\n"
    "  setup | about             the plug-in's boxes\n"
    "  sleep MS                  wait\n"
    "TIME is YYYY-MM-DDTHH:MM[:SS] in UTC or a Julian date. '#' starts a comment.\n";

// Finds the folder of the running program by asking dladdr which loaded file holds this very
// function. If that fails, it falls back to the working directory. dli_fname may be relative,
// hence absolute().
std::filesystem::path ProgramFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ProgramFolder), &info) != 0 && info.dli_fname) {
    return std::filesystem::absolute(info.dli_fname).parent_path();
  }
  return std::filesystem::current_path();
}

}  // namespace

int main(int argc, char** argv) {
  // Both libraries are expected beside the program. Only the plug-in path can be overridden; the
  // FOV library path is fixed.
  std::filesystem::path plugin = ProgramFolder() / "liblumisk.so";
  const std::filesystem::path fov = ProgramFolder() / "liblumisk-host-fov.so";
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // A trailing --plugin with no value falls through to the next branch and is reported as an
    // unknown option (exit 2).
    if (arg == "--plugin" && i + 1 < argc) {
      plugin = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "lumisk-host: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else if (script.empty()) {
      script = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Stays closed when no script is named, and the script is then read from standard input.
  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::cerr << "lumisk-host: cannot read " << script << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  std::string error;
  auto& host = korvo::lumisk::host::Host::Get();
  const bool ok = host.RunScript(script.empty() ? std::cin : file, std::cout, plugin, fov, &error);
  // Runs whether or not the script failed, so a loaded plug-in still gets its unload operation
  // before exit status 1 or 0.
  host.Unload();
  if (!ok) {
    std::cerr << "lumisk-host: " << error << "\n";
    return 1;
  }
  return 0;
}
