// The plan compiler: every directive the plan writer emits and the plan-level ones, which
// directives hold and which apply to one target, the diagnostics, encodings and line ends.

#include "platform/plancompiler/plan_compiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/civil_date.h"

namespace korvo::plancompiler {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Collects every diagnostic line in order, so tests can count them and match their text. Nothing
// ever clears the vector, so lines from earlier compiles stay in it.
class Lines final : public Console {
 public:
  void PrintLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

/// 2026-12-06 00:00 UTC on a PC seven hours behind UTC (MST).
class FixedTime final : public TimeSource {
 public:
  // Gives the day count of 2026-12-06 (46362) plus `hour` as a fraction of a day. With the default
  // hour of 0 that is 46362.0, midnight UTC, so a bare wait time lands on 6 December.
  double NowUtc() const override {
    return double(text::DaysFromCivil(2026, 12, 6) - text::DaysFromCivil(1899, 12, 30)) + hour / 24;
  }
  double PcUtcOffsetHours() const override { return offset; }
  double hour = 0;
  // Hours added to PC time to get UTC. A positive value puts the PC behind UTC: with 7, a 03:00
  // UTC wait reads as 20:00 PC time the evening before.
  double offset = 7;
};

// Keeps the plan and its console in one object, so the console outlives every Read as Init
// requires.
struct Compiled {
  Plan plan;
  Lines console;
};

// Follows the order the interface needs: Init before ReadText, then Term. The plan's members are
// read only after Term, which leaves them readable.
void Compile(Compiled& c, std::string_view text, const FixedTime& time) {
  c.plan.Init(c.console, time);
  c.plan.ReadText(text);
  c.plan.Term();
}

class CompilerTest : public ::testing::Test {
 protected:
  /// Compiles `text`; expects no diagnostics.
  const Plan& Clean(std::string_view text) {
    // The fixture reuses `c_` for every call in a test, so each returned reference points at the
    // same plan and shows only the latest compile. Console lines pile up across calls, so a
    // diagnostic from an earlier call also fails the later checks.
    Compile(c_, text, time_);
    // The streamed message is evaluated only when the expectation fails, that is when `lines` is
    // non-empty, so `front()` always has an element to return.
    EXPECT_TRUE(c_.console.lines.empty()) << c_.console.lines.front();
    return c_.plan;
  }
  // Returns a reference into the fixture's console. A later compile in the same test appends to
  // it.
  const std::vector<std::string>& Diagnostics(std::string_view text) {
    Compile(c_, text, time_);
    return c_.console.lines;
  }
  FixedTime time_;
  Compiled c_;
};

TEST_F(CompilerTest, TargetLinesGiveTheirKinds) {
  // Covers each target line form: tab-separated coordinates, an "MP " prefix that is dropped from
  // the name, a plain name, planet names in any case, and "#manual" with the name after it.
  const Plan& p = Clean(
      "M 42\t05:35:17.30\t-05 23' 28.0\"\n"
      "MP 433 Eros\n"
      "NGC 2024\n"
      "jUpItEr\n"
      "Pluto\n"
      "#manual Here\n"
      "Error Nebula\n");
  ASSERT_EQ(p.Targets.size(), 7u);
  EXPECT_EQ(p.Targets[0].Type, EQUJ2000);
  EXPECT_EQ(p.Targets[0].name, "M 42");
  // RA is in hours: 05:35:17.30 is 5 + 35/60 + 17.3/3600, about 5.5881 h.
  EXPECT_NEAR(p.Targets[0].RA, 5 + 35 / 60.0 + 17.3 / 3600, 1e-12);
  EXPECT_NEAR(p.Targets[0].Dec, -(5 + 23 / 60.0 + 28.0 / 3600), 1e-12);
  EXPECT_EQ(p.Targets[1].Type, MPCORB);
  EXPECT_EQ(p.Targets[1].name, "433 Eros");
  EXPECT_EQ(p.Targets[2].Type, DEEPSKY);
  EXPECT_EQ(p.Targets[3].Type, Planet);
  EXPECT_EQ(p.Targets[3].name, "jUpItEr");
  EXPECT_EQ(p.Targets[4].Type, Planet);
  EXPECT_EQ(p.Targets[5].Type, P_MANUAL);
  EXPECT_EQ(p.Targets[5].name, "Here");
  EXPECT_EQ(p.Targets[6].Type, DEEPSKY);  // a name that reads "Error" prints nothing
}

TEST_F(CompilerTest, NegativeDeclinationAboveMinusOneDegree) {
  // The sign must come from the text, not from the degree number. "-00" is zero as a number, so
  // the minus applies to the whole value: 30' gives -0.5.
  const Plan& p = Clean("X\t00:00:00.00\t-00 30' 00.0\"\n");
  ASSERT_EQ(p.Targets.size(), 1u);
  EXPECT_DOUBLE_EQ(p.Targets[0].Dec, -0.5);
}

TEST_F(CompilerTest, StepDirectivesAndPlanValues) {
  // Each step directive (#domeopen, #chill, #duskflats, #dark, #bias, #dawnflats) adds one target,
  // six in all. #autofocus, #afinterval, #shutdown, #sets, #chain, #chainscript and #minsettime
  // add none. The #count, #interval and #binning lines before #dark and #bias set those steps'
  // image sets.
  const Plan& p = Clean(
      "#domeopen    ; Open the dome or roof\n"
      "#chill -25    ; Chill the cooler\n"
      "#duskflats    ; Acquire flat fields at dusk\n"
      "#autofocus\n"
      "#afinterval 30\n"
      "#count 10\n#interval 60\n#binning 2\n#dark\n"
      "#count 5\n#interval 0\n#binning 1\n#bias\n"
      "#dawnflats night-flats.txt  ; Acquire flat fields at dawn\n"
      "#shutdown     ; Shut down the observatory\n"
      "#sets 2\n#chain next.txt\n#chainscript run.vbs\n#minsettime 1.5\n");
  ASSERT_EQ(p.Targets.size(), 6u);
  EXPECT_EQ(p.Targets[0].Type, P_DOMEOPEN);
  EXPECT_EQ(p.Targets[1].Type, P_CHILL);
  EXPECT_EQ(p.Targets[1].ChillTemp, -25);
  EXPECT_EQ(p.Targets[2].Type, P_DUSKFLATS);
  EXPECT_EQ(p.Targets[3].Type, P_DARK);
  EXPECT_EQ(p.Targets[3].ImageSets.at(0).Count, 10);
  EXPECT_EQ(p.Targets[3].ImageSets.at(0).Interval, 60);
  EXPECT_EQ(p.Targets[3].ImageSets.at(0).Binning, 2);
  EXPECT_EQ(p.Targets[4].Type, P_BIAS);
  EXPECT_EQ(p.Targets[5].Type, P_DAWNFLATS);
  // Shutdown, Sets, ChainPlan, ChainScript and MinSetTime are plan-wide values rather than
  // targets.
  EXPECT_TRUE(p.Shutdown);
  EXPECT_EQ(p.Sets, 2);
  EXPECT_EQ(p.ChainPlan, "next.txt");
  EXPECT_EQ(p.ChainScript, "run.vbs");
  EXPECT_EQ(p.MinSetTime, 1.5);
}

TEST_F(CompilerTest, CompactListsBecomeImageSets) {
  // The comma lists pair up by position: set 0 is 3 frames, filter L, 60 s, binning 1, and set 1
  // is 2 frames, filter R, 0.5 s, binning 2.
  const Plan& p = Clean(
      "#repeat 3    ; Entire filter set will be repeated 3 times\n"
      "#count 3,2\n#filter L,R\n#interval 60,0.5\n#binning 1,2\n#posang 12.5\n"
      "#pointing\n#autoguide\n"
      "M 1\n");
  ASSERT_EQ(p.Targets.size(), 1u);
  const Target& t = p.Targets[0];
  ASSERT_EQ(t.ImageSets.size(), 2u);
  EXPECT_EQ(t.ImageSets[1].FilterName, "R");
  EXPECT_EQ(t.ImageSets[1].Interval, 0.5);
  EXPECT_EQ(t.ImageSets[1].Binning, 2);
  EXPECT_EQ(t.ImageSets[0].Count, 3);
  EXPECT_EQ(t.Repeat, 3);
  EXPECT_EQ(t.PA, 12.5);
  EXPECT_TRUE(t.Pointing);
  EXPECT_TRUE(t.AutoGuide);
  // An unnamed filter keeps its place, also as the only one.
  const Plan& unnamed = Clean("#count 1,2\n#filter ,R\nA\n#filter    ; none\nB\n");
  EXPECT_EQ(unnamed.Targets.at(0).ImageSets.at(0).FilterName, "");
  EXPECT_EQ(unnamed.Targets.at(0).ImageSets.at(1).FilterName, "R");
  EXPECT_EQ(unnamed.Targets.at(1).ImageSets.at(0).FilterName, "");
  // The calibration dialog checks no range, so the plan may carry a count of 0 or a negative
  // exposure for dark or bias frames; the entry holds them. Light frames may count 0.
  const Plan& odd = Clean("#count 0\n#interval -5\n#binning 0\n#dark\n");
  ASSERT_EQ(odd.Targets.size(), 1u);
  EXPECT_EQ(odd.Targets[0].ImageSets.at(0).Count, 0);
  EXPECT_EQ(odd.Targets[0].ImageSets.at(0).Interval, -5);
  EXPECT_EQ(odd.Targets[0].ImageSets.at(0).Binning, 0);
  // Light frames are refused only when negative, so a count of 0 before a deep-sky target compiles
  // clean.
  EXPECT_EQ(Clean("#count 0\nM 1\n").Targets.at(0).ImageSets.at(0).Count, 0);
}

TEST_F(CompilerTest, PerTargetDirectivesApplyOnceHeldOnesUntilChanged) {
  // The folder, tracking and dither directives are written once and checked on A and B. "#dir"
  // with no path and "#trackoff" and "#dither 0" switch them off again before C.
  const Plan& p = Clean(
      "#dir /data/a    ; Images forced to go into this folder\n"
      "#trackon\n#dither\n#repeat 2\n#posang 90.0\n#count 4\n#filter R\n"
      "#waituntil 1, 03:00:00\n#pointing\n"
      "A\n"
      "B\n"
      "#dir    ; Revert to default images folder\n#trackoff\n#dither 0\n"
      "C\n");
  ASSERT_EQ(p.Targets.size(), 3u);
  const Target& a = p.Targets[0];
  const Target& b = p.Targets[1];
  const Target& c = p.Targets[2];
  EXPECT_EQ(a.Repeat, 2);
  EXPECT_EQ(a.PA, 90);
  EXPECT_EQ(a.ImageSets.at(0).Count, 4);
  EXPECT_EQ(a.ImageSets.at(0).FilterName, "R");
  EXPECT_TRUE(a.Pointing);
  EXPECT_EQ(a.WaitUntilAuto(0), "03:00:00");
  // Held: folder, tracking and dithering stay for B.
  for (const Target* t : {&a, &b}) {
    EXPECT_EQ(t->Directory, "/data/a") << t->name;
    EXPECT_TRUE(t->OrbTrack) << t->name;
    EXPECT_TRUE(t->Dither) << t->name;
  }
  // Per target: B gets the defaults again.
  EXPECT_EQ(b.Repeat, 1);
  EXPECT_EQ(b.PA, 0);
  // Repeat, posang, count, filter, pointing and the wait list reset after each target. B gets one
  // default image set, with no wait entries in either list.
  EXPECT_EQ(b.ImageSets.size(), 1u);
  EXPECT_EQ(b.ImageSets.at(0).Count, 1);
  EXPECT_EQ(b.ImageSets.at(0).FilterName, "");
  EXPECT_FALSE(b.Pointing);
  EXPECT_EQ(b.WaitUntilAuto(0), "");
  EXPECT_EQ(b.WaitUntil(0), "");
  EXPECT_EQ(c.Directory, "");
  EXPECT_FALSE(c.OrbTrack);
  EXPECT_FALSE(c.Dither);
}

TEST_F(CompilerTest, WaitTextsAsWrittenAndInPcLocalTime) {
  struct Case {
    const char* wait;
    double offset;
    const char* local;
  };
  const Case cases[] = {
      // MST: seven hours behind; the evening before in PC time.
      {"06-Dec-2026 03:00:00", 7, "Sat Dec 5 20:00:00 UTC-07:00 2026"},
      // A July plan read in winter keeps the winter offset both ways.
      {"15-Jul-2026 04:30:15", 7, "Tue Jul 14 21:30:15 UTC-07:00 2026"},
      // East of Greenwich, across a year end, half-hour zone.
      {"31-Dec-2026 22:00:00", -5.5, "Fri Jan 1 03:30:00 UTC+05:30 2027"},
      // A bare time falls on today's UTC date (2026-12-06).
      {"21:05:09", 0, "Sun Dec 6 21:05:09 UTC+00:00 2026"},
      {"21:05", 0, "Sun Dec 6 21:05:00 UTC+00:00 2026"},
  };
  for (const Case& c : cases) {
    // The shared fixture time is changed before each compile, so each case uses its own zone
    // offset.
    time_.offset = c.offset;
    // The trailing comment must not become part of the wait text, since WaitUntilAuto has to equal
    // `c.wait` exactly. Worked case: 31-Dec 22:00 UTC with offset -5.5 gives 22:00 + 5.5 h = 03:30
    // on 1 Jan 2027, written "UTC+05:30".
    const Plan& p = Clean(std::string("#waituntil 1, ") + c.wait + "    ; UTC (x local)\nM 1\n");
    ASSERT_EQ(p.Targets.size(), 1u) << c.wait;
    EXPECT_EQ(p.Targets[0].WaitUntilAuto(0), c.wait);
    EXPECT_EQ(p.Targets[0].WaitUntil(0), c.local);
  }
}

TEST_F(CompilerTest, EachDiagnosticNamesItsLineAndText) {
  struct Case {
    const char* plan;
    const char* first;  ///< the start of the first diagnostic
  };
  // Only the start of the first diagnostic is checked. Some cases (for example the negative #count
  // after a target) go on to print more lines that this test leaves alone.
  const Case cases[] = {
      {";\n#frobnicate 3\nM 1\n", "Error in line 2: unknown directive #frobnicate"},
      {"#count x\nM 1\n", "Error in line 1: bad number \"x\" for #count"},
      {"#count 1.5\nM 1\n", "Error in line 1: bad number \"1.5\" for #count"},
      {"#interval 60,\nM 1\n", "Error in line 1: bad number \"\" for #interval"},
      {"#count 40000\nM 1\n", "Error in line 1: #count 40000 is outside -32768 to 32767"},
      {"M 1\n#count 3,-5  ; x\n#binning 1,1\nM 2\n",
       "Error in line 2: #count -5 is negative: #count 3,-5"},
      {"#interval -100000\n#count 2\nM 1\n",
       "Error in line 1: #interval -100000 is negative: #interval -100000"},
      {"#interval -1\nMP 433\n", "Error in line 1: #interval -1 is negative"},
      {"#count -1\n#manual Here\n", "Error in line 1: #count -1 is negative"},
      {"#interval 60,nan\nM 1\n", "Error in line 1: bad number \"nan\" for #interval"},
      {"#interval inf\nM 1\n", "Error in line 1: bad number \"inf\" for #interval"},
      {"#interval 1e400\nM 1\n", "Error in line 1: bad number \"1e400\" for #interval"},
      {"#repeat 0\nM 1\n", "Error in line 1: #repeat 0 is outside"},
      {"#chill 99999\n", "Error in line 1: #chill 99999 is out of range"},
      {"#waituntil 1, 25:00:00\nM 1\n", "Error in line 1: bad time \"25:00:00\""},
      {"#waituntil 1, 31-Feb-2026 01:00:00\nM 1\n", "Error in line 1: bad time"},
      {"#waituntil 1\nM 1\n", "Error in line 1: #waituntil needs a time"},
      {"X\t25:00:00\t+10 00 00\n", "Error in line 1: RA outside 0 to 24 hours"},
      {"X\t01:00:00\t+95 00 00\n", "Error in line 1: Dec outside -90 to 90 degrees"},
      {"X\tabc\t+10 00 00\n", "Error in line 1: bad coordinates: RA \"abc\""},
      // Once misread as 21h01m24s and +31 44 39, now refused with the text named.
      {"X\t20:61:24\t+10 00 00\n", "Error in line 1: bad coordinates: RA \"20:61:24\""},
      {"X\t01:00:00\t+31 43 99.x\n", "Error in line 1: bad coordinates: Dec \"+31 43 99.x\""},
      {"X\t01:00:00\n", "Error in line 1: bad coordinates (name, RA and Dec"},
      {"Field A; west\t05:35:17.30\t-05 23 28\n",
       "Error in line 1: a \";\" in the target line cuts off its coordinates"},
      {"#count 1,2\n#interval 60\nM 1\n",
       "Error in line 3: the #count, #filter, #interval and #binning lists differ"},
      {"#count 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\nM 1\n",
       "Error in line 1: more than 20 image sets in #count"},
      {"#dither 2\nM 1\n", "Error in line 1: #dither takes 0, 1 or nothing"},
      {"#shutdown now\n", "Error in line 1: #shutdown takes no value"},
      {"#sets\n", "Error in line 1: #sets needs a value"},
      {"#afinterval 0\nM 1\n", "Error in line 1: #afinterval must be above 0"},
      {"#minsettime -1\n", "Error in line 1: #minsettime is negative"},
      {"M 1\n#count 3\n;\n", "Warning in line 2: no target follows: #count 3"},
      {"M 1\n#waituntil 1, 03:00:00\n#autofocus\n", "Warning in line 2: no target follows"},
  };
  for (const Case& c : cases) {
    // A fresh Compiled for each case keeps every case's console empty at the start, unlike the
    // fixture's shared one.
    Compiled compiled;
    Compile(compiled, c.plan, time_);
    ASSERT_FALSE(compiled.console.lines.empty()) << c.plan;
    EXPECT_THAT(compiled.console.lines[0], StartsWith(c.first)) << c.plan;
  }
}

TEST_F(CompilerTest, ADiagnosticCarriesTheLineAsWritten) {
  // CR LF line ends. The diagnostic quotes the line without its CR but keeps the trailing comment,
  // joined after ": ".
  const std::vector<std::string>& d = Diagnostics("M 1\r\n#count 2,x    ; two\r\nM 2\r\n");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], "Error in line 2: bad number \"x\" for #count: #count 2,x    ; two");
}

TEST_F(CompilerTest, NamesAndFoldersStopAtAThousandCharacters) {
  // Exactly 1,000 characters is still accepted, both as a target name and as a folder.
  const std::string thousand(1000, 'x');
  // The limit counts characters, not bytes. A two-byte sequence in front of the 1,000 'x' makes
  // one character too many.
  const std::string longer = "\xC3\xA9" + thousand;  // 1,001 characters, 1,002 bytes
  EXPECT_EQ(Clean("#dir " + thousand + "\n" + thousand + "\n").Targets.at(0).name, thousand);
  const struct {
    std::string plan, first;
  } cases[] = {
      {longer + "\n", "Error in line 1: the name is longer than 1000 characters: \xC3\xA9xxx"},
      {longer + "\t01:00:00\t+10 00 00\n", "Error in line 1: the name is longer than 1000"},
      {"MP " + longer + "\n", "Error in line 1: the name is longer than 1000"},
      {"#manual " + longer + "\n", "Error in line 1: the name is longer than 1000"},
      {"#dir " + longer + "\nM 1\n", "Error in line 1: the folder is longer than 1000"},
  };
  for (const auto& c : cases) {
    Compiled compiled;
    Compile(compiled, c.plan, time_);
    const std::vector<std::string>& d = compiled.console.lines;
    ASSERT_EQ(d.size(), 1u) << c.first;
    EXPECT_THAT(d[0], StartsWith(c.first));
    // The message quotes the start of the line, not all of it.
    EXPECT_LT(d[0].size(), 400u);
    // The shortened quote is followed by a byte count in parentheses.
    EXPECT_THAT(d[0], HasSubstr(" bytes)"));
  }
}

TEST_F(CompilerTest, TextThatIsNotAPlanGivesNoTargets) {
  const std::string plan = "#count 2\r\nM 1\r\n";
  // Each byte of the plan gets a NUL beside it after a byte-order mark. The mark must decide the
  // message: the text names UTF-16 rather than the NUL count.
  auto utf16 = [&](bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : plan) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  auto utf32 = [&](bool little) {
    // The explicit length keeps the two NUL bytes of the mark, which a C-string constructor would
    // stop at.
    std::string out = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
    for (const char c : plan)
      out += little ? std::string{c, '\0', '\0', '\0'} : std::string{'\0', '\0', '\0', c};
    return out;
  };
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {
      {plan + std::string(4096, '\0'), "it holds 4096 NUL bytes (the first at byte 16)"},
      {std::string("M 1\0\nM 2\n", 9), "it holds 1 NUL byte (the first at byte 4)"},
      {utf16(true), "it is UTF-16 text"},
      {utf16(false), "it is UTF-16 text"},
      {utf32(true), "it is UTF-32 text"},
      {utf32(false), "it is UTF-32 text"},
  };
  for (const auto& c : cases) {
    Compiled compiled;
    Compile(compiled, c.bytes, time_);
    const std::vector<std::string>& d = compiled.console.lines;
    ASSERT_EQ(d.size(), 1u) << c.says;
    EXPECT_THAT(d[0], StartsWith("Error reading the plan: the text is not a plan: "));
    EXPECT_THAT(d[0], HasSubstr(c.says));
    EXPECT_TRUE(compiled.plan.Targets.empty()) << c.says;
  }
}

TEST_F(CompilerTest, CompilingGoesOnAfterAnError) {
  // An unknown directive, a bad #count value and a #interval with no value each give one error.
  // Compiling continues after each one, to the last line.
  const std::vector<std::string>& d = Diagnostics("#bogus\nM 1\n#count q\nM 2\n#interval\n");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_THAT(d[1], StartsWith("Error in line 3"));
  EXPECT_THAT(d[2], StartsWith("Error in line 5"));
}

TEST_F(CompilerTest, EncodingsAndLineEndsGiveTheSamePlan) {
  const std::string utf8 =
      "#dir Bilder/Gr\xC3\xBC"
      "n\nM\xC3\xA9lotte 111\n";
  const std::string cp1252 = "#dir Bilder/Gr\xFCn\r\nM\xE9lotte 111\r\n";
  const std::string bom = "\xEF\xBB\xBF" + utf8;
  for (const std::string& text : {utf8, cp1252, bom}) {
    const Plan& p = Clean(text);
    ASSERT_EQ(p.Targets.size(), 1u);
    EXPECT_EQ(p.Targets[0].name, "M\xC3\xA9lotte 111");
    EXPECT_EQ(p.Targets[0].Directory, "Bilder/Gr\xC3\xBCn");
  }
  // No line end after the last line, directives in any case, blank and comment-only lines.
  const Plan& p = Clean("\n   \n; only a comment\n#COUNT 2\n\t#Interval 30\nM 1");
  ASSERT_EQ(p.Targets.size(), 1u);
  EXPECT_EQ(p.Targets[0].ImageSets.at(0).Count, 2);
  EXPECT_EQ(p.Targets[0].ImageSets.at(0).Interval, 30);
}

TEST(CompilerFiles, AMissingFileIsADiagnosticAndNamedFilesAreNeverOpened) {
  // The process id in the folder name keeps concurrent test runs from sharing files. The folder is
  // removed at the end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("plancompiler-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FixedTime time;
  {
    Compiled c;
    c.plan.Init(c.console, time);
    // Only Init is called before Read here; the missing file gives exactly one diagnostic.
    c.plan.Read(dir / "none.txt");
    ASSERT_EQ(c.console.lines.size(), 1u);
    EXPECT_THAT(c.console.lines[0], StartsWith("Error reading the plan:"));
  }
  {
    // The chain plan, chain script and flat plans it names do not exist: nothing is said.
    const std::filesystem::path plan = dir / "plan.txt";
    FILE* f = std::fopen(plan.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "#duskflats /nowhere/flats.txt\n#chain /nowhere/next.txt\n"
        "#chainscript /nowhere/x.sh\nM 1\n",
        f);
    std::fclose(f);
    Compiled c;
    c.plan.Init(c.console, time);
    c.plan.Read(plan);
    EXPECT_TRUE(c.console.lines.empty());
    EXPECT_EQ(c.plan.ChainScript, "/nowhere/x.sh");
    // Two targets: the dusk-flats step and M 1. Neither the named flats file nor the chain files
    // add targets.
    EXPECT_EQ(c.plan.Targets.size(), 2u);
  }
  std::filesystem::remove_all(dir);
}

TEST(CompilerFiles, OnlyARegularFileOfPlanTextIsRead) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("plancompiler-nr-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path fifo = dir / "pipe.txt";
  // A FIFO opened for reading blocks until a writer appears, so Read must refuse it from its file
  // type alone.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path padded = dir / "padded.txt";
  {
    FILE* f = std::fopen(padded.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A regular file whose bytes include NULs passes the file-type check but is refused as text.
    const std::string bytes = "M 1\r\n" + std::string(4096, '\0');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  FixedTime time;
  const struct {
    std::filesystem::path path;
    const char* says;
  } cases[] = {
      {"/dev/zero", "\"/dev/zero\" is not a regular file"},  // would be read forever
      {fifo, "pipe.txt\" is not a regular file"},            // would wait for a writer
      {dir, "\" is not a regular file"},
      {padded, "padded.txt\" is not a plan: it holds 4096 NUL bytes"},
  };
  for (const auto& c : cases) {
    Compiled compiled;
    compiled.plan.Init(compiled.console, time);
    compiled.plan.Read(c.path);
    ASSERT_EQ(compiled.console.lines.size(), 1u) << c.path;
    // The message quotes the path right after "Error reading the plan: ".
    EXPECT_THAT(compiled.console.lines[0], StartsWith("Error reading the plan: \""));
    EXPECT_THAT(compiled.console.lines[0], HasSubstr(c.says));
    // A refused file yields no targets at all.
    EXPECT_TRUE(compiled.plan.Targets.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvo::plancompiler
