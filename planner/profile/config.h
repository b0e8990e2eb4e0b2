#pragma once
// The observatory profile "ActiveProfile.xml": registry-like keys (elements, lower-cased path
// components, "\" or "/" separators) holding named string values (<value name="...">) and one
// description (the key element's first attribute). Changed in memory; written by FlushProfile.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "planner/profile/ordered_dict.h"
#include "planner/time/prompter.h"
#include "platform/xml/xml.h"

namespace korvo::profile {

/// The program must end now (a fatal profile error was already shown to the user).
/// main() turns it into an exit with ExitCode.
class ProgramEnd : public std::runtime_error {
 public:
  ProgramEnd(std::string message, int exitCode = 1)
      : std::runtime_error(std::move(message)), ExitCode(exitCode) {}
  int ExitCode;
};

inline constexpr const char* kProfileFileName = "ActiveProfile.xml";

class Config {
 public:
  /// `profileFile` is the full path of ActiveProfile.xml; nothing is read until first use.
  Config(std::filesystem::path profileFile, core::Prompter& prompter);
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  const std::filesystem::path& ProfilePath() const noexcept { return path_; }

  /// The value `name` under `key`, or `def`; an empty name reads the key's description.
  std::string GetProfile(std::string_view key, std::string_view name, std::string_view def);
  /// Sets a value (or, with an empty name, the key's description), creating the key.
  void WriteProfile(std::string_view key, std::string_view name, std::string_view value);
  /// True when the profile file can hold `text` (UTF-8 of characters XML 1.0 allows).
  static bool CanStore(std::string_view text);
  /// Subkeys of `key` in document order: element name -> first attribute's text (nullopt when
  /// the subkey has no attribute). Unknown key: empty.
  OrderedDict<std::optional<std::string>> EnumProfile(std::string_view key);
  xml::Node CreateProfileKey(std::string_view key);
  /// The key's element, or an empty Node (also for a path XPath rejects). "" is the root.
  xml::Node FindProfileKey(std::string_view key);
  /// Removes the key and everything under it (in memory only). An unknown key does nothing.
  void DeleteProfileKey(std::string_view key);
  /// Writes the in-memory document, pretty-printed, atomically and owner-only. Throws
  /// text::FileError / xml::XmlError when it cannot; the old file is then left whole.
  void FlushProfile();
  /// Forgets the in-memory document; the next access reads the file again.
  void DiscardProfile();

 private:
  void EnsureLoaded();
  std::filesystem::path path_;
  core::Prompter& prompter_;
  std::optional<xml::Document> doc_;
};

}  // namespace korvo::profile
