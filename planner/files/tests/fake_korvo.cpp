// A stand-in for the observatory control program on a test's private bus, scripted from its
// command line and writing every request it gets to a log file, one line each:
//   fake-korvo LOG PLANDIR KORVOPATH [--fail MEMBER]
// It owns "Korvo.Application" (/Application: text property "path" = KORVOPATH) and then
// "Korvo.Util" (/Util: object property "Prefs", methods LoadScript(s) and RunScript()); the
// Prefs object's "LocalUser" leads to an object whose "DefaultPlanDir" is PLANDIR. --fail makes
// MEMBER (a method or a property) answer the error Korvo.Error.ScriptError "Script file not
// found".

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Script {
  std::string log;
  std::string planDir;
  std::string korvoPath;
  std::string fail;
};

Script g;

void Log(const std::string& line) {
  if (FILE* f = std::fopen(g.log.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

/// True (with the error set) when the member is told to fail.
bool Failing(const char* member, sd_bus_error* error) {
  if (g.fail != member) return false;
  sd_bus_error_set(error, "Korvo.Error.ScriptError", "Script file not found");
  return true;
}

int GetText(sd_bus* /*bus*/, const char* /*path*/, const char* interface, const char* property,
            sd_bus_message* reply, void* userdata, sd_bus_error* error) {
  Log(std::string("get ") + interface + " " + property);
  if (Failing(property, error)) return -EIO;
  return sd_bus_message_append(reply, "s", static_cast<const std::string*>(userdata)->c_str());
}

int GetObject(sd_bus* /*bus*/, const char* /*path*/, const char* interface, const char* property,
              sd_bus_message* reply, void* userdata, sd_bus_error* error) {
  Log(std::string("get ") + interface + " " + property);
  if (Failing(property, error)) return -EIO;
  return sd_bus_message_append(reply, "o", static_cast<const char*>(userdata));
}

int LoadScript(sd_bus_message* m, void* /*userdata*/, sd_bus_error* error) {
  const char* file = nullptr;
  const int r = sd_bus_message_read(m, "s", &file);
  if (r < 0) return r;
  Log(std::string("call ") + sd_bus_message_get_interface(m) + " LoadScript " + file);
  if (Failing("LoadScript", error)) return -EIO;
  return sd_bus_reply_method_return(m, "");
}

int RunScript(sd_bus_message* m, void* /*userdata*/, sd_bus_error* error) {
  Log(std::string("call ") + sd_bus_message_get_interface(m) + " RunScript");
  if (Failing("RunScript", error)) return -EIO;
  return sd_bus_reply_method_return(m, "");
}

char kPrefsPath[] = "/Util/Prefs";
char kLocalUserPath[] = "/Util/Prefs/LocalUser";

const sd_bus_vtable kUtil[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Prefs", "o", GetObject, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("LoadScript", "s", "", LoadScript, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RunScript", "", "", RunScript, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

const sd_bus_vtable kPrefs[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LocalUser", "o", GetObject, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kLocalUser[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("DefaultPlanDir", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kApplication[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("path", "s", GetText, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fake-korvo LOG PLANDIR KORVOPATH [--fail MEMBER]\n");
    return 2;
  }
  g.log = argv[1];
  g.planDir = argv[2];
  g.korvoPath = argv[3];
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail") == 0 && i + 1 < argc) {
      g.fail = argv[++i];
    }
  }

  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  // Prefs leads to its object, LocalUser to the next: userdata is the path each one answers.
  if (sd_bus_add_object_vtable(bus, nullptr, "/Util", "Korvo.Util", kUtil, kPrefsPath) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, kPrefsPath, "Korvo.Prefs", kPrefs, kLocalUserPath) <
          0 ||
      sd_bus_add_object_vtable(bus, nullptr, kLocalUserPath, "Korvo.LocalUser", kLocalUser,
                               &g.planDir) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/Application", "Korvo.Application", kApplication,
                               &g.korvoPath) < 0) {
    return 1;
  }
  // Korvo.Application first: the bus counts the activation of Korvo.Util as done once that name
  // is taken, and the caller asks for the application right after.
  if (sd_bus_request_name(bus, "Korvo.Application", 0) < 0 ||
      sd_bus_request_name(bus, "Korvo.Util", 0) < 0) {
    return 1;
  }
  for (;;) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
