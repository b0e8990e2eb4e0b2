#pragma once
// The main window's clipboard imports (mnuMosaic, mnuSkyTools, mnuSkyData): the unsaved-edits
// question, the clipboard's text, its reader, the import dialog, the run, the list refresh.

#include <functional>
#include <string>

#include "planner/files/clipboard_import.h"

class QWidget;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core
namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile
namespace korvo::editor {
class ImageSetEditor;
}

namespace korvo::ui {

class PresetSeam;
struct WindowSeams;

/// The clipboard's plain text, UTF-8; "" when it holds none.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  virtual std::string Text() = 0;
};

/// The desktop's clipboard (not the X11 selection).
class QtClipboard final : public ClipboardSource {
 public:
  std::string Text() override;
};

/// What the import commands work with; owned by the caller.
struct ImportServices {
  core::Plan& Plan;
  const profile::ObservatorySettings& Settings;
  core::Prompter& Prompter;
  profile::Config& Config;  ///< the presets of a mosaic's image sets
  ClipboardSource& Clipboard;
  PresetSeam* Presets = nullptr;
  std::function<void(const std::string& topic)> ShowHelp;
};

/// One import command. Declining the unsaved-edits question ends it; a clipboard text the format
/// does not read is told before any dialog; Cancel, or a preset value that does not read, leaves
/// the plan as it was. `listClick` (lstTargets_Click) runs after a run.
void ImportFromClipboard(files::ClipboardFormat format, const ImportServices& services,
                         editor::ImageSetEditor& editor, QWidget* owner,
                         const std::function<void()>& listClick);

/// Fills the window's ImportMosaic, ImportSkyTools and ImportSkyData seams; `services` is called
/// for each command. The seams are handed the main window (frmMain).
void AddImportSeams(WindowSeams& seams, std::function<ImportServices()> services);

}  // namespace korvo::ui
