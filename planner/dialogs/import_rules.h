#pragma once
// The clipboard import dialogs' rules without the window (frmMosaic, frmSkyTools, frmSkyData):
// their fixed texts, when the start box is checked, what Import may do and what it reads.
// Times are planner-local day-count date-times.

#include <optional>
#include <string>
#include <string_view>

#include "planner/files/clipboard_import.h"

namespace korvo::dialogs {

using ImportFormat = files::ClipboardFormat;

inline constexpr const char* kStartNotAfterLast =
    "The start time must be in the future, and after the last existing target in the plan.";
inline constexpr const char* kBadMosaicPA =
    "The PA is not a valid number between 0 and 360 degrees.";

/// The texts that differ between the three dialogs.
struct ImportTexts {
  const char* FormName;     ///< "frmMosaic"
  const char* Caption;      ///< the window title
  const char* Instruction;  ///< the label at the top
  const char* PickerTip;    ///< dtpStartTime's tool tip
  const char* HelpTopic;    ///< hypHelp's page
  const char* Done;         ///< the information box after Import; null for the mosaic
};
const ImportTexts& TextsFor(ImportFormat format);

/// txtMinAlt at load: "45" for a mosaic, "0" for the lists.
const char* InitialMinAlt(ImportFormat format);

/// Leaving the start box is not checked on the list dialogs with timing disabled.
bool StartCheckSkipped(ImportFormat format, bool disableTiming);

/// The change rule of the start box (it also runs at load).
struct ImportStartControls {
  bool StartVisible = false;   ///< dtpStartTime and its two labels
  bool ImportEnabled = false;  ///< cmdImport
};
ImportStartControls ImportChangeRule(ImportFormat format, double start, double earliest,
                                     bool disableTiming);

/// What Import reads: PA (the mosaic's, with a rotator; else 0) then the minimum altitude. The
/// first that does not read gives its message.
struct ImportFields {
  double PA = 0;
  double MinAlt = 0;
};
struct ImportFieldsRead {
  std::optional<ImportFields> Fields;
  std::string Error;
};
ImportFieldsRead ReadImportFields(ImportFormat format, std::string_view paText,
                                  std::string_view minAltText, bool hasRotator);

}  // namespace korvo::dialogs
