#pragma once
// The plan as an RTML 2.3 document for the observatory's queue scheduler: the export dialog's
// values (behind a seam the window fills with frmRTML), the mapping of every row to an RTML
// request or target, and the write of the text Tabbrin produced and checked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "planner/files/plan_writer.h"
#include "planner/files/save_plan_as.h"
#include "planner/files/save_services.h"

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core

namespace korvo::files {

/// The scheduler's minimum sky condition, as the item values of cbSkyCondition.
enum class RtmlSky : std::int16_t { Poor = 1, Fair = 2, Good = 3, Excellent = 4 };

struct RtmlSkyItem {
  std::string_view Text;
  RtmlSky Value;
};
/// cbSkyCondition's list, in its order; the second ("Good") is the first showing's choice.
inline constexpr RtmlSkyItem kRtmlSkyItems[] = {{"Excellent", RtmlSky::Excellent},
                                                {"Good", RtmlSky::Good},
                                                {"Fair", RtmlSky::Fair},
                                                {"Poor", RtmlSky::Poor}};

/// What the export dialog frmRTML hands back after one showing.
struct RtmlExportChoices {
  std::int16_t Answer = 2;     ///< 1 after OK; 2 after Cancel or closing: nothing is written
  bool SinglePlan = false;     ///< rbOnePlan: one request holds every target
  std::string SinglePlanName;  ///< txtPlanName as typed (the request's ID in single-plan mode)
  double MinAlt = 0;           ///< degrees, set by OK in single-plan mode; 0 = no horizon
  std::string Project;         ///< txtProject as typed
  std::string Observer;        ///< txtObserver as typed
  RtmlSky SkyCondition = RtmlSky::Good;
  bool MoonAvoidance = true;  ///< chkMoonAvoid
};

/// The dialog, shown modally over the main window. It is created once and hidden between
/// exports, so mode, plan name, minimum altitude, sky condition and moon box keep their values;
/// before every showing the observer becomes the login name and the project is emptied.
class RtmlExportDialog {
 public:
  virtual ~RtmlExportDialog() = default;
  /// Shows the dialog and returns its values once it is hidden again.
  virtual RtmlExportChoices Show() = 0;
};

// The dialog's own rules, here so every implementation shows the same texts.

inline constexpr std::string_view kRtmlCaution =
    "Use with caution: it's easy to create a plan that will never meet constraints or will "
    "occupy a very large block of time, thus defeating the purpose of the scheduler!";
inline constexpr std::string_view kMinAltNotANumber = "The minimum altitude is not a number.";
inline constexpr std::string_view kMinAltOutOfRange =
    "The minimum altitude must be between 0 and 90 degrees.";

/// cmdOK is enabled when the observer and the project, trimmed of blanks, are not empty and,
/// in single-plan mode, the trimmed plan name is not empty either.
bool RtmlOkEnabled(std::string_view observer, std::string_view project, bool singlePlan,
                   std::string_view planName);

/// OK's reading of txtMinAlt in single-plan mode.
struct RtmlMinAltCheck {
  std::optional<double> Degrees;  ///< 0 to 90 inclusive
  std::string_view Warning;       ///< when refused: the dialog stays open after it
};
RtmlMinAltCheck CheckRtmlMinAlt(std::string_view text);
/// The same range rule for a value that is already a number.
RtmlMinAltCheck CheckRtmlMinAlt(double degrees);

/// A row the scheduler cannot take; the message names it and says what to do.
class RtmlRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The document for the plan's rows, first to last: ISO-8859-1 bytes exactly as Tabbrin's XML
/// returns them (formatted, checked against the built-in schema). Throws RtmlRefusal for a
/// kind the scheduler cannot take, and AutomationError for whatever Tabbrin refuses (a value
/// out of range, a document the schema rejects such as one without requests).
/// `context` gives the contact's user (the login name) and the version in the descriptions.
std::string RenderRtml(const core::Plan& plan, const RtmlExportChoices& choices,
                       const WriterContext& context);

/// The e-mail address written on the contact: a placeholder the user replaces.
inline constexpr std::string_view kRtmlContactEmail = "fill-in-your-email@example.com";

/// The RTML export behind the save command's seam.
class RtmlExport final : public RtmlExporter {
 public:
  /// Everything is owned by the caller and must outlive the export. The document never
  /// replaces `profile` or one of `protectedFiles` (korvo-plan's input).
  RtmlExport(core::Plan& plan, core::Prompter& prompter, RtmlExportDialog& dialog,
             DocumentOpener& opener, WriterContext context, std::filesystem::path profile,
             std::vector<ProtectedFile> protectedFiles = {});

  /// Runs the dialog, builds the document and writes it to `path` in one atomic save, opens it
  /// in the text editor without waiting and clears the plan's pending-edits and plan-changed
  /// flags. Cancel writes nothing. A refused row, a Tabbrin error or a file that cannot be
  /// written is shown (exclamation) and leaves the file and the plan as they were: false then.
  bool ExportRtml(const std::string& path) override;

 private:
  core::Plan& plan_;
  core::Prompter& prompter_;
  RtmlExportDialog& dialog_;
  DocumentOpener& opener_;
  WriterContext context_;
  std::filesystem::path profile_;
  std::vector<ProtectedFile> protected_;
};

}  // namespace korvo::files
