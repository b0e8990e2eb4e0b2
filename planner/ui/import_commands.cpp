/*
 * Runs the clipboard imports in a fixed order: the editor's BeginAdd, parsing the clipboard text
 * for the format, the frmImport dialog, the preset image sets for mosaics, then RunImport and the
 * list refresh. Every early return comes before RunImport, so it leaves the plan unchanged.
 * AddImportSeams wraps this in one closure per format, which fetches fresh services on each run
 * and acts only when its owner is a frmMain.
 */
#include "planner/ui/import_commands.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <optional>

#include "planner/core/plan.h"
#include "planner/editor/image_set_editor.h"
#include "planner/profile/settings.h"
#include "planner/time/prompter.h"
#include "planner/ui/frm_import.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/seams.h"

namespace korvo::ui {

std::string QtClipboard::Text() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // With no clipboard object the text is "", as for a clipboard without text.
  if (clipboard == nullptr) return {};
  return clipboard->text(QClipboard::Clipboard).toStdString();
}

void ImportFromClipboard(files::ClipboardFormat format, const ImportServices& services,
                         editor::ImageSetEditor& editor, QWidget* owner,
                         const std::function<void()>& listClick) {
  // When BeginAdd returns false, the command ends before the clipboard is even read.
  if (!editor.BeginAdd()) return;
  const files::ParsedText parsed = files::ParseClipboardText(format, services.Clipboard.Text());
  if (!parsed.Ok()) {
    services.Prompter.Message(parsed.Error, core::MsgIcon::Exclamation);
    return;
  }
  files::ImportChoices choices;
  {
    frmImport dialog(format,
                     ImportDialogContext{services.Plan, services.Settings, services.Prompter,
                                         services.Presets, services.ShowHelp},
                     owner);
    dialog.ShowModal(owner);
    if (dialog.Cancel()) return;
    choices.StartLocal = dialog.StartTime();
    // Only mosaics use the dialog's PA; other formats get 0.
    choices.PA = format == files::ClipboardFormat::Mosaic ? dialog.PA() : 0;
    choices.MinAlt = dialog.MinAlt();
    choices.Dithering = dialog.chkDither->isChecked();
    if (format == files::ClipboardFormat::Mosaic) {
      // Every preset value is read before the first frame is added.
      const files::MosaicSets sets =
          files::MosaicImageSets(services.Settings, services.Config, dialog.SelectedPreset());
      if (!sets.Ok()) {
        services.Prompter.Message(sets.Error, core::MsgIcon::Exclamation);
        return;
      }
      choices.Sets = sets.Sets;
    }
  }
  // The parsed records and the gathered choices are applied only after every dialog and preset
  // step has passed.
  files::RunImport(services.Plan, parsed.Records, choices);
  if (listClick) listClick();
}

void AddImportSeams(WindowSeams& seams, std::function<ImportServices()> services) {
  // Each call builds the seam for one format. services is captured by value and called at each
  // run, and owners other than frmMain are ignored without a message.
  auto command = [services](files::ClipboardFormat format) {
    return [services, format](QWidget* owner) {
      auto* window = dynamic_cast<frmMain*>(owner);
      if (window == nullptr) return;
      ImportFromClipboard(format, services(), window->Editor(), window,
                          [window] { window->lstTargets_Click(); });
    };
  };
  seams.ImportMosaic = command(files::ClipboardFormat::Mosaic);
  seams.ImportSkyTools = command(files::ClipboardFormat::SkyTools);
  seams.ImportSkyData = command(files::ClipboardFormat::SkyData);
}

}  // namespace korvo::ui
