// korvo-plan --upload and --test-login against a recording HTTP server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/profile/config.h"
#include "planner/time/testing/scripted_prompter.h"
#include "platform/http/testing/record_server.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;
using http::testing::RecordServer;

// The password the recording server accepts. Run checks that it appears in neither stdout nor
// stderr, so any run that echoes the profile's password fails its test.
constexpr const char* kSecret = "Cli-Secret!42";

// The input description: a pinned "now", dusk flats on and one coordinates target with three 60 s
// images. With EnableFlatPlans in the profile, the upload test expects both night.txt and
// night-flats.txt from it.
constexpr const char* kNight = R"({
  "now": "2026-12-05 17:00:00",
  "duskFlats": true,
  "targets": [
    {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
     "start": "2026-12-05 20:00:00",
     "imageSets": [{"exposure": 60, "binning": 1, "count": 3}]}
  ]
})";

class KorvoPlanUploadTest : public ::testing::Test {
 protected:
  // Each test starts from an empty directory that holds only in.json. remove_all first clears
  // anything an earlier run left under the same test name and pid.
  KorvoPlanUploadTest() {
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "in.json") << kNight;
  }
  ~KorvoPlanUploadTest() override { fs::remove_all(root); }

  /// A profile with flat plans and, when `domain` is given, the remote login.
  void WriteProfile(const std::string& domain, const std::string& password = kSecret) {
    // The profile is flushed at the end of each call, so a test can call this again to switch the
    // login, for example to a wrong password.
    profile::Config config(profilePath, prompter);
    config.WriteProfile("Tessary", "EnableFlatPlans", "True");
    config.WriteProfile("Tessary", "ObsName", "Dark Acres");
    // An empty domain writes none of the three login keys. That is why the no-login case deletes
    // the old profile file before calling this.
    if (!domain.empty()) {
      config.WriteProfile("Tessary", "ObsDomain", domain);
      config.WriteProfile("Tessary", "ObsUsername", "observer");
      config.WriteProfile("Tessary", "ObsPassword", password);
    }
    config.FlushProfile();
  }

  int Run(std::vector<std::string> args) {
    // Prepending --profile points every run at this test's profile file.
    args.insert(args.begin(), {"--profile", profilePath.string()});
    // Stdin is empty, so any question the command asks reads end of input. The test without --yes
    // counts on this to act as a No.
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::RunKorvoPlan(args, {in, out, err}, {"observer", "1.0.0"});
    // The output is kept in fields so tests can search stderr for the prompt and the server's
    // reply after Run returns.
    stdoutText = out.str();
    stderrText = err.str();
    EXPECT_EQ(stdoutText.find(kSecret), std::string::npos);
    EXPECT_EQ(stderrText.find(kSecret), std::string::npos);
    return status;
  }

  // The server gets these options: it answers requests with a "basic" challenge, accepts only
  // observer with kSecret, and then sends `reply` as its text.
  RecordServer::Options Basic(const std::string& reply) const {
    RecordServer::Options options;
    options.Answer = "basic";
    options.Reply = reply;
    options.User = "observer";
    options.Password = kSecret;
    return options;
  }

  // The test name and the process id keep different tests and concurrent test processes out of
  // each other's directories.
  fs::path root = fs::path(::testing::TempDir()) /
                  ("korvo_plan_upload_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "_" + std::to_string(getpid()));
  fs::path profilePath = root / "ActiveProfile.xml";
  // The stem "night" is what gives the uploaded names night.txt and night-flats.txt.
  fs::path plan = root / "night.txt";
  core::testing::ScriptedPrompter prompter;
  std::string stdoutText, stderrText;
};

/// The file names of the uploads the server received with credentials, in order (the first
/// try of each goes without and meets the challenge).
std::vector<std::string> UploadedNames(const RecordServer& server) {
  std::vector<std::string> names;
  for (const std::string& raw : server.Requests()) {
    // A request without a FileName field, such as a login GET, is skipped.
    const auto at = raw.find("FileName=\"");
    // A request without credentials gets npos from the Authorization search. Since npos is greater
    // than `at`, that first unauthenticated try is skipped.
    if (at == std::string::npos || raw.find("\r\nAuthorization: ") > at) continue;
    // The number 10 is the length of FileName=" and the name runs up to the next quote, so
    // FileName="night.txt" yields night.txt.
    names.push_back(raw.substr(at + 10, raw.find('"', at + 10) - at - 10));
  }
  return names;
}

TEST_F(KorvoPlanUploadTest, UploadsThePlanAndItsFlatPlan) {
  RecordServer server(root / "server", Basic("Plan queued"));
  // Port 0 means the server did not start, and every later check would then fail for that reason
  // alone.
  ASSERT_NE(server.Port(), 0);
  WriteProfile(server.Domain());
  EXPECT_EQ(Run({"--upload", "--yes", "-o", plan.string(), (root / "in.json").string()}), 0)
      << stderrText;
  // The plan is sent before its flat plan, and each is counted once, on its authenticated retry.
  EXPECT_EQ(UploadedNames(server), (std::vector<std::string>{"night.txt", "night-flats.txt"}));
  EXPECT_NE(stderrText.find("Do you want to upload the plan to Dark Acres now?"), std::string::npos)
      << stderrText;
  EXPECT_NE(stderrText.find("Plan queued"), std::string::npos) << stderrText;
}

TEST_F(KorvoPlanUploadTest, ExitStatusIsOneUnlessEveryUploadGotA200) {
  RecordServer server(root / "server", Basic("Plan queued"));
  ASSERT_NE(server.Port(), 0);

  // No --yes: every question is answered No and nothing is sent.
  WriteProfile(server.Domain());
  // With no --yes the upload question is declined. The status is 1 and the server sees no request
  // at all.
  EXPECT_EQ(Run({"--upload", "-o", plan.string(), (root / "in.json").string()}), 1);
  EXPECT_TRUE(server.Requests().empty());

  // A wrong password: the server's refusal is printed.
  WriteProfile(server.Domain(), "not the password");
  EXPECT_EQ(Run({"--upload", "--yes", "-o", plan.string(), (root / "in.json").string()}), 1);
  EXPECT_NE(stderrText.find("Unauthorized"), std::string::npos) << stderrText;

  // No login in the profile: refused before anything is written.
  fs::remove(profilePath);
  fs::remove(plan);
  WriteProfile("");
  EXPECT_EQ(Run({"--upload", "--yes", "-o", plan.string(), (root / "in.json").string()}), 1);
  EXPECT_NE(stderrText.find("--upload needs the remote observatory's"), std::string::npos)
      << stderrText;
  EXPECT_FALSE(fs::exists(plan));
}

TEST_F(KorvoPlanUploadTest, TestLoginAsksTheProfilesServer) {
  RecordServer server(root / "server", Basic("Hello observer"));
  ASSERT_NE(server.Port(), 0);
  WriteProfile(server.Domain());
  EXPECT_EQ(Run({"--test-login"}), 0) << stderrText;
  EXPECT_NE(stderrText.find("Hello observer"), std::string::npos) << stderrText;
  ASSERT_FALSE(server.Requests().empty());
  // The last request is the authenticated retry, and it must be a GET of the login page.
  EXPECT_TRUE(server.Requests().back().starts_with("GET /ac/atestlogin.asp HTTP/1.1\r\n"));

  WriteProfile(server.Domain(), "wrong");
  EXPECT_EQ(Run({"--test-login"}), 1);
  EXPECT_NE(stderrText.find("Unauthorized"), std::string::npos) << stderrText;

  // A scheme prefix in the domain is refused with a hint before any request is sent.
  WriteProfile("http://" + server.Domain());
  EXPECT_EQ(Run({"--test-login"}), 1);
  EXPECT_NE(stderrText.find("Just the domain name or IP address"), std::string::npos) << stderrText;

  // An input file given with --test-login gives status 2, distinct from the 1 of a failed login.
  EXPECT_EQ(Run({"--test-login", (root / "in.json").string()}), 2);
}

}  // namespace
}  // namespace korvo::files::testing
