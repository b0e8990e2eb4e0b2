#pragma once
// frmPrefs ("Korvo Planner - Preferences"): the observatory and the user's habits, filled from
// the profile and saved through SaveSettings. It never writes the settings record: the main
// window reloads it after the dialog closes.

#include <QDialog>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planner/profile/settings.h"
#include "planner/ui/maxim_camera.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvo::core {
class Prompter;
}
namespace korvo::profile {
class Config;
}

namespace korvo::ui {

class ToolTip;

/// Checks a remote observatory login (domain, user name, password); the result is its own to
/// tell.
using LoginTester =
    std::function<void(const std::string& domain, const std::string& user, const std::string& pw)>;

inline constexpr const char* kNoMaxImScripting = "Failed to connect to MaxIm for scripting";
inline constexpr const char* kNoCameraLink = "Failed to connect to camera. Cannot get filter list.";
inline constexpr const char* kNoFilterList = "Failed to retrieve filter list from MaxIm.";

struct PrefsServices {
  PrefsServices(profile::Config& config, core::Prompter& prompter, bool maxImPresent = false)
      : Config(config), Prompter(prompter), MaxImPresent(maxImPresent) {}
  profile::Config& Config;
  core::Prompter& Prompter;
  bool MaxImPresent;                                 ///< start-up's probe of the camera program
  std::function<void(const std::string&)> ShowHelp;  ///< help at a topic
  std::function<void(QWidget*)> ShowPresets;         ///< frmPresets, modal
  CameraFactory Camera;                              ///< none: "Get From MaxIm" cannot connect
  LoginTester TestLogin;                             ///< none: "Test" stays disabled
  /// The plan has targets: the settings that re-time it or change its filter list are shown
  /// disabled and keep their stored values.
  bool TimingLocked = false;
};

/// Why the timing and filter settings are disabled while the plan has targets.
inline constexpr const char* kTimingLockedText =
    "Clear or save the plan to change timing and filters.";

class frmPrefs final : public QDialog {
 public:
  explicit frmPrefs(PrefsServices services, QWidget* parent = nullptr);
  ~frmPrefs() override;

  /// The fields as the user left them.
  profile::PrefsForm Form() const;
  /// OK: saves; closes only when the save succeeded.
  void cmdOK_Click();
  void cmdPresets_Click();
  void cmdGetFromMaxIm_Click();
  void cmdObsTest_Click();
  /// The balloon of a control (null when it has none).
  ToolTip* Balloon(const QWidget* control) const;

  std::array<QLineEdit*, 10> txtFilterName{};
  QPushButton *cmdGetFromMaxIm, *cmdPresets;
  QLineEdit *txtBin1Time, *txtBin2Time, *txtBin3Time, *txtBin4Time, *txtMaxUnguided,
      *txtGuiderStartTime, *txtGuiderSettleTime, *txtFilterSwitchTime, *txtPointingUpdateTime,
      *txtAutoFocusTime, *txtSlewRate;
  QCheckBox *chkAFAtPlanStart, *chkAFBetweenFilters, *chkAFBeforeTarget, *chkAFPeriodic;
  QLineEdit* txtAFInterval;
  QCheckBox *chkHasFilters, *chkInternalGuider, *chkHasRotator;
  QCheckBox *chkEnableFlatPlans, *chkSpecifyFlatPlans;
  QLineEdit* txtFlatCount;
  QLabel* hypFlatHelp;
  QLineEdit *txtDefCount, *txtDefInterval, *txtDefBinning;
  QCheckBox* chkDefDither;
  QLineEdit* txtObsName;
  QCheckBox* chkObsLocTime;
  QLineEdit* txtUTCOffset;
  QLabel* lblUTCOffset;
  QLineEdit *txtObsDomain, *txtObsUsername, *txtObsPassword;
  QPushButton* cmdObsTest;
  QLineEdit *txtObsLatitude, *txtObsLongitude, *txtObsElevation, *txtHorizonAlt, *txtDarkSunAlt,
      *txtMoonMinSep;
  QCheckBox *chkDisableBalloons, *chkReusablePlans, *chkDisableTiming;
  QCheckBox* chkWarnSkyOnSave;
  QLabel* hypHelp;
  QLabel* lblTimingLocked;  ///< shown while the plan's timing settings are locked
  QPushButton *cmdOK, *cmdCancel;

 protected:
  void done(int result) override;

 private:
  void BuildControls();
  void CreateBalloons();
  void LoadForm();
  void chkHasFilters_Click();
  void UpdateFilterLocks();
  void FilterNameChanged();
  void chkAFPeriodic_Click();
  void chkEnableFlatPlans_Click();
  void chkObsLocTime_Click();
  void chkDisableTiming_Click();
  void UpdateLoginControls();
  void SetBalloons(bool on);
  bool Save();
  void FocusField(const std::string& name);
  /// Disables the plan-timing controls while the plan has targets.
  void ApplyTimingLock();

  PrefsServices svc_;
  bool loading_ = false;
  bool storedDisableBalloons_ = false;
  profile::PrefsForm loaded_;  ///< the form as loaded (the locked fields keep these values)
  std::vector<std::pair<std::string profile::PrefsForm::*, QLineEdit*>> texts_;
  std::vector<std::pair<bool profile::PrefsForm::*, QCheckBox*>> checks_;
  std::map<const QWidget*, std::unique_ptr<ToolTip>> balloons_;
};

}  // namespace korvo::ui
