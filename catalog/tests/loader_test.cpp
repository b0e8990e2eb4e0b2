// Creating the component by ProgID, its absence, and the catalog it ships.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <limits>

#include "catalog/loader/loader.h"
#include "catalog/tests/fixture.h"
#include "platform/automation/automation_error.h"

namespace korvo::gallet {
namespace {

using ::testing::ElementsAre;
using testing::Entry;
using ::testing::StartsWith;

// A copy of the component in a folder of its own is a second library in the process (this
// test program also links the component): its data file and its error type must still work.
TEST(GalletLoaderTest, CreatesTheCatalogThatReadsTheDataFileBesideTheLibrary) {
  testing::TempDir installed;
  std::filesystem::copy_file(std::filesystem::path(GALLET_LIBRARY_DIR) / "libGallet.so",
                             installed.Path() / "libGallet.so");
  {
    const CreateResult withoutData = CreateObject("Gallet.Catalog", {installed.Path()});
    ASSERT_TRUE(withoutData.object) << withoutData.reason;
    EXPECT_EQ(withoutData.object->RecordCount(), 0);
    EXPECT_FALSE(withoutData.object->SelectObject("M 31"));
  }
  const std::vector<Entry> entries = {{"M 31", 0.5f, 41.0f}, {"NGC 7000", 21.0f, 44.5f}};
  installed.Write("Gallet.dat", testing::Records(entries));

  const CreateResult result = CreateObject("Gallet.Catalog", {installed.Path()});
  ASSERT_TRUE(result.object) << result.reason;
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(result.object->RecordCount(), 2);
  EXPECT_TRUE(result.object->SelectObject("ngc 7000"));
  EXPECT_EQ(result.object->RightAscension(), 21.0f);
  EXPECT_THROW(result.object->Search("M ("), AutomationError);
}

TEST(GalletLoaderTest, DefaultFoldersFindTheComponent) {
  const CreateResult result = CreateObject(kProgId);
  ASSERT_TRUE(result.object) << result.reason;
}

TEST(GalletLoaderTest, MissingOrBrokenComponentIsNotInstalled) {
  testing::TempDir empty;
  testing::TempDir garbage;
  garbage.Write("libGallet.so", "this is not a shared library");
  struct Case {
    const char* what;
    std::string progId;
    std::vector<std::filesystem::path> dirs;
  } cases[] = {
      {"no library", kProgId, {empty.Path(), empty.Path() / "absent"}},
      {"no folders", kProgId, {}},
      {"not a library", kProgId, {garbage.Path()}},
      {"no factory", kProgId, {GALLET_FAKE_COMPONENT_DIR}},
      {"unknown ProgID", "Gallet.Planets", {GALLET_LIBRARY_DIR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CreateResult result = CreateObject(c.progId, c.dirs);
    EXPECT_FALSE(result.object);
    EXPECT_THAT(result.reason, StartsWith("not installed: "));
  }
}

// The catalog built from OpenNGC, as installed beside the library.
class GalletShippedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    result_ = CreateObject(kProgId, {GALLET_LIBRARY_DIR});
    ASSERT_TRUE(result_.object) << result_.reason;
    catalog_ = result_.object.get();
  }
  CreateResult result_;
  Catalog* catalog_ = nullptr;
};

TEST_F(GalletShippedTest, KnowsMessierNgcIcPgcAndUgcDesignations) {
  struct Case {
    const char* name;
    double raHours;
    double decDegrees;
  } cases[] = {
      {"M 31", 0.71232, 41.2691},    {"NGC 224", 0.71232, 41.2691}, {"PGC 2557", 0.71232, 41.2691},
      {"UGC 454", 0.71232, 41.2691}, {"m 42", 5.58814, -5.3911},    {"NGC 7000", 20.98809, 44.5288},
      {"IC 1396", 21.65, 57.5},      {"M 1", 5.57555, 22.0145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(catalog_->SelectObject(c.name));
    EXPECT_NEAR(catalog_->RightAscension(), c.raHours, 0.02);
    EXPECT_NEAR(catalog_->Declination(), c.decDegrees, 0.3);
  }
  EXPECT_FALSE(catalog_->SelectObject("Andromeda Galaxy"));
  EXPECT_THAT(catalog_->Search("^NGC 700"),
              ElementsAre("NGC 700", "NGC 7000", "NGC 7001", "NGC 7002", "NGC 7003", "NGC 7004",
                          "NGC 7005", "NGC 7006", "NGC 7007", "NGC 7008", "NGC 7009"));
  EXPECT_EQ(catalog_->Search("^M \\d+ *$").size(), 110u);
}

TEST_F(GalletShippedTest, IsSortedForTheLookupSoEveryNameIsFound) {
  const std::vector<std::string> names = catalog_->Search("");
  ASSERT_EQ(names.size(), static_cast<std::size_t>(catalog_->RecordCount()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      ASSERT_LT(names[i - 1], names[i]) << "record " << i + 1;  // names are upper case ASCII
    }
    ASSERT_TRUE(catalog_->SelectObject(names[i])) << names[i];
  }
}

TEST_F(GalletShippedTest, EveryRecordHasAUsablePosition) {
  // The source's "position unknown" is 0h 0 exactly: such a record would send the telescope to
  // the wrong sky.
  std::vector<std::string> unusable;
  for (const std::string& name : catalog_->Search("")) {
    ASSERT_TRUE(catalog_->SelectObject(name)) << name;
    const float ra = catalog_->RightAscension();
    const float dec = catalog_->Declination();
    if (!(ra >= 0 && ra < 24 && dec >= -90 && dec <= 90) || (ra == 0 && dec == 0)) {
      unusable.push_back(name);
    }
  }
  EXPECT_THAT(unusable, ::testing::IsEmpty());
}

struct CommandResult {
  int status = -1;     ///< the exit status, or -1 when the program did not exit normally
  std::string output;  ///< standard output (and standard error when asked for)
};

CommandResult RunProgram(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string RunCommand(const std::string& command) { return RunProgram(command).output; }

TEST(GalletCliTest, SelectsAndSearchesTheShippedCatalog) {
  EXPECT_EQ(RunCommand(std::string(GALLET_CLI) + " select 'M 31'"),
            "M 31\t00:42:44.35\t+41 16' 08.6\"\t0.712319\t41.26905\n");
  EXPECT_EQ(RunCommand(std::string(GALLET_CLI) + " search '^NGC 700'"),
            "NGC 700\nNGC 7000\nNGC 7001\nNGC 7002\nNGC 7003\nNGC 7004\nNGC 7005\nNGC 7006\n"
            "NGC 7007\nNGC 7008\nNGC 7009\n");
}

TEST(GalletCliTest, BadRecordsAndRunawayPatternsEndWithAMessage) {
  testing::TempDir dir;
  const std::vector<Entry> entries = {{"AAAAAAAAAAAAAAAAAA!1", 1, 1},
                                      {"NGC 1", std::numeric_limits<float>::quiet_NaN(), 2},
                                      {"NGC 2", 3, -std::numeric_limits<float>::infinity()}};
  const std::string cli = std::string(GALLET_CLI) + " --data '" +
                          dir.Write("bad.dat", testing::Records(entries)).string() + "' ";
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"select 'NGC 1'", "unreadable"},
      {"select 'ngc 2'", "unreadable"},
      {"search '(a+)+$'", "The pattern is too complex to search with; simplify it"},
      {"search '(a|a)+$'", "The pattern is too complex to search with; simplify it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult result = RunProgram(cli + c.arguments + " 2>&1");
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.output, StartsWith("gallet: "));
    EXPECT_THAT(result.output, ::testing::HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace korvo::gallet
