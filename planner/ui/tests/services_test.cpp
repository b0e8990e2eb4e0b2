/*
 * Tests the Qt services the planner uses for messages, file dialogs, small forms, tool tips,
 * opening documents and handling windows. Each modal dialog is answered by a handler registered
 * with WhenModalIs before the call that shows it, because exec blocks until that handler acts. The
 * Services fixture only prepares the application through the support helper. The XServer fixture
 * starts a private Xvfb for each test, points DISPLAY at it, and restores DISPLAY and stops the
 * server in TearDown. It can also fork a child that maps one window tagged with that child's pid.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/services.h"
#include "planner/ui/tool_tip.h"
#include "planner/ui/window_search.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;
using testing::WhenModalIs;

class Services : public ::testing::Test {
 protected:
  // Runs before every test so that the widgets and dialogs built below have the application that
  // the support helper provides.
  void SetUp() override { testing::App(); }
};

TEST_F(Services, MessagesArePlainTextWithTheTitleAndOneBreakPerCrLf) {
  QtPrompter prompter;
  QString text, title;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The handler copies what the box shows and then clicks Ok, which lets Message return so the
  // checks can run.
  WhenModalIs<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    title = box->windowTitle();
    format = box->textFormat();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  // The input holds markup and a CR LF pair. The expectations show that the CR LF becomes one
  // newline, the markup stays literal because the format is PlainText, and Exclamation maps to the
  // Warning icon.
  prompter.Message("Target <b>M 31</b> & co\r\nline two", core::MsgIcon::Exclamation);
  EXPECT_EQ(text, "Target <b>M 31</b> & co\nline two");
  EXPECT_EQ(title, "Korvo Planner");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(icon, QMessageBox::Warning);

  // A Yes click must make AskYesNo return true, and a No click must make it return false.
  WhenModalIs<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(prompter.AskYesNo("Sure?"));
  WhenModalIs<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  EXPECT_FALSE(prompter.AskYesNo("Sure?"));
}

// The pairs are label|pattern. The doubled bar in the first string adds no entry, so exactly two
// filters come out, and the pattern *.* turns into *.
TEST_F(Services, FileDialogFiltersFromLabelPatternPairs) {
  // Names match whatever their case, as on Windows: the upper-case patterns are listed too.
  EXPECT_EQ(NameFilters("Profile files (*.xml)|*.xml||All Files (*.*)|*.*"),
            (QStringList{"Profile files (*.xml *.XML)", "All Files (*)"}));
  EXPECT_EQ(NameFilters("Korvo Plans (*.txt)|*.txt|RTML Files (*.rtml)|*.rtml"),
            (QStringList{"Korvo Plans (*.txt *.TXT)", "RTML Files (*.rtml *.RTML)"}));
  // Patterns joined by ';' are listed with spaces between them, all the lower-case ones first and
  // then their upper-case forms.
  EXPECT_EQ(NameFilters("FITS Images (*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|All files (*.*)|*.*"),
            (QStringList{"FITS Images (*.fts *.fit *.fits *.FTS *.FIT *.FITS)", "All files (*)"}));
}

/// A message box that the test waits on with a helper for another kind of dialog.
void ShowADialogNobodyAnswers() {
  // This handler only matches a file dialog, but a message box is shown, so no handler answers it.
  WhenModalIs<QFileDialog>([](QFileDialog* d) { d->reject(); });
  QMessageBox box(QMessageBox::Information, "Unanswered", "Nobody answers this.");
  // exec blocks until the test support reports the unanswered box and closes it; if the box is not
  // closed, the test hangs here.
  box.exec();
}

TEST_F(Services, ADialogNobodyAnswersFailsTheTestAndIsClosed) {
  // The non-fatal failure must contain this text, which names the dialog's class and its window
  // title.
  EXPECT_NONFATAL_FAILURE(ShowADialogNobodyAnswers(),
                          "A dialog nobody answers: QMessageBox \"Unanswered\"");
}

TEST_F(Services, TheSuffixFollowsTheChosenFilter) {
  // The pid in the name keeps runs of the test that happen at the same time from sharing a folder.
  const fs::path dir = fs::temp_directory_path() / ("korvo-chooser-" + std::to_string(getpid()));
  fs::create_directories(dir);
  QtFileChooser chooser;
  const files::FileDialogRequest request{
      "Save", ".txt", "", "Korvo Plans (*.txt)|*.txt|RTML Files (*.rtml)|*.rtml", dir.string()};
  // The name is typed without a suffix, so the result gets .txt, the suffix of the filter that is
  // selected first.
  WhenModalIs<QFileDialog>([&](QFileDialog* d) { testing::ChooseFile(d, "plain"); });
  EXPECT_EQ(chooser.ChooseSaveFile(request), (dir / "plain.txt").string());
  WhenModalIs<QFileDialog>([&](QFileDialog* d) {
    // The combo is found by its object name; the test stops here if it is absent rather than
    // choosing the wrong suffix.
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(1);
    // Both activation signals are emitted by hand because setCurrentIndex alone does not emit
    // them. The dialog then switches filter as if a user picked RTML, and queue becomes
    // queue.rtml.
    emit types->activated(1);
    emit types->textActivated(types->itemText(1));
    testing::ChooseFile(d, "queue");
  });
  EXPECT_EQ(chooser.ChooseSaveFile(request), (dir / "queue.rtml").string());
  WhenModalIs<QFileDialog>([](QFileDialog* d) { d->reject(); });
  // Cancelling a save gives nullopt, not an empty path.
  EXPECT_EQ(chooser.ChooseSaveFile(request), std::nullopt);
  WhenModalIs<QFileDialog>(
      [&](QFileDialog* d) { testing::ChooseFile(d, QString::fromStdString(dir.string())); });
  EXPECT_EQ(BrowseForFolder(nullptr, dir.string(), "Pick a folder"), dir.string());
  WhenModalIs<QFileDialog>([](QFileDialog* d) { d->reject(); });
  // A folder browse that is cancelled returns an empty string instead.
  EXPECT_EQ(BrowseForFolder(nullptr, dir.string(), "Pick a folder"), "");
  fs::remove_all(dir);
}

TEST_F(Services, RotatorAngleAcceptsZeroTo359point9AndEscapeActsAsOk) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Only 0 and 359.9 are valid; 360, -1 and a non-number must each be refused with one message.
  for (const Case c : {Case{"0", true}, Case{"359.9", true}, Case{"360", false}, Case{"-1", false},
                       Case{"abc", false}}) {
    ScriptedPrompter prompter;
    frmPA dialog(prompter);
    dialog.show();
    dialog.txtPA->setText(c.text);
    // Escape confirms the dialog like OK does, so a valid angle hides it and an invalid one keeps
    // it open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.text;
    if (c.accepted) {
      // PA returns the typed text parsed as a number, so 359.9 gives 359.9.
      EXPECT_DOUBLE_EQ(dialog.PA(), std::stod(c.text));
      EXPECT_TRUE(prompter.said.empty());
    } else {
      ASSERT_EQ(prompter.Texts().size(), 1u) << c.text;
      EXPECT_EQ(prompter.Texts()[0], "The angle field is not a number between 0 and 360.");
      EXPECT_FALSE(dialog.close());  // closing is OK too, and refused the same way
    }
  }
}

TEST_F(Services, AboutBoxShowsTheBuildVersionAndCreditsTheCatalog) {
  frmAbout about;
  EXPECT_EQ(about.windowTitle(), "About Korvo Planner");
  // KORVO_VERSION_TEXT comes from the build, so the label follows whatever version is compiled in.
  EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(),
            QStringLiteral("Version ") + KORVO_VERSION_TEXT);
  EXPECT_TRUE(about.findChild<QLabel*>("lblNotice")->text().contains("OpenNGC"));
}

TEST_F(Services, ToolTipPropertiesLiveWritesAndAControlThatDiesFirst) {
  ToolTip tip;
  EXPECT_EQ(tip.VisibleTime(), 5000);
  EXPECT_EQ(tip.DelayTime(), 500);
  tip.SetStyle(1);
  tip.SetIcon(ToolTip::kInfoIcon);
  tip.SetTitle("Reminder");
  tip.SetTipText("before");
  // 0x00FFFF read as 0x00BBGGRR gives blue 00, green FF and red FF, which is the QColor(255, 255,
  // 0) checked below.
  tip.SetBackColor(0x00FFFF);  // yellow as 0x00BBGGRR
  auto control = std::make_unique<QPushButton>("x");
  control->show();
  tip.Activate(control.get());
  ASSERT_TRUE(tip.IsActive());
  tip.Show();
  auto* title = tip.Popup()->findChild<QLabel*>("title");
  EXPECT_EQ(title->text(), "Reminder");
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(tip.Popup()->palette().color(QPalette::Window), QColor(255, 255, 0));
  // Setting the text after Show must update the popup that is already shown, not only the stored
  // value.
  tip.SetTipText("after");
  EXPECT_EQ(tip.Popup()->findChild<QLabel*>("text")->text(), "after");
  EXPECT_EQ(tip.TipText(), "after");
  // When the control is destroyed first, the tip becomes inactive on its own, and Deactivate
  // afterwards must still be callable.
  control.reset();
  EXPECT_FALSE(tip.IsActive());
  tip.Deactivate();
}

TEST_F(Services, AnOpenerThatFailsIsReportedWithAndWithoutWait) {
  ScriptedPrompter prompter;
  DocumentService documents(prompter, "false");  // exits 1, as xdg-open does without a viewer
  // The opener is the command false, so the document cannot be opened and exactly one message must
  // follow, with the path and the text joined by CR LF.
  documents.OpenDocument("/plans/a.odd", false, true);
  ASSERT_EQ(prompter.Texts().size(), 1u);
  EXPECT_EQ(prompter.Texts()[0],
            "/plans/a.odd\r\nThere is no application defined for viewing this type of document.");
  // A text file the opener fails on at once is told at once, with the opener's reason.
  documents.OpenInNotepad("/plans/b.txt", false, false);
  ASSERT_EQ(prompter.Texts().size(), 2u);
  EXPECT_EQ(prompter.Texts()[1],
            "Could not open /plans/b.txt in a text editor (false: error in the command line).");
}

// A window that starts minimised must end up visible and no longer minimised.
TEST_F(Services, BringWindowToFrontRestoresAMinimisedWindow) {
  QWidget w;
  w.showMinimized();
  BringWindowToFront(&w);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
}

/// A private X server for the window search (it must work without a window manager).
class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A display number of our own (the next one when it is taken); the server is up once a
    // client can connect.
    bool up = false;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
      // Display number 70 + (pid + attempt*37) % 400. With pid 1000 this gives :270 on the first
      // try and :307 on the second, for at most five displays.
      display_ = ":" + std::to_string(70 + (getpid() + attempt * 37) % 400);
      server_ = fork();
      if (server_ == 0) {
        // -noreset: the server would otherwise restart, refusing clients for a moment, each
        // time its last client leaves.
        execlp("Xvfb", "Xvfb", display_.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
               "640x480x24", static_cast<char*>(nullptr));
        // If exec fails, the child leaves with 127 through _exit so it does not run the parent's
        // exit handlers. The parent reads 127 as no Xvfb.
        _exit(127);
      }
      // The server is polled up to 100 times every 50 ms, about five seconds for each display.
      for (int i = 0; i < 100 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int status = 0;
        // An early exit means either Xvfb could not run (skip the test) or the display was taken
        // (try the next number).
        if (waitpid(server_, &status, WNOHANG) == server_) {
          server_ = -1;
          if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no Xvfb";
          break;  // that display is taken
        }
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        up = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
      }
    }
    ASSERT_TRUE(up) << "Xvfb did not come up";
    // The old DISPLAY is saved so that TearDown can put it back.
    const char* old = std::getenv("DISPLAY");
    oldDisplay_ = old ? old : "";
    // From here on, the code under test and the window child connect to the private server.
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    // The window child is stopped before the server, and both are reaped so that no zombies are
    // left.
    if (window_ > 0) {
      kill(window_, SIGTERM);
      waitpid(window_, nullptr, 0);
    }
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    // A DISPLAY that was unset or empty before is unset again.
    if (oldDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    }
  }

  /// A child process that maps one window at (x, y) carrying its _NET_WM_PID.
  void StartWindowProcess(int x, int y) {
    window_ = fork();
    // The parent returns at once with the child's pid in window_. Only the child goes on to draw
    // the window.
    if (window_ != 0) return;
    // A null display name makes xcb use DISPLAY, which SetUp pointed at the private server.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    // The child writes its own pid as a 32-bit CARDINAL, which is what ties this window to window_
    // in the search.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, w);
    xcb_flush(c);
    // The child waits here until TearDown sends SIGTERM, so the window stays mapped during the
    // test.
    pause();
    _exit(0);
  }

  // -1 means no process. TearDown only signals and reaps positive pids.
  pid_t server_ = -1;
  pid_t window_ = -1;
  std::string display_;
  std::string oldDisplay_;
};

TEST_F(XServer, FindsAndOffsetsAProcesssWindowByItsPid) {
  StartWindowProcess(50, 60);
  const std::uint32_t found = FindProcessWindow(window_);
  ASSERT_NE(found, 0u);
  int x = 0, y = 0;
  ASSERT_TRUE(WindowPosition(found, x, y));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  // Moving by (20, 20) from (50, 60) should give (70, 80).
  OffsetProcessWindow(window_, 20, 20);
  // The position is polled up to 300 times every 10 ms, about three seconds, until x leaves 50.
  for (int i = 0; i < 300 && x == 50; ++i) {  // the server may be slow under load
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(WindowPosition(found, x, y));
  }
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 80);
}

TEST_F(XServer, AnEndedProcessOrNoDisplayFindsNothingAtOnce) {
  const pid_t quick = fork();
  if (quick == 0) _exit(0);
  // The pause lets the child exit. It stays a zombie until waitpid, and the search must still find
  // no window for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FindProcessWindow(quick), 0u);  // ended (not yet reaped)
  waitpid(quick, nullptr, 0);
  // With no DISPLAY, even the test's own pid must find nothing, and both searches together must
  // take under one second.
  unsetenv("DISPLAY");
  EXPECT_EQ(FindProcessWindow(getpid()), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace korvo::ui
