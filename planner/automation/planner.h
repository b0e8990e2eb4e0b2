#pragma once
// Planner: the automation object other programs drive. It keeps no plan of its own: every member
// reads or writes the plan on screen, its plan-level values or the in-memory settings. It also
// decides the automation start's lifetime: which client call shows the main window and when the
// last client's leaving unloads it. No Qt here; the bus adaptor only forwards.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace korvo::core {
class Plan;
}
namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile

namespace korvo::automation {

/// The list control's index error (VB error 35600 as an automation error).
inline constexpr std::int32_t kIndexOutOfBounds = static_cast<std::int32_t>(0x800A8B10u);
inline constexpr const char* kIndexOutOfBoundsText = "Index out of bounds";
/// A count or position that does not fit the interface's 16-bit integers (VB error 6).
inline constexpr std::int32_t kOverflow = static_cast<std::int32_t>(0x800A0006u);
/// The longest target name AddObject takes, in characters.
inline constexpr std::size_t kMaxNameLength = 1000;

/// What the planner asks of the main window.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  /// Loads the main window when it is not loaded and shows it, modeless (no read-me, no tip).
  virtual void Show() = 0;
  /// Unloads the window through its closing rule. False when it stays (the exit question was
  /// answered No).
  virtual bool Unload() = 0;
  /// A modal dialog is open (or something else waits in an event loop of its own): the window
  /// cannot be unloaded under it.
  virtual bool ModalDialogOpen() const = 0;
  /// An add from a client is about to change the plan: the window may draw the changes of a
  /// stream of adds together, a moment later, instead of once per add.
  virtual void DrawChangesLater() {}
};

/// How the process was started.
enum class StartMode {
  User,        ///< clients never show or unload the window
  Automation,  ///< -Embedding: the first call shows the window, the last client's leaving unloads
               ///< it
};

/// What became of the program after a client left.
enum class Lifetime {
  Serving,           ///< nothing to do (other clients remain, or the window stays)
  WaitingForDialog,  ///< the window is to be unloaded once no modal dialog is open: RetryUnload
  Ended,             ///< the window was unloaded: release the name and end
};

class Planner {
 public:
  /// `settings` is the record the plan and the time service read; `config` the profile it is
  /// loaded from on an automation start.
  Planner(core::Plan& plan, profile::ObservatorySettings& settings, profile::Config& config,
          WindowHost& window, StartMode mode);

  // --- clients, tracked by their unique bus names ---
  /// Before every call from `client` runs: counts the client until it leaves (a client that has
  /// left already is never counted again, whatever order the bus told the two in) and, on an
  /// automation start, the first call loads the settings and shows the main window.
  void CallFrom(const std::string& client);
  /// After a call from `client` ran: a client that left meanwhile (a call sent without waiting
  /// for its answer) may have been the last one.
  Lifetime CallDone(const std::string& client);
  /// `client` left the bus. On an automation start, after the last client the window is unloaded
  /// through its closing rule (waiting for an open modal dialog); a No to the exit question keeps
  /// the window and hands it to the user: clients no longer unload it.
  Lifetime ClientLeft(const std::string& client);
  /// Nothing more of `client` is on its way: its departure need not be remembered. (Unique names
  /// are never given out twice on one bus.)
  void Forget(const std::string& client) { departed_.erase(client); }
  /// The user has a dialog open in the window (an add would change the plan under it).
  bool DialogOpen() const { return window_.ModalDialogOpen(); }
  /// After WaitingForDialog: tries the unload again (a client that came meanwhile cancels it).
  Lifetime RetryUnload();
  /// An automation start that has not had a call yet (it ends when none comes in time).
  bool EndsWhenIdle() const noexcept;
  std::size_t ClientCount() const noexcept { return clients_.size(); }

  // --- the interface's members ---
  /// True when timing is enabled.
  bool StrictTime() const;
  /// Longitude, latitude and the UTC offset take what the preferences take (kObjectError
  /// otherwise).
  void SetLongitude(double degrees);
  void SetLatitude(double degrees);
  void SetLocationName(const std::string& name);
  /// Replaces the in-memory setting (single precision) until the next settings load; the
  /// profile is not written.
  void SetObsTimeFromUTC(double hours);
  /// A coordinates target through the plan's AddObservation with all its prompts; a refused
  /// target simply does not appear and leaves LastChangedTarget at -1. What the target dialog
  /// refuses (a blank or over-long name, RA outside 0..24 h, Dec outside +-90, MinAlt outside
  /// 0..90, a number that is not finite) and an add past 32767 rows are refused with
  /// kObjectError naming the argument.
  void AddObject(const std::string& name, double RA, double Dec, double StartJD, double PA,
                 double MinAlt);
  std::string name(std::int16_t Index) const;
  double StartJD(std::int16_t Index) const;
  /// Hours: TotalTimeSpan of the row.
  double ImagingTime(std::int16_t Index) const;
  std::int16_t TargetCount() const;
  /// The row added or updated last, -1 when none since the previous read; resets the mark.
  std::int16_t LastChangedTarget();
  /// The same value without resetting the mark (a read of every property at once).
  std::int16_t PeekLastChangedTarget();

 private:
  /// The row at `Index`, read through the const plan (the non-const access forgets row ends).
  const core::Plan& Rows() const;
  void CheckIndex(std::int16_t Index) const;

  core::Plan& plan_;
  profile::ObservatorySettings& settings_;
  profile::Config& config_;
  WindowHost& window_;
  StartMode mode_;
  std::set<std::string> clients_;
  std::set<std::string> departed_;  ///< left while calls of theirs may still be queued
  bool hadCall_ = false;
  bool shown_ = false;         ///< the window was shown for clients
  bool handedToUser_ = false;  ///< the exit question kept the window
};

}  // namespace korvo::automation
