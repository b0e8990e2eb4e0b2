#pragma once
// The help pages' catalog without a window: the contents tree and the keyword index (data files
// beside the pages), topics ("page.htm#anchor") matched to page files ignoring case, and the
// links and anchors inside a page.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::editor {

/// Every help topic the program opens by name.
namespace topics {
inline constexpr const char* kReadMe = "ReadMe.htm";
inline constexpr const char* kGettingStarted = "GettingStarted.htm";
inline constexpr const char* kFlatOptions = "GettingStarted.htm#flatopts";
inline constexpr const char* kAddTarget = "AddTarget.htm";
inline constexpr const char* kCalFrames = "CalFrames.htm";
inline constexpr const char* kAutoFlat = "AutoFlat.htm";
inline constexpr const char* kExportRtml = "ExportRTML.htm";
inline constexpr const char* kImportMosaic = "ImportMosaic.htm";
inline constexpr const char* kImportSkyData = "ImportSkyData.htm";
inline constexpr const char* kImportSkyTools = "ImportSkyTools.htm";
inline constexpr const char* kDeepSky = "deepsky.htm";
/// The plan-format page the Help menu opens in the web browser.
inline constexpr const char* kPlanFormat = "PlanFormat.htm";
inline constexpr const char* kAll[] = {kReadMe,        kGettingStarted, kFlatOptions, kAddTarget,
                                       kCalFrames,     kAutoFlat,       kExportRtml,  kImportMosaic,
                                       kImportSkyData, kImportSkyTools, kDeepSky,     kPlanFormat};
}  // namespace topics

/// The contents file and the index file inside the help folder.
inline constexpr const char* kContentsFile = "contents.txt";
inline constexpr const char* kIndexFile = "index.txt";

/// A line of the contents ("title|page", two blanks of indent per level) or of the index
/// ("keyword|page#anchor"). Lines starting with "#" are comments.
struct HelpEntry {
  int Level = 0;
  std::string Title;
  std::string Target;  ///< a topic; empty for a contents heading without a page
};

/// Reads a contents or index file; a file that cannot be read gives no entries.
std::vector<HelpEntry> ReadHelpEntries(const std::filesystem::path& file);

struct HelpTopic {
  std::string Page;    ///< "AddTarget.htm"
  std::string Anchor;  ///< "flatopts", or empty
};
HelpTopic SplitTopic(std::string_view topic);

/// The page file in `folder` whose name equals `page` ignoring case; empty when none.
std::filesystem::path FindHelpPage(const std::filesystem::path& folder, std::string_view page);

/// The targets of every href="..." in an HTML page, in order.
std::vector<std::string> PageLinks(std::string_view html);
/// True when the page has an element with id="anchor" or name="anchor".
bool PageHasAnchor(std::string_view html, std::string_view anchor);
/// True for a link that leaves the help (http:, https:, mailto:).
bool IsWebLink(std::string_view link);

}  // namespace korvo::editor
