#pragma once
// Stellarium through its Remote Control plug-in (HTTP and JSON). The chart document's
// properties map to the plug-in's status and time calls; a click is Stellarium's own selection,
// polled; the one FOVI is its rectangular FOV marker. Qt-free.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "skycapture/common/sky_chart.h"

namespace korvo::http {
struct Request;
}

namespace korvo::skycapture {

inline constexpr const char* kStellariumDefaultUrl = "http://127.0.0.1:8090";
/// Stellarium's time rate is in Julian days per second of real time: 1/86400 is real time.
inline constexpr double kRealTimeRate = 1.0 / 86400.0;

class StellariumChart final : public SkyChart {
 public:
  /// `url` without a trailing slash; Basic authentication with an empty user and `password`.
  /// `nowJd` gives the present Julian date (UTC); tests pin it. `settingsFile` is where the
  /// password is set, for the messages that say so.
  StellariumChart(std::string url, std::string password, std::function<double()> nowJd = {},
                  std::string settingsFile = {});

  /// The start-up check: GET /api/main/status. nullopt when it answers, else the message naming
  /// the address and the plug-in.
  std::optional<std::string> Check();
  /// The last Check reached the plug-in (whatever it answered).
  bool Answered() const { return answered_; }

  std::string ProgramName() const override { return "Stellarium"; }
  ClickCapture CaptureKind() const override { return ClickCapture::Selection; }
  double Number(int index) override;
  std::string Text(int index) override;
  void SetNumber(int index, double value) override;
  void Redraw() override {}
  SkyPosition Centre() override;
  double CentreSecondValue(const SkyPosition& centre) override;
  int ObjectsAt(int, int) override { return 0; }
  void ClearSelection() override;
  int SelectedObjects() override;
  std::vector<std::string> ObjectNames(int object) override;
  double ObjectNumber(int object, int index) override;
  void SelectObject(int) override {}  // it is Stellarium's selection already
  std::vector<Fovi> Fovis() override;
  bool HasTelescope() const override { return false; }
  int TelescopeState() override { return 0; }
  TelescopeReading Telescope() override;

 private:
  struct Reply;
  http::Request NewRequest(const std::string& method, const std::string& path) const;
  /// The selected object's info (JSON text), nullopt when nothing is selected.
  std::optional<std::string> ReadSelection();
  /// Nothing is selected, now or within a moment.
  bool SelectionGone();
  Reply Call(const std::string& method, const std::string& path, const std::string& body = {});
  std::string Get(const std::string& path);
  /// GET /api/main/status, reused for a moment (until the next POST at the latest).
  std::string Status();
  void Post(const std::string& path, const std::string& body);

  /// What to say when the plug-in refuses the password: none set, or the wrong one.
  std::string PasswordRefused() const;

  std::string url_, password_, settingsFile_;
  std::function<double()> nowJd_;
  std::string selected_;  ///< the selected object's info (JSON), empty when none
  std::string status_;    ///< the last status answer, empty when stale
  std::chrono::steady_clock::time_point statusAt_;
  std::string stale_;  ///< the selection left over from before the capture, empty when none
  bool answered_ = false;
};

}  // namespace korvo::skycapture
