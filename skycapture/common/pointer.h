#pragma once
// The mouse for the capture tools: the wheel handed to the active tool window as
// MouseWheelRolled(Buttons, Delta), and the window under the pointer after a captured click.

#include <QObject>
#include <QPoint>
#include <optional>

class QWheelEvent;
class QWidget;

namespace korvo::skycapture {

/// Buttons and keys held during a wheel event: left 1, right 2, Shift 4, Ctrl 8, middle 16.
int WheelButtons(const QWheelEvent& event);

/// A fine-grained wheel's pieces (angle deltas below 120) summed to whole notches: each piece
/// answers the whole notches now due, in eighths of a degree (multiples of 120), 0 while a notch
/// is incomplete. A turn the other way starts a new sum.
class WheelAccumulator {
 public:
  int Add(int angleDelta);

 private:
  int sum_ = 0;
};

/// Anything that takes the wheel: the tool window.
class WheelTarget {
 public:
  virtual ~WheelTarget() = default;
  virtual void MouseWheelRolled(short buttons, short delta) = 0;
};

/// An application event filter: vertical wheel events for any widget of `window` while it is the
/// active window go to `target`; they are not passed on.
class WheelFilter : public QObject {
 public:
  WheelFilter(QWidget* window, WheelTarget* target, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  WheelTarget* target_;
  WheelAccumulator sum_;
};

/// Where a screen position (Qt's coordinates) falls inside the window under it, in that
/// window's own pixels.
class PointerProbe {
 public:
  virtual ~PointerProbe() = default;
  virtual std::optional<QPoint> PointInWindowAt(QPoint global) = 0;
};

/// On X11: the deepest window under the position, in device pixels (Qt's scaled coordinates
/// are turned back first). Elsewhere (Wayland, offscreen): nullopt.
class X11PointerProbe final : public PointerProbe {
 public:
  std::optional<QPoint> PointInWindowAt(QPoint global) override;
};

}  // namespace korvo::skycapture
