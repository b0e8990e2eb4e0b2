#pragma once
// Shared by the window tests: one QApplication for the test program, and a way to act on a
// modal dialog once it is up (the code under test blocks in exec() meanwhile).

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace korvo::ui::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "planner_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

/// QDialog::accept is public where QFileDialog's override is not.
inline void Accept(QDialog* dialog) { dialog->accept(); }

/// Polls every 10 ms until a modal widget is up and `act` accepts it (returns true).
inline void WhenModal(std::function<bool(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !act(modal)) return;
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
  // Once acted on, the timer stops itself; one that is never used goes with the application.
}

/// As WhenModal, for a modal widget of type T.
template <class T>
void WhenModalIs(std::function<void(T*)> act) {
  WhenModal([act = std::move(act)](QWidget* w) {
    T* typed = dynamic_cast<T*>(w);
    if (typed == nullptr) return false;
    act(typed);
    return true;
  });
}

}  // namespace korvo::ui::testing
