#pragma once
// Image folders of the target and calibration dialogs: the stored form (empty for the default
// folder, a path relative to it, or an absolute path) and the text the dialogs show for it.
// Paths use "/"; lengths count characters, not bytes.

#include <string>
#include <string_view>

namespace korvo::dialogs {

/// The text shown for the default folder and in front of a folder inside it.
inline constexpr const char* kDefaultFolderText = "(default)";

/// documents + "/Korvo Astronomy/Images".
std::string DefaultImagesFolder(std::string_view documents);
/// documents + "/Korvo Astronomy/Images/Calibration".
std::string DefaultCalFolder(std::string_view documents);

/// The display form of a stored or chosen folder: "(default)" for none; "(default)" + the rest
/// for a folder inside `defaultFolder` (a folder merely starting with the same letters is not
/// inside it); "(default)/" + a relative folder; otherwise the folder itself, or "..." + its
/// last 20 characters when it is longer than 20.
std::string FolderDisplayText(std::string_view folder, std::string_view defaultFolder);

/// What OK stores: `chosenFolder` when the shown text does not begin with "(default)", else
/// the shown text after "(default)/" (empty for the default folder itself).
std::string StoredFolder(std::string_view displayText, std::string_view chosenFolder);

/// Where the folder picker starts: the default folder when nothing is chosen, a folder with a
/// root as it is, a relative one inside the default folder.
std::string BrowseStartFolder(std::string_view chosenFolder, std::string_view defaultFolder);

/// The number of characters of UTF-8 text (bytes that are not UTF-8 count one each).
std::size_t CharacterCount(std::string_view text);

}  // namespace korvo::dialogs
