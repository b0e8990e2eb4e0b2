// The preferences' Test button with the real login test, against a recording HTTP server: the
// dialog's current texts are used, not the stored ones, and the server's reply is shown.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "planner/profile/config.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/frm_run.h"
#include "platform/http/testing/record_server.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using http::testing::RecordServer;

TEST(PrefsLoginTest, TestButtonShowsTheServersReplyForTheTypedLogin) {
  testing::App();
  const fs::path dir =
      fs::temp_directory_path() / ("korvo-prefs-login-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    core::testing::ScriptedPrompter prompter;
    profile::Config config(dir / "ActiveProfile.xml", prompter);
    RecordServer::Options options;
    options.Answer = "digest";
    options.Reply = "Login OK: observer";
    options.User = "observer";
    options.Password = "typed-Secret";
    RecordServer server(dir / "server", options);
    ASSERT_NE(server.Port(), 0);

    PrefsServices services{config, prompter};
    services.TestLogin = RemoteLoginTester(prompter);
    frmPrefs dialog(std::move(services));
    dialog.txtObsDomain->setText(QString::fromStdString(server.Domain()));
    dialog.txtObsUsername->setText("observer");
    dialog.txtObsPassword->setText("typed-Secret");
    ASSERT_TRUE(dialog.cmdObsTest->isEnabled());
    dialog.cmdObsTest->click();
    ASSERT_EQ(prompter.said.size(), 1u);
    EXPECT_EQ(prompter.said[0].text, "Login OK: observer");
    EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Information);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is restored";

    dialog.txtObsPassword->setText("typed-wrong");
    dialog.cmdObsTest->click();
    ASSERT_EQ(prompter.said.size(), 2u);
    EXPECT_EQ(prompter.said[1].text, "Unauthorized");
    EXPECT_EQ(prompter.said[1].icon, core::MsgIcon::Exclamation);

    dialog.txtObsDomain->setText("http://" + QString::fromStdString(server.Domain()));
    dialog.cmdObsTest->click();
    ASSERT_EQ(prompter.said.size(), 3u);
    EXPECT_EQ(prompter.said[2].text, "Just the domain name or IP address, no http:// etc.");
  }
  fs::remove_all(dir);
}

TEST(PrefsLoginTest, ALoginTestWithoutAnAnswerKeepsTheWindowRunningAndCancels) {
  testing::App();
  const fs::path dir =
      fs::temp_directory_path() / ("korvo-prefs-stall-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    core::testing::ScriptedPrompter prompter;
    profile::Config config(dir / "ActiveProfile.xml", prompter);
    RecordServer::Options options;
    options.Answer = "stall";
    RecordServer server(dir / "server", options);
    ASSERT_NE(server.Port(), 0);

    PrefsServices services{config, prompter};
    services.TestLogin = RemoteLoginTester(prompter);
    frmPrefs dialog(std::move(services));
    dialog.txtObsDomain->setText(QString::fromStdString(server.Domain()));
    dialog.txtObsUsername->setText("observer");
    dialog.txtObsPassword->setText("Secret-1");

    // A call queued for the window's event loop runs while the request waits for its answer.
    bool loopRan = false;
    QMetaObject::invokeMethod(
        &dialog, [&loopRan] { loopRan = true; }, Qt::QueuedConnection);
    QString boxText;
    bool boxModal = false;
    testing::WhenModalIs<QProgressDialog>([&](QProgressDialog* box) {
      boxText = box->labelText();
      boxModal = box->isModal();
      // The user's Cancel: the box's button (QProgressDialog::cancel() alone only hides it).
      auto* button = box->findChild<QPushButton*>();
      ASSERT_NE(button, nullptr);
      button->click();
    });
    const auto profileNow = [&config] {
      std::ifstream in(config.ProfilePath(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string profileBefore = profileNow();
    dialog.cmdObsTest->click();

    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(boxModal);
    EXPECT_EQ(boxText.toStdString(), "Testing the login at " + server.Domain() + "...");
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Cancelled."});
    EXPECT_EQ(profileNow(), profileBefore) << "nothing is written";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress box is gone";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvo::ui
