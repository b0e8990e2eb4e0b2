#include "platform/http/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/http/testing/record_server.h"

namespace korvo::http {
namespace {

namespace fs = std::filesystem;
using testing::RecordServer;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ClearProxyVariables();  // requests to 127.0.0.1 go straight there
    // The folder name holds the pid and the test name, so concurrent runs and different tests
    // never share records.
    dir_ = fs::temp_directory_path() /
           ("korvo-http-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// Non-ASCII and punctuation make an accidental match unlikely. Every search for this string must
// come up empty, in requests and in errors alike.
constexpr const char* kSecret = "Zq7!pass#wörd";

Request Post(int port, const std::string& body) {
  Request request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/ac/auploadplan.asp";
  request.user = "observer";
  request.password = kSecret;
  request.headers = {{"Content-Type", "multipart/form-data; boundary=xyz"}};
  request.body = body;
  return request;
}

RecordServer::Options Answering(const std::string& answer,
                                const std::string& reply = "Plan received") {
  RecordServer::Options options;
  options.Answer = answer;
  options.Reply = reply;
  return options;
}

// Everything before the first blank line. Without one, find gives npos and the whole string comes
// back.
std::string HeaderBlock(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }

TEST_F(HttpTest, PostSendsTheBodyAsIsWithoutExpectOrCredentialsInTheUrl) {
  RecordServer server(dir_, Answering("ok", "Plan accepted"));
  ASSERT_NE(server.Port(), 0);
  // Over a megabyte: libcurl would ask the server for "100 Continue" first and wait for it.
  const std::string body = std::string("a\r\nb\0c\xC3\xB6", 8) + std::string(1500000, 'x');
  Request request = Post(server.Port(), body);
  request.user.clear();
  request.password.clear();
  const Response response = Perform(request);
  ASSERT_TRUE(response.sent) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.statusText, "OK");
  EXPECT_EQ(response.body, "Plan accepted");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0];
  EXPECT_TRUE(raw.starts_with("POST /ac/auploadplan.asp HTTP/1.1\r\n")) << raw.substr(0, 60);
  const std::string head = HeaderBlock(raw);
  EXPECT_NE(head.find("\r\nContent-Type: multipart/form-data; boundary=xyz"), std::string::npos);
  EXPECT_EQ(head.find("Expect"), std::string::npos);
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  // The bytes after the header block and its four-byte CRLFCRLF must equal the body exactly.
  EXPECT_EQ(raw.substr(head.size() + 4), body);
}

TEST_F(HttpTest, NegotiatesBasicAndDigestOnTheChallenge) {
  for (const char* scheme : {"basic", "digest"}) {
    SCOPED_TRACE(scheme);
    const fs::path dir = dir_ / scheme;
    RecordServer::Options options = Answering(scheme, "Welcome");
    options.User = "observer";
    options.Password = kSecret;
    RecordServer server(dir, options);
    ASSERT_NE(server.Port(), 0);
    const Response right = Perform(Post(server.Port(), "body"));
    ASSERT_TRUE(right.sent) << right.error;
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(right.statusText, "OK");
    EXPECT_EQ(right.body, "Welcome");
    // The final request carries the credentials and the whole body again.
    const auto requests = server.Requests();
    // At least two requests: the first, without credentials, draws the challenge, and the last
    // carries them.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_NE(HeaderBlock(requests.back()).find("Authorization: "), std::string::npos);
    EXPECT_TRUE(requests.back().ends_with("\r\n\r\nbody"));
    for (const std::string& raw : requests) {
      // Basic sends the password base64-encoded and Digest sends only a hash, so the plain text
      // never appears.
      EXPECT_EQ(raw.find(kSecret), std::string::npos);
    }

    Request wrong = Post(server.Port(), "body");
    wrong.password = "not it";
    // A refused login still counts as sent. The 401 and its phrase come from the last status line.
    const Response refused = Perform(wrong);
    ASSERT_TRUE(refused.sent) << refused.error;
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.statusText, "Unauthorized");
  }
}

TEST_F(HttpTest, ADigestServerThatCallsEveryNonceStaleGetsTwoTries) {
  RecordServer::Options options = Answering("stale");
  options.User = "observer";
  options.Password = kSecret;
  RecordServer server(dir_, options);
  ASSERT_NE(server.Port(), 0);
  Request request = Post(server.Port(), "body");
  // Three round trips are expected, each answered at once.
  request.totalTimeoutMs = 20000;
  const Response response = Perform(request);
  ASSERT_TRUE(response.sent) << response.error;
  EXPECT_EQ(response.status, 401);
  EXPECT_EQ(response.statusText, "Unauthorized");
  // The challenge, then two tries with credentials.
  const auto requests = server.Requests();
  // CollectStatusLine counts the 401s. The first is the challenge and the second answers try 1.
  // The third answers try 2, and because 3 exceeds kMaxAuthTries (2), the transfer stops there.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(HeaderBlock(requests[0]).find("Authorization: "), std::string::npos);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_NE(HeaderBlock(requests[i]).find("Authorization: Digest"), std::string::npos) << i;
  }
}

TEST_F(HttpTest, AReplyIsReadToOneMegabyteAndACutOffReplyIsToldApart) {
  {
    RecordServer::Options options = Answering("big");
    // CollectBody returns 0 once 1 MB is held, and libcurl ends with CURLE_WRITE_ERROR. Because
    // body.cut is set, Perform still reports the status as sent.
    options.Size = 64LL << 20;  // 64 MB announced and sent while it is read
    RecordServer server(dir_ / "big", options);
    ASSERT_NE(server.Port(), 0);
    const Response response = Perform(Post(server.Port(), "x"));
    ASSERT_TRUE(response.sent) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), kMaxReplyBytes);
    EXPECT_TRUE(response.bodyCut);
  }
  {
    RecordServer::Options options = Answering("big");
    // The last chunk's size equals the room left, so n > room is false: everything is appended and
    // cut stays false.
    options.Size = kMaxReplyBytes;  // exactly the limit: whole
    RecordServer server(dir_ / "limit", options);
    const Response response = Perform(Post(server.Port(), "x"));
    ASSERT_TRUE(response.sent) << response.error;
    EXPECT_EQ(response.body.size(), kMaxReplyBytes);
    EXPECT_FALSE(response.bodyCut);
  }
  {
    RecordServer::Options options = Answering("cut");
    options.Size = 5000;
    RecordServer server(dir_ / "cut", options);
    const Response response = Perform(Post(server.Port(), "x"));
    // A status line arrived, so a partial-file or receive error maps to cutOff, not to a plain
    // failure.
    EXPECT_FALSE(response.sent);
    EXPECT_TRUE(response.cutOff) << response.error;
  }
  {
    // Nobody there is not a cut-off answer.
    const Response response = Perform(Post(testing::ClosedPort(), "x"));
    EXPECT_FALSE(response.sent);
    EXPECT_FALSE(response.cutOff);
  }
}

TEST_F(HttpTest, StatusTextIsTheFinalReasonPhraseOrEmpty) {
  {
    RecordServer server(dir_ / "500", Answering("error"));
    const Response response = Perform(Post(server.Port(), ""));
    ASSERT_TRUE(response.sent) << response.error;
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.statusText, "Internal Server Error");
  }
  {
    RecordServer::Options options = Answering("noreason");
    options.Status = 418;
    RecordServer server(dir_ / "bare", options);
    const Response response = Perform(Post(server.Port(), ""));
    ASSERT_TRUE(response.sent) << response.error;
    EXPECT_EQ(response.status, 418);
    // With no text after the code, reason stays cleared. A trailing blank alone would be trimmed
    // to empty as well.
    EXPECT_EQ(response.statusText, "");
  }
}

TEST_F(HttpTest, RedirectIsReportedNotFollowed) {
  // This target only has to stay untouched: any request in its records would mean the redirect was
  // followed.
  RecordServer target(dir_ / "target", Answering("ok"));
  RecordServer::Options options = Answering("redirect");
  options.Location = "http://" + target.Domain() + "/x";
  RecordServer server(dir_ / "redirect", options);
  ASSERT_NE(server.Port(), 0);
  const Response response = Perform(Post(server.Port(), "x"));
  ASSERT_TRUE(response.sent) << response.error;
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.statusText, "Found");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(target.Requests().empty());
}

TEST_F(HttpTest, UnreachableOrSilentPeersAreNotSent) {
  {
    const Response response = Perform(Post(testing::ClosedPort(), "x"));
    EXPECT_FALSE(response.sent);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.error.find(kSecret), std::string::npos);
  }
  {
    RecordServer server(dir_ / "stall", Answering("stall"));
    Request request = Post(server.Port(), "x");
    // libcurl's overall time-out ends the wait. The error text it produces is scrubbed like every
    // other.
    request.totalTimeoutMs = 500;
    const Response response = Perform(request);
    EXPECT_FALSE(response.sent);
    EXPECT_EQ(response.error.find(kSecret), std::string::npos);
  }
  {
    RecordServer::Options options = Answering("late", "Late but fine");
    // The delay is well inside the 5-second limit, so a slow answer still succeeds.
    options.DelaySec = 0.5;
    RecordServer server(dir_ / "late", options);
    Request request = Post(server.Port(), "x");
    request.totalTimeoutMs = 5000;
    const Response response = Perform(request);
    ASSERT_TRUE(response.sent) << response.error;
    EXPECT_EQ(response.body, "Late but fine");
  }
}

TEST_F(HttpTest, TheCancelHookEndsARequestThatWaitsForAnAnswer) {
  RecordServer server(dir_ / "stall", Answering("stall"));
  ASSERT_NE(server.Port(), 0);
  Request request = Post(server.Port(), "x");
  request.totalTimeoutMs = 120000;  // the hook, not the time-out, ends it
  std::atomic<bool> cancel{false};
  std::atomic<int> asked{0};
  // This is called on the worker thread while the test thread writes cancel, which is why both
  // counters are atomic.
  request.cancelled = [&] {
    ++asked;
    return cancel.load();
  };
  Response response;
  // Perform blocks, so it runs on its own thread. response is read only after join.
  std::thread worker([&] { response = Perform(request); });
  // Cancel once the request is waiting for its answer (the hook has been asked meanwhile).
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The next progress callback returns 1, so curl_easy_perform ends with CURLE_ABORTED_BY_CALLBACK
  // and Perform marks the response cancelled.
  cancel = true;
  worker.join();
  EXPECT_TRUE(response.cancelled);
  EXPECT_FALSE(response.sent);
  EXPECT_GT(asked.load(), 0);

  // Without a hook nothing changes: a plain request is not cancelled.
  const Response plain = Perform(Post(testing::ClosedPort(), "x"));
  EXPECT_FALSE(plain.cancelled);
}

TEST_F(HttpTest, AMalformedUrlIsAnErrorNotACrash) {
  Request request;
  // The blank in the host makes curl_easy_perform fail before any connection. The error goes
  // through Scrub like any other.
  request.url = "http://exa mple/";
  request.password = kSecret;
  const Response response = Perform(request);
  EXPECT_FALSE(response.sent);
  EXPECT_FALSE(response.error.empty());
  EXPECT_EQ(response.error.find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace korvo::http
