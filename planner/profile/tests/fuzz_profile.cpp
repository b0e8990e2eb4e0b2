// libFuzzer target: any bytes as ActiveProfile.xml. Loading either works or ends the program
// (ProgramEnd, after the message); a profile that loaded must flush to a file that loads again
// with the same values.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "planner/profile/config.h"
#include "planner/time/prompter.h"

namespace {

class SilentPrompter final : public korvo::core::Prompter {
 public:
  void Message(std::string_view, korvo::core::MsgIcon) override {}
  bool AskYesNo(std::string_view) override { return false; }
};

// A scratch folder per fuzzing process, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder()
      : dir_(std::filesystem::temp_directory_path() /
             ("korvo-fuzz-profile-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path Profile() const { return dir_ / korvo::profile::kProfileFileName; }

 private:
  std::filesystem::path dir_;
};

const std::filesystem::path& ProfilePath() {
  static const ScratchFolder scratch;
  static const std::filesystem::path path = scratch.Profile();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& path = ProfilePath();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  SilentPrompter prompter;
  korvo::profile::Config config(path, prompter);
  std::string before;
  std::string presets;
  try {
    before = config.GetProfile("Tessary", "LastPlansFolder", "none");
    for (const auto& [key, item] : config.EnumProfile("Tessary\\Presets"))
      presets += key + "=" + item.value_or("(null)") + ";";
    config.GetProfile("Tessary\\Presets\\P1", "", "");
    config.WriteProfile("Tessary", "ObsName", "Fuzz \xc3\xa9 & <x>");
  } catch (const korvo::profile::ProgramEnd&) {
    return 0;
  }
  config.FlushProfile();

  korvo::profile::Config reread(path, prompter);
  try {
    std::string again;
    for (const auto& [key, item] : reread.EnumProfile("Tessary\\Presets"))
      again += key + "=" + item.value_or("(null)") + ";";
    if (reread.GetProfile("Tessary", "LastPlansFolder", "none") != before) std::abort();
    if (again != presets) std::abort();
    if (reread.GetProfile("Tessary", "ObsName", "") != "Fuzz \xc3\xa9 & <x>") std::abort();
  } catch (const korvo::profile::ProgramEnd&) {
    std::abort();  // our own flush wrote a profile we cannot read
  }
  return 0;
}
