#include "planner/files/upload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "planner/time/testing/scripted_prompter.h"
#include "platform/http/testing/record_server.h"

namespace korvo::files {
namespace {

namespace fs = std::filesystem;
using core::MsgIcon;
using core::testing::ScriptedPrompter;
using http::testing::RecordServer;

/// A password no message, header value or error text may ever show.
constexpr const char* kSecret = "Sq9-Very#Secret/Pw";
constexpr const char* kUser = "observer";

/// Runs each request in place and keeps what it was told it does; `cancelAfter` >= 0 cancels
/// a request the given number of cancel-hook calls after it started.
class RecordingRunner final : public TransferRunner {
 public:
  http::Response Run(const std::string& what, http::Request request) override {
    said.push_back(what);
    if (cancelAfter >= 0) {
      request.cancelled = [this, calls = 0]() mutable { return calls++ >= cancelAfter; };
    }
    return http::Perform(request);
  }
  std::vector<std::string> said;
  int cancelAfter = -1;
};

RecordServer::Options Answering(const std::string& answer, const std::string& reply = "") {
  RecordServer::Options options;
  options.Answer = answer;
  options.Reply = reply;
  options.User = kUser;
  options.Password = kSecret;
  return options;
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http::testing::ClearProxyVariables();  // requests to 127.0.0.1 go straight there
    dir_ = fs::temp_directory_path() /
           ("korvo-upload-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  RemoteLogin Login(const RecordServer& server, const std::string& password = kSecret) const {
    return {server.Domain(), kUser, password};
  }

  RemoteObservatory Remote(HttpTimeouts timeouts = {5000, 10000}) {
    return RemoteObservatory(prompter, runner, timeouts);
  }

  /// Everything the person was told, and nothing that shows the password.
  void ExpectNoSecretSaid() const {
    for (const auto& said : prompter.said) EXPECT_EQ(said.text.find(kSecret), std::string::npos);
  }

  fs::path dir_;
  ScriptedPrompter prompter;
  RecordingRunner runner;
};

/// The body after the blank line that ends the request's headers.
std::string BodyOf(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }
std::string HeadOf(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }

TEST(RemoteUrl, DomainTextsGiveTheUrlOrTheMessage) {
  struct Case {
    const char* domain;
    const char* url;  // empty: refused with `message`
    std::string_view message;
  } const cases[] = {
      {"host", "http://host/ac/atestlogin.asp", ""},
      {"host:8080", "http://host:8080/ac/atestlogin.asp", ""},
      {"host:80", "http://host/ac/atestlogin.asp", ""},
      {" host : 8080 ", "http://host:8080/ac/atestlogin.asp", ""},
      {"192.168.1.20:65535", "http://192.168.1.20:65535/ac/atestlogin.asp", ""},
      {"host:40000", "http://host:40000/ac/atestlogin.asp", ""},
      {"host:x", "", kPortMessage},
      {"host:", "", kPortMessage},
      {"host:0", "", kPortMessage},
      {"host:70000", "", kPortMessage},
      {"host:-8080", "", kPortMessage},
      {"host:8080:90", "http://host:8080/ac/atestlogin.asp", ""},
      {"host:x:8080", "", kPortMessage},
      {"http://host", "", kDomainMessage},
      {"HTTP://host", "", kDomainMessage},
      {"https://host", "", kDomainMessage},
      {"host/path", "", kDomainMessage},
      {"user@host", "", kDomainMessage},
      {"host?x=1", "", kDomainMessage},
      {"host#top", "", kDomainMessage},
      {"my host", "", kDomainMessage},
      {"", "", kDomainMessage},
      {":8080", "", kDomainMessage},
  };
  for (const Case& c : cases) {
    const RemoteAddress address = RemoteUrl(c.domain, kTestLoginPath);
    EXPECT_EQ(address.Url, c.url) << '"' << c.domain << '"';
    EXPECT_EQ(address.Message, c.message) << '"' << c.domain << '"';
  }
}

TEST_F(UploadTest, PostsTheGoldenBodyWithHeadersAndCredentials) {
  struct Case {
    const char* name;
    std::string fileBytes;
    const char* sentName;  // the file name as it appears in the body (UTF-8)
    std::string text;      // the file text as it appears in the body (UTF-8)
  } const cases[] = {
      {"small.txt", "; Plan\r\n#waituntil 1, 05:00\r\nM 31\t00:42:44\t41:16:09\r\n", "small.txt",
       "; Plan\r\n#waituntil 1, 05:00\r\nM 31\t00:42:44\t41:16:09\r\n"},
      {"empty.txt", "", "empty.txt", ""},
      // A plan written in Windows-1252: the "ö" (F6) goes as C3 B6, and so does the name's.
      {"K\xC3\xB6rper.txt", "; Nebel bei K\xF6rper\r\n", "K\xC3\xB6rper.txt",
       "; Nebel bei K\xC3\xB6rper\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordServer server(dir_ / "server" / std::to_string(&c - cases),
                        Answering("basic", "OK, got it"));
    ASSERT_NE(server.Port(), 0);
    const fs::path plan = WriteFile(c.name, c.fileBytes);
    prompter.said.clear();
    prompter.Answer(true);
    EXPECT_EQ(Remote().UploadPlan(plan.string(), "Dark Acres", Login(server)),
              RemoteOutcome::Accepted);

    const std::string golden = std::string("--Vaj9waGTVmzuF11TYd\r\n") +
                               "Content-Disposition: form-data; name=\"files\"; FileName=\"" +
                               c.sentName + "\"\r\n\r\n" + c.text + "\r\n--Vaj9waGTVmzuF11TYd--";
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    const std::string& last = requests.back();
    EXPECT_EQ(BodyOf(last), golden);
    EXPECT_TRUE(last.starts_with("POST /ac/auploadplan.asp HTTP/1.1\r\n")) << HeadOf(last);
    EXPECT_NE(
        HeadOf(last).find("\r\nContent-Type: multipart/form-data; boundary=Vaj9waGTVmzuF11TYd\r\n"),
        std::string::npos)
        << HeadOf(last);
    // "observer:" + the password, Basic-encoded: the server accepted only that.
    EXPECT_NE(HeadOf(last).find("\r\nAuthorization: Basic "), std::string::npos);

    ASSERT_EQ(prompter.said.size(), 2u);
    EXPECT_EQ(prompter.said[0].text, "Do you want to upload the plan to Dark Acres now?");
    EXPECT_TRUE(prompter.said[0].question);
    EXPECT_EQ(prompter.said[1].text, "OK, got it");
    EXPECT_EQ(prompter.said[1].icon, MsgIcon::Information);
    EXPECT_EQ(runner.said.back(),
              "Uploading " + std::string(c.name) + " to " + server.Domain() + "...");
  }
}

TEST_F(UploadTest, NothingIsSentWithoutAYesALoginAGoodDomainOrAReadableFile) {
  RecordServer server(dir_ / "server", Answering("ok", "Plan received"));
  ASSERT_NE(server.Port(), 0);
  const fs::path plan = WriteFile("plan.txt", "; plan\r\n");

  prompter.Answer(false);
  EXPECT_EQ(Remote().UploadPlan(plan.string(), "Dark Acres", Login(server)),
            RemoteOutcome::Declined);
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{"Do you want to upload the plan to Dark Acres now?"});

  prompter.said.clear();
  EXPECT_EQ(Remote().UploadPlan(plan.string(), "Dark Acres", {server.Domain(), kUser, ""}),
            RemoteOutcome::Skipped);
  EXPECT_EQ(Remote().UploadPlan(plan.string(), "Dark Acres", {"", kUser, kSecret}),
            RemoteOutcome::Skipped);
  EXPECT_TRUE(prompter.said.empty());

  // A port the upload cannot use is told as the login test tells it, and nothing goes out.
  EXPECT_EQ(Remote().UploadPlan(plan.string(), "Dark Acres", {"127.0.0.1:99999", kUser, kSecret}),
            RemoteOutcome::Refused);
  EXPECT_EQ(
      Remote().UploadPlan(plan.string(), "Dark Acres",
                          {"http://127.0.0.1:" + std::to_string(server.Port()), kUser, kSecret}),
      RemoteOutcome::Refused);
  ASSERT_EQ(prompter.said.size(), 2u);
  EXPECT_EQ(prompter.said[0].text, kPortMessage);
  EXPECT_EQ(prompter.said[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(prompter.said[1].text, kDomainMessage);

  prompter.said.clear();
  prompter.Answer(true);
  EXPECT_EQ(Remote().UploadPlan((dir_ / "gone.txt").string(), "Dark Acres", Login(server)),
            RemoteOutcome::Refused);
  ASSERT_EQ(prompter.said.size(), 2u);
  EXPECT_TRUE(prompter.said[1].text.starts_with("The plan was not uploaded.\r\n"))
      << prompter.said[1].text;
  EXPECT_NE(prompter.said[1].text.find("gone.txt"), std::string::npos) << prompter.said[1].text;
  EXPECT_EQ(prompter.said[1].icon, MsgIcon::Exclamation);

  // A name the body's header line cannot carry is told before the question.
  for (const char* name : {"my \"best\" plan.txt", "two\nlines.txt"}) {
    prompter.said.clear();
    EXPECT_EQ(
        Remote().UploadPlan(WriteFile(name, "; plan\r\n").string(), "Dark Acres", Login(server)),
        RemoteOutcome::Refused);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{std::string(kUnsendableName)});
  }

  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UploadTest, EachOutcomeIsToldWithItsTextAndIcon) {
  struct Case {
    const char* name;
    const char* answer;  // the server's behaviour; "" for a closed port
    std::string password;
    double delaySec;
    const char* said;
    MsgIcon icon;
    RemoteOutcome outcome;
  } const cases[] = {
      {"accepted", "digest", kSecret, 0, "Login OK for observer", MsgIcon::Information,
       RemoteOutcome::Accepted},
      {"wrong password", "digest", "Sq9-wrong", 0, "Unauthorized", MsgIcon::Exclamation,
       RemoteOutcome::Rejected},
      {"server error", "error", kSecret, 0, "Internal Server Error", MsgIcon::Exclamation,
       RemoteOutcome::Rejected},
      {"no reason phrase", "noreason", kSecret, 0, "404", MsgIcon::Exclamation,
       RemoteOutcome::Rejected},
      {"closed port", "", kSecret, 0, "Cannot contact host or IP", MsgIcon::Exclamation,
       RemoteOutcome::NotSent},
      {"stall", "stall", kSecret, 0, "Cannot contact host or IP", MsgIcon::Exclamation,
       RemoteOutcome::NotSent},
      {"late within the time-out", "late", kSecret, 0.4, "Login OK for observer",
       MsgIcon::Information, RemoteOutcome::Accepted},
      {"answer cut off", "cut", kSecret, 0,
       "The connection closed before the observatory's answer was complete", MsgIcon::Exclamation,
       RemoteOutcome::NotSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordServer::Options options = Answering(c.answer, "Login OK for observer");
    options.DelaySec = c.delaySec;
    std::optional<RecordServer> server;
    std::string domain = "127.0.0.1:" + std::to_string(http::testing::ClosedPort());
    if (*c.answer != '\0') {
      server.emplace(dir_ / "server" / std::to_string(&c - cases), options);
      ASSERT_NE(server->Port(), 0);
      domain = server->Domain();
    }
    prompter.said.clear();
    runner.said.clear();
    EXPECT_EQ(Remote({2000, 2000}).TestLogin({domain, kUser, c.password}), c.outcome);
    ASSERT_EQ(prompter.said.size(), 1u);
    EXPECT_EQ(prompter.said[0].text, c.said);
    EXPECT_EQ(prompter.said[0].icon, c.icon);
    EXPECT_EQ(runner.said, std::vector<std::string>{"Testing the login at " + domain + "..."});
    if (server) {
      for (const std::string& raw : server->Requests()) {
        EXPECT_TRUE(raw.starts_with("GET /ac/atestlogin.asp HTTP/1.1\r\n")) << HeadOf(raw);
        EXPECT_EQ(raw.find(kSecret), std::string::npos);
      }
    }
    ExpectNoSecretSaid();
  }
}

TEST_F(UploadTest, AFailedUploadSaysWhichStepFailedAndWhatToCheck) {
  const fs::path plan = WriteFile("plan.txt", "; plan\r\n");
  const std::string retry = "then use File > Upload Plan.";
  struct Case {
    const char* name;
    const char* answer;  // "" for a closed port
    std::string password;
    std::string said;
    RemoteOutcome outcome;
  } const cases[] = {
      {"wrong password", "basic", "Sq9-wrong",
       "The observatory refused the user name or password (Unauthorized). Check them in "
       "Preferences, " +
           retry,
       RemoteOutcome::Rejected},
      {"server error", "error", kSecret,
       "The observatory's web server did not take the plan (Internal Server Error). Check the "
       "domain in Preferences, " +
           retry,
       RemoteOutcome::Rejected},
      {"closed port", "", kSecret,
       "Cannot contact host or IP\r\nThe plan was not uploaded: ", RemoteOutcome::NotSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<RecordServer> server;
    std::string domain = "127.0.0.1:" + std::to_string(http::testing::ClosedPort());
    if (*c.answer != '\0') {
      server.emplace(dir_ / "server" / std::to_string(&c - cases), Answering(c.answer, "fine"));
      ASSERT_NE(server->Port(), 0);
      domain = server->Domain();
    }
    prompter.said.clear();
    prompter.Answer(true);
    EXPECT_EQ(
        Remote({2000, 2000}).UploadPlan(plan.string(), "Dark Acres", {domain, kUser, c.password}),
        c.outcome);
    ASSERT_EQ(prompter.said.size(), 2u);
    EXPECT_TRUE(prompter.said[1].text.starts_with(c.said)) << prompter.said[1].text;
    EXPECT_TRUE(prompter.said[1].text.ends_with(retry)) << prompter.said[1].text;
    EXPECT_EQ(prompter.said[1].icon, MsgIcon::Exclamation);
  }
  ExpectNoSecretSaid();
}

TEST_F(UploadTest, ACancelledRequestSaysCancelledAndSendsNoPlan) {
  RecordServer server(dir_ / "server", Answering("stall"));
  ASSERT_NE(server.Port(), 0);
  runner.cancelAfter = 3;
  EXPECT_EQ(Remote().TestLogin(Login(server)), RemoteOutcome::Cancelled);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Cancelled."});
  EXPECT_EQ(prompter.said[0].icon, MsgIcon::Information);

  // Cancelled before the connection is made: the upload never reaches the server.
  runner.cancelAfter = 0;
  prompter.said.clear();
  prompter.Answer(true);
  EXPECT_EQ(Remote().UploadPlan(WriteFile("plan.txt", "; plan\r\n").string(), "Dark Acres",
                                Login(server)),
            RemoteOutcome::Cancelled);
  EXPECT_EQ(prompter.said.back().text, "Cancelled.");
  for (const std::string& raw : server.Requests()) EXPECT_FALSE(raw.starts_with("POST")) << raw;
}

TEST_F(UploadTest, ThePasswordReachesNoMessageOrStandardError) {
  // Every path once, with standard error captured: the password in every request, and in the
  // domain text where a careless message would echo it.
  testing::internal::CaptureStderr();
  const fs::path plan = WriteFile("plan.txt", "; plan\r\n");
  {
    RecordServer server(dir_ / "a", Answering("basic", "Plan received"));
    prompter.Answer(true);
    Remote().UploadPlan(plan.string(), "Dark Acres", Login(server));
    prompter.Answer(true);
    Remote().UploadPlan(plan.string(), "Dark Acres", Login(server, std::string(kSecret) + "x"));
    prompter.Answer(true);
    Remote().UploadPlan((dir_ / "gone.txt").string(), "Dark Acres", Login(server));
    Remote().TestLogin(Login(server));
  }
  Remote().TestLogin({"127.0.0.1:" + std::to_string(http::testing::ClosedPort()), kUser, kSecret});
  Remote().TestLogin({std::string("host:") + kSecret, kUser, kSecret});
  Remote().TestLogin({std::string("http://") + kUser + ":" + kSecret + "@host", kUser, kSecret});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find(kSecret), std::string::npos) << err;
  EXPECT_GE(prompter.said.size(), 8u);
  ExpectNoSecretSaid();
}

}  // namespace
}  // namespace korvo::files
