#include "planner/dialogs/import_rules.h"

#include "planner/dialogs/target_rules.h"

namespace korvo::dialogs {

const ImportTexts& TextsFor(ImportFormat format) {
  static const ImportTexts kMosaic{
      "frmMosaic",
      "Import TheSky Mosaic",
      "Mosaic found on the clipboard. Specify the images to be taken for each element of the "
      "mosaic from the list of presets, and the start time, then click Import.",
      "Wait until this time before starting mosaic frames",
      "ImportMosaic.htm",
      nullptr};
  static const ImportTexts kSkyTools{
      "frmSkyTools",
      "Import SkyTools List",
      "SkyTools list found on the clipboard. Specify the start time of the first object and "
      "other options, then click Import.",
      "Wait until this time before starting SkyTools targets",
      "ImportSkyTools.htm",
      "You must now set up images and start times for your SkyTools targets."};
  static const ImportTexts kSkyData{
      "frmSkyData",
      "Import TheSky Data",
      "TheSky data found on the clipboard. Specify the start time of the first object and other "
      "options, then click Import.",
      "Wait until this time before starting TheSky targets",
      "ImportSkyData.htm",
      "You must now set up images and start times for your TheSky Data targets."};
  switch (format) {
    case ImportFormat::Mosaic:
      return kMosaic;
    case ImportFormat::SkyTools:
      return kSkyTools;
    case ImportFormat::SkyData:
      break;
  }
  return kSkyData;
}

const char* InitialMinAlt(ImportFormat format) {
  return format == ImportFormat::Mosaic ? "45" : "0";
}

bool StartCheckSkipped(ImportFormat format, bool disableTiming) {
  return disableTiming && format != ImportFormat::Mosaic;
}

ImportStartControls ImportChangeRule(ImportFormat format, double start, double earliest,
                                     bool disableTiming) {
  ImportStartControls c;
  c.StartVisible = !disableTiming;
  c.ImportEnabled = start > earliest || StartCheckSkipped(format, disableTiming);
  return c;
}

ImportFieldsRead ReadImportFields(ImportFormat format, std::string_view paText,
                                  std::string_view minAltText, bool hasRotator) {
  ImportFields f;
  if (format == ImportFormat::Mosaic && hasRotator) {
    const std::optional<double> pa = ReadRotatorAngle(paText);
    if (!pa) return {std::nullopt, kBadMosaicPA};
    f.PA = *pa;
  }
  const std::optional<double> minAlt = ReadMinAltitude(minAltText);
  if (!minAlt) return {std::nullopt, kBadMinAlt};
  f.MinAlt = *minAlt;
  return {f, {}};
}

}  // namespace korvo::dialogs
