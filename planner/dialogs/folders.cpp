#include "planner/dialogs/folders.h"

#include "planner/files/plan_writer.h"

namespace korvo::dialogs {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// Byte offset where the character at `index` (0-based) begins; text.size() past the end.
std::size_t OffsetOfCharacter(std::string_view text, std::size_t index) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i])) && i > 0) continue;
    if (chars == index) return i;
    ++chars;
  }
  return text.size();
}

}  // namespace

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || !IsContinuation(static_cast<unsigned char>(text[i]))) ++n;
  }
  return n;
}

std::string DefaultImagesFolder(std::string_view documents) {
  return std::string(documents) + "/Korvo Astronomy/Images";
}

std::string DefaultCalFolder(std::string_view documents) {
  return DefaultImagesFolder(documents) + "/Calibration";
}

std::string FolderDisplayText(std::string_view folder, std::string_view defaultFolder) {
  if (folder.empty()) return kDefaultFolderText;
  if (!defaultFolder.empty() && folder.substr(0, defaultFolder.size()) == defaultFolder) {
    const std::string_view rest = folder.substr(defaultFolder.size());
    // Inside only when the prefix ends at a folder boundary: ".../ImagesOld" is elsewhere.
    if (rest.empty() || rest.front() == '/' || defaultFolder.back() == '/') {
      std::string shown = kDefaultFolderText;
      if (!rest.empty() && rest.front() != '/') shown += '/';
      return shown + std::string(rest);
    }
  }
  if (!files::HasRoot(folder) && folder.front() != '/' && folder.front() != '\\') {
    return std::string(kDefaultFolderText) + "/" + std::string(folder);
  }
  const std::size_t chars = CharacterCount(folder);
  if (chars < 21) return std::string(folder);
  return "..." + std::string(folder.substr(OffsetOfCharacter(folder, chars - 20)));
}

std::string StoredFolder(std::string_view displayText, std::string_view chosenFolder) {
  const std::string_view prefix = kDefaultFolderText;
  if (displayText.substr(0, prefix.size()) != prefix) return std::string(chosenFolder);
  if (CharacterCount(displayText) < 11) return {};
  return std::string(displayText.substr(OffsetOfCharacter(displayText, 10)));
}

std::string BrowseStartFolder(std::string_view chosenFolder, std::string_view defaultFolder) {
  if (chosenFolder.empty()) return std::string(defaultFolder);
  if (files::HasRoot(chosenFolder)) return std::string(chosenFolder);
  return std::string(defaultFolder) + "/" + std::string(chosenFolder);
}

}  // namespace korvo::dialogs
