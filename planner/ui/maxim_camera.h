#pragma once
// The camera program "MaxIm.CCDCamera" reached late-bound on the D-Bus session bus through the
// shared BusObject: bus name and interface are the ProgID, the object path "/CCDCamera".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/automation/bus_object.h"

namespace korvo::ui {

inline constexpr const char* kCameraProgId = "MaxIm.CCDCamera";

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
