#pragma once
// Shared by the window tests: one QApplication for the test program, and a way to act on a
// modal dialog once it is up (the code under test blocks in exec() meanwhile). A dialog that
// nobody answers cannot hang a test: after a few seconds it fails the test, naming the dialog,
// and is closed so that the program goes on.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvo::ui::testing {

/// How long a modal dialog may stay up without being answered.
inline constexpr int kModalWaitMs = 5000;

namespace detail {

/// The helpers still waiting; they end with the test that made them.
inline std::vector<QPointer<QTimer>>& Pending() {
  static std::vector<QPointer<QTimer>> pending;
  return pending;
}

class EndPendingAtTestEnd final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (QPointer<QTimer>& timer : Pending()) {
      if (timer) timer->deleteLater();
    }
    Pending().clear();
  }
};

inline std::string Describe(QWidget* modal) {
  return std::string(modal->metaObject()->className()) + " \"" +
         modal->windowTitle().toStdString() + "\"";
}

/// Fails the test and closes the dialog, unless it is already going.
inline void GiveUpOn(QWidget* modal, const std::string& why) {
  ADD_FAILURE() << why << ": " << Describe(modal) << " closed by the test";
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

}  // namespace detail

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "planner_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* made = new QApplication(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new detail::EndPendingAtTestEnd);
    return made;
  }();
  return *app;
}

/// QDialog::accept is public where QFileDialog's override is not.
inline void Accept(QDialog* dialog) { dialog->accept(); }

/// Answers a file dialog with `path` without depending on what the dialog remembers from
/// earlier dialogs or on where the keyboard focus is: the folder of an absolute path is opened,
/// the name is typed whole, any selection in the file lists is cleared (a selection would win
/// over the typed name), and the dialog is accepted. A relative name is taken in the dialog's
/// folder.
inline void ChooseFile(QFileDialog* dialog, const QString& path) {
  const QFileInfo info(path);
  if (info.isAbsolute() && info.absoluteDir().exists()) dialog->setDirectory(info.absolutePath());
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr) << "the file dialog has no name box";
  edit->setText(path);
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
    if (view->objectName() == "listView" || view->objectName() == "treeView") {
      if (view->selectionModel() != nullptr) view->selectionModel()->clearSelection();
    }
  }
  Accept(dialog);
}
inline void ChooseFile(QFileDialog* dialog, const std::string& path) {
  ChooseFile(dialog, QString::fromStdString(path));
}
inline void ChooseFile(QFileDialog* dialog, const char* path) {
  ChooseFile(dialog, QString::fromUtf8(path));
}

/// Polls every 10 ms until a modal widget is up and `act` accepts it (returns true). A modal
/// widget that `act` does not take, or one that is still up a few seconds after `act` answered
/// it, fails the test and is closed.
inline void WhenModal(std::function<bool(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  struct State {
    QPointer<QWidget> seen;  // the modal widget up now, not (yet) taken
    QElapsedTimer seenFor;
    QPointer<QWidget> answered;  // the one `act` took; it must go away
    QElapsedTimer answeredFor;
  };
  auto state = std::make_shared<State>();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, state, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (state->answered) {
      if (modal != state->answered || !state->answered->isVisible()) {
        timer->stop();
        timer->deleteLater();
      } else if (state->answeredFor.elapsed() > kModalWaitMs) {
        timer->stop();
        timer->deleteLater();
        detail::GiveUpOn(state->answered, "A dialog stayed up after the test answered it");
      }
      return;
    }
    if (modal == nullptr) return;
    if (act(modal)) {
      state->answered = modal;
      state->answeredFor.start();
      if (!state->answered || !state->answered->isVisible()) {
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    if (state->seen != modal) {
      state->seen = modal;
      state->seenFor.start();
    } else if (state->seenFor.elapsed() > kModalWaitMs && modal->isVisible()) {
      state->seen = nullptr;
      detail::GiveUpOn(modal, "A dialog nobody answers");
    }
  });
  detail::Pending().push_back(timer);
  timer->start();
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
