/*
 * Tests the clipboard importers in two parts. A table of texts drives the three readers (TheSky
 * mosaic, SkyTools list and TheSky data export), and each case runs once with LF and once with CR
 * LF line ends, comparing records and error messages. The ImportRun fixture then builds a plan on
 * a fixed clock and a fixed time zone, with a profile file in a per-test temporary folder. Against
 * it the tests check import start times, the stop at a refused record, and mosaic image sets read
 * from stored presets.
 */
#include "planner/files/clipboard_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace korvo::files {

// Lets gtest print a record in failure output as {name, RA, Dec} instead of raw bytes.
void PrintTo(const ImportRecord& r, std::ostream* os) {
  *os << "{" << r.Name << ", " << r.RA << ", " << r.Dec << "}";
}

namespace {

namespace fs = std::filesystem;

// --- the three readers ---

constexpr const char* kMosaic =
    "  1  A   1    5.5880000   -5.3911111\n"
    "  2  A   2    5.5956667   -5.3911111\n";

// Three lines come before the "Primary ID" header, and the data lines are tab-separated with
// sexagesimal coordinates in two spellings.
constexpr const char* kSkyTools =
    "SkyTools Observing List\n"
    "List: Autumn galaxies\n"
    "\n"
    "Primary ID\tRA\tDec\tType\tMag\n"
    "NGC 7331\t22h 37m 04.1s\t+34\xC2\xB0 24' 56\"\tGalaxy\t9.5\n"
    "NGC 253\t00 47 33.1\t-25 17 18\tGalaxy\t7.1\n";

// The data is comma-separated. The spaces around the IC 434 fields test that the reader trims
// them.
constexpr const char* kSkyData =
    "Name,RA,Dec,Mag\n"
    "M 42,05h 35m 17.3s,-05\xC2\xB0 23' 28\",4.0\n"
    "IC 434, 05:41:00 , -02:27:00 ,7.3\n";

// Sexagesimal to decimal: Sexa(22, 37, 4.1) = 22 + 0.616667 + 0.001139 ≈ 22.617806. A southern
// value is formed by negating the whole sum, as -Sexa(25, 17, 18).
double Sexa(double a, double b, double c) { return a + b / 60 + c / 3600; }

// One table row. The expected records are compared field by field, and the error text must match
// exactly, with "" when the text reads.
struct ReadCase {
  const char* what;
  ClipboardFormat format;
  std::string text;
  std::vector<ImportRecord> records;
  const char* error;  // "" when the text reads
};

// Parameterised test names in failures use the case's description rather than its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

// Mosaic records are named "Mosaic-" plus row letter plus column. The cases below show column "03"
// naming B3 and "2.5" naming B2.
const ImportRecord kA1{"Mosaic-A1", 5.588, -5.3911111};
const ImportRecord kA2{"Mosaic-A2", 5.5956667, -5.3911111};
const ImportRecord kNgc7331{"NGC 7331", Sexa(22, 37, 4.1), Sexa(34, 24, 56)};
const ImportRecord kNgc253{"NGC 253", Sexa(0, 47, 33.1), -Sexa(25, 17, 18)};
const ImportRecord kM42{"M 42", Sexa(5, 35, 17.3), -Sexa(5, 23, 28)};
const ImportRecord kIc434{"IC 434", Sexa(5, 41, 0), -Sexa(2, 27, 0)};

// The cut-short message quotes the partial last line, so it is built once here and compared by its
// c_str().
const std::string kCutShort = SkyDataCutShortMessage("IC 434, 05:41");

// The header always lands on the fourth line, after two text lines and one empty line.
std::string SkyToolsWith(const std::string& header, const std::string& data) {
  return "SkyTools Observing List\nList: x\n\n" + header + "\n" + data;
}

// Mosaic cases show the strictness of the reader: an empty line anywhere, a short line missing its
// declination, or a non-number in a column rejects the whole text. A line that is merely shorter
// is read as far as it goes.
const ReadCase kReadCases[] = {
    // TheSky mosaics.
    {"mosaic", ClipboardFormat::Mosaic, kMosaic, {kA1, kA2}, ""},
    {"mosaic without a final line break",
     ClipboardFormat::Mosaic,
     std::string(kMosaic).substr(0, std::string(kMosaic).size() - 1),
     {kA1, kA2},
     ""},
    {"mosaic ending in an empty line",
     ClipboardFormat::Mosaic,
     std::string(kMosaic) + "\n",
     {},
     kNoMosaicData},
    {"mosaic with an empty line inside",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   -5.3911111\n\n  2  A   2    5.5956667   -5.3911111\n",
     {},
     kNoMosaicData},
    {"one valid frame",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   -5.3911111\n",
     {},
     kJustOneFrame},
    {"empty text", ClipboardFormat::Mosaic, "", {}, kClipboardEmpty},
    {"a line break alone", ClipboardFormat::Mosaic, "\n", {}, kClipboardEmpty},
    {"two blanks: one goes, one line stays", ClipboardFormat::Mosaic, "  ", {}, kJustOneFrame},
    {"column with a leading zero, row B",
     ClipboardFormat::Mosaic,
     "  1  B  03    1.0000000   10.0000000\n  2  B 2.5    1.5000000    1.0\n",
     {{"Mosaic-B3", 1.0, 10.0}, {"Mosaic-B2", 1.5, 1.0}},
     ""},
    // Columns are characters: a minus sign (three bytes) takes one column.
    {"declination with a minus sign",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   \xE2\x88\x92"
     "5.3911111\n  2  A   2    5.5956667  \xE2\x88\x92"
     "15.3911111\n",
     {kA1, {"Mosaic-A2", 5.5956667, -15.3911111}},
     ""},
    {"short line read as far as it reaches",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   -5.39\n  2  A   2    5.5956667   -5.3",
     {{"Mosaic-A1", 5.588, -5.39}, {"Mosaic-A2", 5.5956667, -5.3}},
     ""},
    {"line ending before the declination",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   -5.3911111\n  2  A   2    5.5956667\n",
     {},
     kNoMosaicData},
    {"text where the right ascension belongs",
     ClipboardFormat::Mosaic,
     "  1  A   1    5h35m      -5.3911111\n  2  A   2    5.5956667   -5.3911111\n",
     {},
     kNoMosaicData},
    {"frame number beyond 16 bits",
     ClipboardFormat::Mosaic,
     "1e5  A   1    5.5880000   -5.3911111\n  2  A   2    5.5956667   -5.3911111\n",
     {},
     kNoMosaicData},

    // SkyTools lists.
    {"skytools", ClipboardFormat::SkyTools, kSkyTools, {kNgc7331, kNgc253}, ""},
    {"skytools with a minus sign",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec",
                  "NGC 253\t00 47 33.1\t\xE2\x88\x92"
                  "25 17 18\n"),
     {kNgc253},
     ""},
    {"blank lines after the header are skipped",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "\n   \nNGC 253\t00 47 33.1\t-25 17 18\n\n"),
     {kNgc253},
     ""},
    // Five pieces: the same text with a final line break has six and reads.
    {"five lines",
     ClipboardFormat::SkyTools,
     "a\nb\nc\nPrimary ID\tRA\tDec\nNGC 1\t1\t2",
     {},
     kNoSkyToolsData},
    {"six lines",
     ClipboardFormat::SkyTools,
     "a\nb\nc\nPrimary ID\tRA\tDec\nNGC 1\t1\t2\n",
     {{"NGC 1", 1, 2}},
     ""},
    {"header on the last line",
     ClipboardFormat::SkyTools,
     "a\nb\nc\nd\ne\nPrimary ID\tRA\tDec",
     {},
     kNoSkyToolsData},
    {"header in another case",
     ClipboardFormat::SkyTools,
     SkyToolsWith("PRIMARY ID\tRA\tDec", "NGC 253\t00 47 33.1\t-25 17 18\n"),
     {},
     kNoSkyToolsData},
    {"header without a data line",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "\n\n  \n"),
     {},
     kNoSkyToolsData},
    {"data line with two fields",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "NGC 253\t00 47 33.1\n"),
     {},
     kNoSkyToolsData},
    {"unreadable declination",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "NGC 253\t00 47 33.1\tsouth\n"),
     {},
     kNoSkyToolsData},
    {"data line without a name",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "  \t00 47 33.1\t-25 17 18\n"),
     {},
     kNoSkyToolsData},
    {"skytools blanks only", ClipboardFormat::SkyTools, "   ", {}, kClipboardEmpty},

    // TheSky data exports.
    {"thesky data", ClipboardFormat::SkyData, kSkyData, {kM42, kIc434}, ""},
    {"without a final line break the last object is read too",
     ClipboardFormat::SkyData,
     std::string(kSkyData).substr(0, std::string(kSkyData).size() - 1),
     {kM42, kIc434},
     ""},
    {"header and one object without a line break",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,05 35 17.3,-05 23 28",
     {kM42},
     ""},
    {"a last object cut short is named",
     ClipboardFormat::SkyData,
     "Name,RA,Dec,Mag\nM 42,05h 35m 17.3s,-05\xC2\xB0 23' 28\",4.0\nIC 434, 05:41",
     {},
     kCutShort.c_str()},
    {"header only", ClipboardFormat::SkyData, "Name,RA,Dec\n", {}, kNoSkyData},
    {"thesky data with a minus sign",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,05h 35m 17.3s, \xE2\x88\x92"
     "05 23 28\n",
     {kM42},
     ""},
    {"object line with two fields",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,05 35 17.3\n",
     {},
     kNoSkyData},
    {"empty object line",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\n\nM 42,05 35 17.3,-05 23 28\n",
     {},
     kNoSkyData},
    {"unreadable right ascension",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,,-05 23 28\n",
     {},
     kNoSkyData},
    {"thesky data blanks only", ClipboardFormat::SkyData, "  ", {}, kClipboardEmpty},

    // Places that are not on the sky, and coordinates that were once misread.
    {"mosaic RA of 24 hours",
     ClipboardFormat::Mosaic,
     "  1  A   1   24.0000000   -5.3911111\n  2  A   2    5.5956667   -5.3911111\n",
     {},
     kNoMosaicData},
    {"mosaic Dec beyond the pole",
     ClipboardFormat::Mosaic,
     "  1  A   1    5.5880000   90.5000000\n  2  A   2    5.5956667   -5.3911111\n",
     {},
     kNoMosaicData},
    {"skytools Dec beyond the pole",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "NGC 253\t00 47 33.1\t-95 17 18\n"),
     {},
     kNoSkyToolsData},
    {"skytools negative RA",
     ClipboardFormat::SkyTools,
     SkyToolsWith("Primary ID\tRA\tDec", "NGC 253\t-00 47 33.1\t-25 17 18\n"),
     {},
     kNoSkyToolsData},
    {"thesky data RA of 25 hours",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,25 35 17.3,-05 23 28\n",
     {},
     kNoSkyData},
    {"thesky data seconds of 99",
     ClipboardFormat::SkyData,
     "Name,RA,Dec\nM 42,05 35 17.3,-05 23 99\n",
     {},
     kNoSkyData},
};

// Inserts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n". The table texts contain no CR of
// their own.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The size is asserted before indexing, so a wrong count stops the case instead of reading past
// the end. Coordinates must agree to 1e-12.
void ExpectRecords(const ParsedText& got, const ReadCase& c) {
  EXPECT_EQ(got.Error, c.error);
  ASSERT_EQ(got.Records.size(), c.records.size());
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    EXPECT_EQ(got.Records[i].Name, c.records[i].Name) << i;
    EXPECT_NEAR(got.Records[i].RA, c.records[i].RA, 1e-12) << i;
    EXPECT_NEAR(got.Records[i].Dec, c.records[i].Dec, 1e-12) << i;
  }
}

// Each ReadCase runs as two tests, one per line-end style, both expecting the same records and
// error.
class ClipboardReaders : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ClipboardReaders, LineFeeds) {
  ExpectRecords(ParseClipboardText(GetParam().format, GetParam().text), GetParam());
}

TEST_P(ClipboardReaders, CarriageReturnLineFeeds) {
  ExpectRecords(ParseClipboardText(GetParam().format, WithCrLf(GetParam().text)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, ClipboardReaders, ::testing::ValuesIn(kReadCases));

// --- the import run, now pinned at 05-Dec-2026 20:00:00.4 on a UTC clock ---

const double kNow = core::MakeDate(2026, 12, 5, 20, 0, 0) + 0.4 / 86400;

// Members are built in declaration order. time takes clock, zone and settings, and plan takes
// settings, time and prompter, so these declarations must stay ahead of their users. The
// constructor body then adjusts settings after all of them exist.
class ImportRun : public ::testing::Test {
 protected:
  // Default image sets are interval 60, count 2 and binning 1, which is where the expected set
  // {"", 60, 1, 2} in the mosaic tests comes from.
  ImportRun() {
    settings.DisableTiming = false;
    settings.DefImageInterval = 60;
    settings.DefImageCount = 2;
    settings.DefImageBinning = 1;
    settings.Filter = {"L", "R", "G", "B", "Ha"};
    time.RefreshTimeZone();
    // The folder name carries the process id and the test name, so parallel runs and separate
    // tests never share a profile file. Leftovers from an earlier run are removed before creation.
    dir = fs::temp_directory_path() /
          ("korvo-clipboard-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    config = std::make_unique<profile::Config>(dir / "ActiveProfile.xml", prompter);
  }
  ~ImportRun() override { fs::remove_all(dir); }

  // The raw pointer is taken before ownership moves into the plan, so the returned reference
  // points at the row the plan now holds. The single 300-second filter set keeps the row from
  // being an empty target.
  core::Observation& AddTarget(const std::string& name, double startLocal) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = name;
    obs->ObsType = core::kObsCoordinates;
    obs->StartJD = time.LocalToJD(startLocal);
    obs->AddFilterSet("", 300, 1, 1);
    core::Observation* raw = obs.get();
    EXPECT_TRUE(plan.AddObservation(std::move(obs), false));
    return *raw;
  }

  /// Writes a preset's rows as the profile holds them (row n: Filter, Exposure, Binning, Count).
  void StorePreset(const std::string& id, const std::string& name,
                   const std::vector<std::vector<std::string>>& rows) {
    // The preset lives under its id below kPresetsKey. Its display name is the key's default
    // value, and row values are keyed Filter0, Exposure0 and so on.
    const std::string key = std::string(presets::kPresetsKey) + "\\" + id;
    config->CreateProfileKey(key);
    config->WriteProfile(key, "", name);
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const std::string d = std::to_string(n);
      config->WriteProfile(key, "Filter" + d, rows[n][0]);
      config->WriteProfile(key, "Exposure" + d, rows[n][1]);
      config->WriteProfile(key, "Binning" + d, rows[n][2]);
      config->WriteProfile(key, "Count" + d, rows[n][3]);
    }
  }

  // TotalTimeSpan is divided by 24 to turn hours into days, so a 1.5-hour row ends 0.0625 days
  // after its StartJD.
  double End(int row) const {
    const core::Plan& rows = plan;
    return rows.At(row).StartJD + rows.TotalTimeSpan(row) / 24;
  }

  profile::ObservatorySettings settings;
  core::testing::FixedClock clock{kNow};
  core::testing::FixedTimeZone zone{0, 0};
  core::Win32Time time{clock, zone, settings};
  core::testing::ScriptedPrompter prompter;
  core::Plan plan{settings, time, prompter, nullptr};
  fs::path dir;
  std::unique_ptr<profile::Config> config;
  // Coordinates only, shared by the run tests. The sky-data records come first, then a SkyTools
  // one.
  const std::vector<ImportRecord> records{kM42, kIc434, kNgc253};
};

// With an empty plan the earliest start is one minute after now. The run starts one second later,
// and each next row follows the previous row's end plus kImportGapDays. The last added row ends up
// selected.
TEST_F(ImportRun, EmptyPlanStartsAMinuteAndASecondFromNowAndEachNextAfterThePrevious) {
  const double earliest = EarliestImportStart(plan);
  EXPECT_DOUBLE_EQ(earliest, kNow + 1.0 / 1440);
  ImportChoices choices{earliest + kOneSecondDays, 0, 30, true, {{"", 60, 1, 2}}};
  const ImportOutcome out = RunImport(plan, records, choices);
  EXPECT_EQ(out.Added, 3);
  EXPECT_FALSE(out.Refused);
  const core::Plan& rows = plan;
  ASSERT_EQ(rows.Count(), 3);
  EXPECT_DOUBLE_EQ(rows.At(0).StartJD, time.LocalToJD(kNow + 1.0 / 1440 + 1.0 / 86400));
  for (int k = 1; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(rows.At(k).StartJD, End(k - 1) + kImportGapDays) << k;
  }
  for (int k = 0; k < 3; ++k) {
    const core::Observation& e = rows.At(k);
    EXPECT_EQ(e.name, records[static_cast<std::size_t>(k)].Name);
    EXPECT_EQ(e.ObsType, core::kObsCoordinates);
    EXPECT_EQ(e.MinAlt, 30);
    EXPECT_TRUE(e.Dithering);
    EXPECT_EQ(e.FilterSetCount(), 1);
  }
  EXPECT_EQ(rows.SelectedRow(), 2);
}

// Rows are ordered by start, so "Early" is row 0 and "Late" is row 1. With any selection, the
// earliest start follows the last row rather than the selected one, which places it after "Late".
TEST_F(ImportRun, EarliestStartIsFromNowWithoutASelectionAndAfterTheLastRowWithOne) {
  const double late = core::MakeDate(2026, 12, 5, 23, 0, 0);
  AddTarget("Late", late);
  AddTarget("Early", core::MakeDate(2026, 12, 5, 21, 0, 0));
  plan.Select(-1);
  EXPECT_DOUBLE_EQ(EarliestImportStart(plan), kNow + 1.0 / 1440);
  // The selected row is the early one; the last row decides.
  plan.Select(0);
  EXPECT_DOUBLE_EQ(EarliestImportStart(plan), time.JDToLocal(End(1) + kImportGapDays));
  EXPECT_GT(EarliestImportStart(plan), late);
}

// A scratch plan with its own prompter finds where IC 434 would start. A blocker still running
// then makes that record refused, so the run keeps M 42, never tries NGC 253, and reports IC 434
// last.
TEST_F(ImportRun, ARefusedRecordEndsTheRunAndKeepsTheRecordsBeforeIt) {
  const double start = kNow + 0.1;
  ImportChoices choices{start, 0, 0, false, {{"", 60, 1, 2}}};
  // Where the second record would start, found on a plan of its own.
  double secondStart = 0;
  {
    core::testing::ScriptedPrompter quiet;
    core::Plan scratch{settings, time, quiet, nullptr};
    RunImport(scratch, {kM42, kIc434}, choices);
    secondStart = static_cast<const core::Plan&>(scratch).At(1).StartJD;
  }
  // A target that starts five seconds before it is still running then.
  AddTarget("Blocker", time.JDToLocal(secondStart - 5.0 / 86400));
  plan.Select(-1);
  // Cleared so that the last message checked below comes from this run and not from adding the
  // blocker.
  prompter.said.clear();
  const ImportOutcome out = RunImport(plan, records, choices);
  EXPECT_EQ(out.Added, 1);
  EXPECT_TRUE(out.Refused);
  const core::Plan& rows = plan;
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(rows.At(0).name, "M 42");
  EXPECT_EQ(rows.At(1).name, "Blocker");
  ASSERT_FALSE(prompter.said.empty());
  EXPECT_NE(prompter.said.back().text.find("IC 434"), std::string::npos);
}

// Without multiple filters no preset is looked up, and the name passed in is ignored.
TEST_F(ImportRun, MosaicSetsWithoutMultipleFiltersAreTheDefaultSet) {
  settings.HasFilters = false;
  const MosaicSets sets = MosaicImageSets(settings, *config, "");
  ASSERT_TRUE(sets.Ok());
  EXPECT_EQ(sets.Sets, (std::vector<ImportImageSet>{{"", 60, 1, 2}}));
}

// An empty preset name, or a name no preset carries, gives no sets. The first preset named "Deep"
// (P1) wins over P2, and rows are read until the first empty filter, giving ten sets ending with
// exposure 10 + 9 = 19.
TEST_F(ImportRun, MosaicSetsComeFromTheFirstPresetOfThatNameUpToTheFirstEmptyFilter) {
  settings.HasFilters = true;
  EXPECT_TRUE(MosaicImageSets(settings, *config, "").Sets.empty()) << "no preset stored";
  std::vector<std::vector<std::string>> rows;
  for (int n = 0; n < 10; ++n) rows.push_back({"L", std::to_string(10 + n), "1", "1"});
  rows.push_back({"", "1", "1", "1"});
  rows.push_back({"R", "5", "2", "3"});  // after the empty filter: not read
  StorePreset("P1", "Deep", rows);
  StorePreset("P2", "Deep", {{"Ha", "600", "2", "4"}});
  const MosaicSets sets = MosaicImageSets(settings, *config, "Deep");
  ASSERT_TRUE(sets.Ok()) << sets.Error;
  // Ten rows: more than the eight the preset editor shows.
  ASSERT_EQ(sets.Sets.size(), 10u);
  EXPECT_EQ(sets.Sets[9], (ImportImageSet{"L", 19, 1, 1}));
  EXPECT_TRUE(MosaicImageSets(settings, *config, "Other").Sets.empty());
}

// A value that is not a number fails the whole preset. The error names the preset, the key and the
// value, and no sets are returned. A count of 40000 in row 0 is rejected the same way, named by
// Count0.
TEST_F(ImportRun, APresetValueThatIsNotANumberIsNamedAndNothingIsRead) {
  settings.HasFilters = true;
  StorePreset("P1", "LRGB", {{"L", "60", "1", "2"}, {"R", "sixty", "1", "2"}});
  const MosaicSets sets = MosaicImageSets(settings, *config, "LRGB");
  EXPECT_FALSE(sets.Ok());
  EXPECT_TRUE(sets.Sets.empty());
  EXPECT_EQ(sets.Error, PresetValueMessage("LRGB", "Exposure1", "sixty"));
  StorePreset("P1", "LRGB", {{"L", "60", "1", "40000"}});
  EXPECT_EQ(MosaicImageSets(settings, *config, "LRGB").Error,
            PresetValueMessage("LRGB", "Count0", "40000"));
}

// An empty set list still adds each frame, with no filter sets. The third choice value, 45,
// becomes each row's MinAlt.
TEST_F(ImportRun, FramesWithoutSetsAreAdded) {
  ImportChoices choices{kNow + 0.1, 45, 45, false, {}};
  EXPECT_EQ(RunImport(plan, {kA1, kA2}, choices).Added, 2);
  const core::Plan& rows = plan;
  EXPECT_EQ(rows.At(1).FilterSetCount(), 0);
  EXPECT_EQ(rows.At(1).MinAlt, 45);
}

}  // namespace
}  // namespace korvo::files
