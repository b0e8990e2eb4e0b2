#include "planner/ui/maxim_camera.h"

#include <string>
#include <variant>
#include <vector>

namespace korvo::ui {

namespace {

[[noreturn]] void Fail(const std::string& description) {
  throw AutomationError(kObjectError, kCameraProgId, description);
}

class BusCamera final : public CameraProgram {
 public:
  explicit BusCamera(int timeoutMs) : object_(kCameraProgId, timeoutMs) {}
  bool LinkEnabled() override {
    const BusValue v = object_.Get("LinkEnabled");
    const bool* on = std::get_if<bool>(&v);
    if (on == nullptr) Fail("LinkEnabled is not a boolean");
    return *on;
  }
  void SetLinkEnabled(bool on) override { object_.Set("LinkEnabled", on); }
  std::vector<std::string> FilterNames() override {
    const BusValue v = object_.Get("FilterNames");
    const auto* names = std::get_if<std::vector<std::string>>(&v);
    if (names == nullptr) Fail("FilterNames is not an array of strings");
    return *names;
  }

 private:
  BusObject object_;
};

}  // namespace

std::unique_ptr<CameraProgram> ConnectCameraProgram(int timeoutMs) {
  return std::make_unique<BusCamera>(timeoutMs);
}

}  // namespace korvo::ui
