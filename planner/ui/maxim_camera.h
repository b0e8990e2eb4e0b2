#pragma once
// The camera program "MaxIm.CCDCamera" reached late-bound on the D-Bus session bus: bus name and
// interface are the ProgID, the object path "/" + its class part ("/CCDCamera"). Every call has
// a time-out, so a hung program cannot hang the window; bus errors come back as
// AutomationError.

#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"

namespace korvo::ui {

inline constexpr const char* kCameraProgId = "MaxIm.CCDCamera";

/// An automation object on the session bus, called by name.
class BusObject {
 public:
  /// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, read now) for `progId`; calls wait
  /// at most `timeoutMs`. Throws AutomationError when there is no bus or the ProgID is not a
  /// bus name of the form "Program.Class".
  explicit BusObject(const std::string& progId, int timeoutMs = 10000);
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  /// Property get and set through org.freedesktop.DBus.Properties; a missing program is started
  /// by the bus when it can be activated.
  QVariant Get(const std::string& property);
  void Set(const std::string& property, const QVariant& value);
  /// A method of the object's interface, by name.
  QVariant Call(const std::string& method, const QVariantList& args = {});

 private:
  QVariant Invoke(const QString& interface, const QString& member, const QVariantList& args);
  std::string progId_;
  QString connection_;
  QString path_;
  int timeoutMs_;
};

/// The camera program as "Get From MaxIm" uses it. Any failure throws AutomationError.
class CameraProgram {
 public:
  virtual ~CameraProgram() = default;
  virtual bool LinkEnabled() = 0;
  virtual void SetLinkEnabled(bool on) = 0;
  virtual std::vector<std::string> FilterNames() = 0;
};

/// Creates the camera object ("MaxIm.CCDCamera" on the session bus).
using CameraFactory = std::function<std::unique_ptr<CameraProgram>()>;
std::unique_ptr<CameraProgram> ConnectCameraProgram(int timeoutMs = 10000);

}  // namespace korvo::ui
