#include "skycapture/common/pointer.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "skycapture/common/capture_rules.h"

namespace korvo::skycapture {

int WheelButtons(const QWheelEvent& event) {
  int b = 0;
  if (event.buttons() & Qt::LeftButton) b |= kWheelLeft;
  if (event.buttons() & Qt::RightButton) b |= kWheelRight;
  if (event.modifiers() & Qt::ShiftModifier) b |= kWheelShift;
  if (event.modifiers() & Qt::ControlModifier) b |= kWheelCtrl;
  if (event.buttons() & Qt::MiddleButton) b |= kWheelMiddle;
  return b;
}

int WheelAccumulator::Add(int angleDelta) {
  if ((angleDelta > 0 && sum_ < 0) || (angleDelta < 0 && sum_ > 0)) sum_ = 0;
  sum_ += angleDelta;
  const int whole = sum_ / 120 * 120;  // toward zero
  sum_ -= whole;
  return whole;
}

WheelFilter::WheelFilter(QWidget* window, WheelTarget* target, QObject* parent)
    : QObject(parent), window_(window), target_(target) {}

bool WheelFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window_ || !window_->isActiveWindow()) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const int piece = wheel->angleDelta().y();
  if (piece == 0) return false;
  const int delta = sum_.Add(piece);
  if (delta != 0) {
    const int clamped = std::clamp(delta, -32760, 32760);
    target_->MouseWheelRolled(static_cast<short>(WheelButtons(*wheel)),
                              static_cast<short>(clamped));
  }
  return true;
}

std::optional<QPoint> X11PointerProbe::PointInWindowAt(QPoint global) {
  if (QGuiApplication::platformName() != "xcb") return std::nullopt;
  // Qt scales a screen about its top-left corner, which keeps its device position.
  QPoint device = global;
  if (const QScreen* screen = QGuiApplication::screenAt(global)) {
    const QPoint origin = screen->geometry().topLeft();
    device = origin + ((global - origin).toPointF() * screen->devicePixelRatio()).toPoint();
  }
  int screenIndex = 0;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, &screenIndex),
                                                                 &xcb_disconnect);
  if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screenIndex && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::nullopt;
  const xcb_window_t root = it.data->root;
  // Walk down from the root to the deepest child holding the point.
  xcb_window_t window = root;
  QPoint inWindow = device;
  for (int depth = 0; depth < 64; ++depth) {
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> r(
        xcb_translate_coordinates_reply(
            c.get(),
            xcb_translate_coordinates(c.get(), root, window, static_cast<int16_t>(device.x()),
                                      static_cast<int16_t>(device.y())),
            nullptr),
        &std::free);
    if (!r) break;
    inWindow = QPoint(r->dst_x, r->dst_y);
    if (r->child == XCB_NONE) break;
    window = r->child;
  }
  if (window == root) return std::nullopt;
  return inWindow;
}

}  // namespace korvo::skycapture
