#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "planner/time/console_prompter.h"
#include "planner/time/mod_main.h"

namespace korvo::core {
namespace {

TEST(CleanName, DropsBracketsAndReplacesWhatAFileNameCannotHold) {
  const struct {
    const char* name;
    const char* clean;
  } rows[] = {
      {"NGC 1234 (Galaxy) [test]", "NGC 1234 Galaxy test"},
      {"a/b:c", "a-b-c"},
      {"<M 31>", "M 31"},
      {"a\\b*c?d\"e|f", "a-b-c-d-e-f"},
      {"Sh2-155 {Cave}", "Sh2-155 {Cave}"},
      {"  Comet C/2023 A3 (Tsuchinshan-ATLAS)", "  Comet C-2023 A3 Tsuchinshan-ATLAS"},
      {"Ångström, $1 & more", "Ångström, $1 & more"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(row.clean, CleanName(row.name)) << row.name;
}

TEST(CleanName, ANameNeverReadsAsADirectiveOrAComment) {
  // Every directive of the plan language, a comment and a "//" remark, as names; the cleaned
  // name heads a target line, so it must start with neither "#" nor ";" and hold no ";".
  const struct {
    const char* name;
    const char* clean;
  } rows[] = {
      {"#chain other.txt", "-chain other.txt"},
      {"#chainscript x.js", "-chainscript x.js"},
      {"#dawnflats", "-dawnflats"},
      {"#duskflats flats.txt", "-duskflats flats.txt"},
      {"#waituntil 1, 03:00:00", "-waituntil 1, 03-00-00"},
      {"#domeopen", "-domeopen"},
      {"#chill -20", "-chill -20"},
      {"#count 5", "-count 5"},
      {"#filter L", "-filter L"},
      {"#interval 60", "-interval 60"},
      {"#binning 2", "-binning 2"},
      {"#repeat 3", "-repeat 3"},
      {"#minalt 30", "-minalt 30"},
      {"#pa 10", "-pa 10"},
      {"#posang 10", "-posang 10"},
      {"#dir /tmp", "-dir -tmp"},
      {"#dither", "-dither"},
      {"#trackon", "-trackon"},
      {"#trackoff", "-trackoff"},
      {"#autofocus", "-autofocus"},
      {"#afinterval 30", "-afinterval 30"},
      {"#dark", "-dark"},
      {"#bias", "-bias"},
      {"#shutdown", "-shutdown"},
      {"#sets 2", "-sets 2"},
      {"#minsettime 60", "-minsettime 60"},
      {"#manual", "-manual"},
      {"#pointing", "-pointing"},
      {"#autoguide", "-autoguide"},
      {"  \t#shutdown", "  \t-shutdown"},
      {"; a comment", "- a comment"},
      {";", "-"},
      {"M 42; then the rest", "M 42- then the rest"},
      {"// remark", "-- remark"},
      {"M 42 #2", "M 42 #2"},  // only a leading "#" starts a directive
  };
  for (const auto& row : rows) EXPECT_EQ(row.clean, CleanName(row.name)) << row.name;
  EXPECT_EQ("-shutdown", SafeLineStart("#shutdown"));
  EXPECT_EQ("NGC 1 (a;b)", SafeLineStart("NGC 1 (a;b)"));
}

TEST(AngularSeparation, KnownPairs) {
  const struct {
    double ra1, dec1, ra2, dec2, degrees;
  } rows[] = {
      {5.5, 22.0, 5.5, 22.0, 0.0},   {0.0, 0.0, 12.0, 0.0, 180.0},
      {3.0, 0.0, 4.0, 0.0, 15.0},    {7.0, 90.0, 19.0, 0.0, 90.0},
      {6.0, 30.0, 6.0, -30.0, 60.0}, {23.5, 10.0, 0.5, 10.0, 14.7708},  // across 0 h
  };
  for (const auto& r : rows)
    EXPECT_NEAR(r.degrees, AngularSeparation(r.ra1, r.dec1, r.ra2, r.dec2), 1e-4) << r.ra1;
  // The cosine of nearly equal positions can round past 1; the result is still a number.
  EXPECT_NEAR(0.0, AngularSeparation(5.123456789, 89.99999999, 5.123456789, 89.99999999), 1e-3);
}

TEST(ArcCos, FixedEndsAndTheArcTangentForm) {
  EXPECT_EQ(0.0, ArcCos(1));
  EXPECT_EQ(3.14159265358979, ArcCos(-1));
  EXPECT_DOUBLE_EQ(1.5707963267949, ArcCos(0));
  EXPECT_NEAR(M_PI / 3, ArcCos(0.5), 1e-12);
  for (double bad : {1.0000001, -2.0, double(NAN)})
    EXPECT_THROW(ArcCos(bad), std::domain_error) << bad;
}

TEST(GetMyDocumentsPath, IsTheDocumentsFolderUnderHome) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("korvo-docs-" + std::to_string(getpid()));
  fs::create_directories(home / "config");
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  const std::string documents = GetMyDocumentsPath();

  setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ((home / "Documents").string(), documents);
  EXPECT_TRUE(fs::is_directory(documents));
  fs::remove_all(home);
}

TEST(ConsolePrompter, MessagesAreLinesAndQuestionsGetTheFixedAnswer) {
  std::ostringstream out;
  ConsolePrompter no(out, false);
  no.Message("Failed to load config file /x/ActiveProfile.xml", MsgIcon::Critical);
  no.Message("Line one\r\nLine two", MsgIcon::Information);
  EXPECT_FALSE(no.AskYesNo("Overwrite the plan?"));
  EXPECT_EQ(
      "Error: Failed to load config file /x/ActiveProfile.xml\n"
      "Line one\nLine two\n"
      "Overwrite the plan?\nAnswered: No\n",
      out.str());

  std::ostringstream yesOut;
  ConsolePrompter yes(yesOut, true);
  EXPECT_TRUE(yes.AskYesNo("Go on?"));
  EXPECT_EQ("Go on?\nAnswered: Yes\n", yesOut.str());
}

/// Counts the calls that reach the stream's buffer.
class CountingBuffer final : public std::stringbuf {
 public:
  int calls = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    ++calls;
    inside_ = true;  // the buffer's own growth is not a call of the writer
    const std::streamsize done = std::stringbuf::xsputn(s, n);
    inside_ = false;
    return done;
  }
  int_type overflow(int_type c) override {
    if (!inside_) ++calls;
    return std::stringbuf::overflow(c);
  }

 private:
  bool inside_ = false;
};

TEST(ConsolePrompter, AMessageIsWrittenInOneCallWhateverItsLength) {
  // A megabyte of a server's reply, with CR LF line ends, goes to the terminal in one write.
  std::string reply;
  for (int i = 0; i < 20000; ++i) reply += "Plan line " + std::to_string(i) + "\r\n";
  for (const MsgIcon icon : {MsgIcon::Information, MsgIcon::Exclamation}) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    ConsolePrompter prompter(out, false);
    prompter.Message(reply, icon);
    EXPECT_EQ(buffer.calls, 1);
    EXPECT_EQ(buffer.str().find('\r'), std::string::npos);
    EXPECT_EQ(buffer.str().size(),
              reply.size() - 20000 + 1 + (icon == MsgIcon::Exclamation ? 9 : 0));  // "Warning: "
  }
  CountingBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_FALSE(ConsolePrompter(out, false).AskYesNo(reply));
  EXPECT_EQ(buffer.calls, 1);
}

}  // namespace
}  // namespace korvo::core
