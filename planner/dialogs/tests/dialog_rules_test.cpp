/*
 * Tests the dialog rules that run without a window: folder display and storage, start-time checks,
 * startup options, which target-dialog controls are enabled, the OK checks and the values they
 * build, edits that the plan refuses, calibration entries, catalog search limits, name checks and
 * the fill from a plate-solved image. PlanFixture builds a real Plan on a fixed clock and time
 * zone, with a scripted prompter, so OK builds and edits run against a known "now" of 22:00.
 * ListCatalog answers searches from a list of names, and FakePlate returns fixed header values
 * that a test can change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/cal_rules.h"
#include "planner/dialogs/folders.h"
#include "planner/dialogs/search_rules.h"
#include "planner/dialogs/start_time.h"
#include "planner/dialogs/startup_rules.h"
#include "planner/dialogs/target_rules.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "platform/automation/automation_error.h"
#include "platform/fits/plate.h"

namespace korvo::dialogs {
namespace {

// --- folders ---

constexpr const char* kDefault = "/home/ann/Documents/Korvo Astronomy/Images";

// One folder as the user chose it, the text the folder box shows for it, and what StoredFolder
// gives back from that text. An empty stored value means the default folder.
struct FolderCase {
  const char* chosen;
  const char* shown;
  const char* stored;
};

class Folders : public ::testing::TestWithParam<FolderCase> {};

// A round trip: the shown text goes back into StoredFolder with the chosen path, just as the
// dialog reads its own box.
TEST_P(Folders, ShownAndStored) {
  const FolderCase& c = GetParam();
  const std::string shown = FolderDisplayText(c.chosen, kDefault);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(StoredFolder(shown, c.chosen), c.stored);
}

// Paths under the default, and relative paths such as "M31", show as "(default)/..." and are
// stored relative. Other paths longer than 20 characters show as "..." plus their last 20
// characters: "/data/12345678901234" has 20 and stays whole, while the 21-character one loses its
// first character. The stored value stays the full path.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folders,
    ::testing::Values(
        FolderCase{"", "(default)", ""}, FolderCase{kDefault, "(default)", ""},
        FolderCase{"/home/ann/Documents/Korvo Astronomy/Images/M31", "(default)/M31", "M31"},
        FolderCase{"/home/ann/Documents/Korvo Astronomy/Images/M31/Ha", "(default)/M31/Ha",
                   "M31/Ha"},
        FolderCase{"M31", "(default)/M31", "M31"},
        // Starting with the same letters is not being inside.
        FolderCase{"/home/ann/Documents/Korvo Astronomy/ImagesOld", "... Astronomy/ImagesOld",
                   "/home/ann/Documents/Korvo Astronomy/ImagesOld"},
        FolderCase{"/data/short", "/data/short", "/data/short"},
        FolderCase{"/data/12345678901234", "/data/12345678901234", "/data/12345678901234"},
        FolderCase{"/data/123456789012345", "...data/123456789012345", "/data/123456789012345"},
        // Characters, not bytes: 20 characters of which several take two bytes.
        FolderCase{"/mnt/Sterne/Öäüß/ÅÆØ", "/mnt/Sterne/Öäüß/ÅÆØ", "/mnt/Sterne/Öäüß/ÅÆØ"},
        FolderCase{"/mnt/Sterne/Öäüß/ÅÆØÞ", "...mnt/Sterne/Öäüß/ÅÆØÞ", "/mnt/Sterne/Öäüß/ÅÆØÞ"},
        FolderCase{"C:\\Images", "C:\\Images", "C:\\Images"}));

// An empty folder starts the browse at the default, an absolute one at itself, and a relative one
// under the default. DefaultCalFolder appends a fixed calibration subpath to the base it is given.
TEST(Folders, BrowseStartsWhereTheFolderIs) {
  EXPECT_EQ(BrowseStartFolder("", kDefault), kDefault);
  EXPECT_EQ(BrowseStartFolder("/data/x", kDefault), "/data/x");
  EXPECT_EQ(BrowseStartFolder("M31", kDefault), std::string(kDefault) + "/M31");
  EXPECT_EQ(DefaultCalFolder("/d"), "/d/Korvo Astronomy/Images/Calibration");
}

// --- start times (now 22:00) ---

const double kNow = core::MakeDate(2026, 12, 12, 22, 0, 0);

// 01:00 lies three hours behind 22:00 and moves to the next day. 21:00 is an hour back and is
// refused with the value kept. 21:45 is only 15 minutes back and passes.
TEST(StartTime, LeavingTheField) {
  // 01:00 chosen at 22:00 is 01:00 of the next day.
  LeaveResult r = LeaveRule(core::MakeDate(2026, 12, 12, 1, 0, 0), kNow);
  EXPECT_DOUBLE_EQ(r.Value, core::MakeDate(2026, 12, 13, 1, 0, 0));
  EXPECT_FALSE(r.TooEarly);
  // 21:00 is an hour ago: refused, value kept.
  r = LeaveRule(core::MakeDate(2026, 12, 12, 21, 0, 0), kNow);
  EXPECT_TRUE(r.TooEarly);
  EXPECT_DOUBLE_EQ(r.Value, core::MakeDate(2026, 12, 12, 21, 0, 0));
  EXPECT_FALSE(LeaveRule(core::MakeDate(2026, 12, 12, 21, 45, 0), kNow).TooEarly);
}

// PullBack takes whole days off a start more than a day ahead: now+2.25 becomes now+0.25, while
// now+1 stays. StartAllowed refuses exactly 30 minutes back and accepts a microday later. With the
// third argument true, even three days back passes.
TEST(StartTime, PullBackAndOk) {
  EXPECT_DOUBLE_EQ(PullBack(kNow + 2.25, kNow), kNow + 0.25);
  EXPECT_DOUBLE_EQ(PullBack(kNow + 1, kNow), kNow + 1);
  EXPECT_FALSE(StartAllowed(kNow - kThirtyMinutesDays, kNow, false));
  EXPECT_TRUE(StartAllowed(kNow - kThirtyMinutesDays + 1e-6, kNow, false));
  EXPECT_TRUE(StartAllowed(kNow - 3, kNow, true));
}

// A past time gives a warning that depends on the flag and keeps the value. 03:00 moves to the
// next day without a warning, and 23:00 three days ahead is pulled back to the same day.
// ReadChillTemp falls back to its default for text that is not a number or that is as large as
// 40000.
TEST(StartupOptions, ChangeRule) {
  StartupChange c = StartupChangeRule(core::MakeDate(2026, 12, 12, 21, 0, 0), kNow, true);
  EXPECT_EQ(c.Warning, kOpenInPast);  // no full stop; the value stays
  EXPECT_DOUBLE_EQ(c.Value, core::MakeDate(2026, 12, 12, 21, 0, 0));
  c = StartupChangeRule(core::MakeDate(2026, 12, 12, 21, 0, 0), kNow, false);
  EXPECT_EQ(c.Warning, kChillInPast);
  c = StartupChangeRule(core::MakeDate(2026, 12, 12, 3, 0, 0), kNow, true);
  EXPECT_EQ(c.Warning, "");
  EXPECT_DOUBLE_EQ(c.Value, core::MakeDate(2026, 12, 13, 3, 0, 0));
  c = StartupChangeRule(core::MakeDate(2026, 12, 15, 23, 0, 0), kNow, true);
  EXPECT_DOUBLE_EQ(c.Value, core::MakeDate(2026, 12, 12, 23, 0, 0));
  EXPECT_EQ(ReadChillTemp("-25", -20), -25);
  EXPECT_EQ(ReadChillTemp("cold", -20), -20);
  EXPECT_EQ(ReadChillTemp("40000", -20), -20);
}

// --- the target dialog's controls ---

struct ControlCase {
  TargetKind kind;
  bool rotator;
  // The angle box before RefreshTargetControls runs and the text it should hold afterwards.
  const char* angleBefore;
  const char* angleAfter;
  // raDec is expected for both RaDecEnabled and FromImageEnabled, and its negation for ClearRaDec.
  bool raDec, angleEnabled, orbit, search;
};

class TargetControlRules : public ::testing::TestWithParam<ControlCase> {};

// The name is set, the catalog is present and the name is known, so the name check never decides
// these rows.
TEST_P(TargetControlRules, EnablesAndAngle) {
  const ControlCase& c = GetParam();
  TargetInputs in;
  in.Kind = c.kind;
  in.HasRotator = c.rotator;
  in.Angle = c.angleBefore;
  in.Name = "x";
  in.CatalogPresent = true;
  in.NameKnown = true;
  const TargetControls out = RefreshTargetControls(in);
  EXPECT_EQ(out.Angle, c.angleAfter);
  EXPECT_EQ(out.RaDecEnabled, c.raDec);
  EXPECT_EQ(out.FromImageEnabled, c.raDec);
  EXPECT_EQ(out.ClearRaDec, !c.raDec);
  EXPECT_EQ(out.AngleEnabled, c.angleEnabled);
  EXPECT_EQ(out.OrbitalTrackingEnabled, c.orbit);
  EXPECT_EQ(out.SearchEnabled, c.search);
}

// Without a rotator, and always for the scope position, the angle becomes "n/a". With a rotator,
// coordinates turn "n/a" into "0", deep-sky and minor planets turn it into an empty box, and a
// number stays. Orbital tracking is enabled only for minor and major planets, and search only for
// deep-sky.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetControlRules,
    ::testing::Values(
        ControlCase{TargetKind::Coordinates, true, "n/a", "0", true, true, false, false},
        ControlCase{TargetKind::Coordinates, true, "12.5", "12.5", true, true, false, false},
        ControlCase{TargetKind::Coordinates, false, "12.5", "n/a", true, false, false, false},
        ControlCase{TargetKind::DeepSky, true, "n/a", "", false, true, false, true},
        ControlCase{TargetKind::DeepSky, false, "", "n/a", false, false, false, true},
        ControlCase{TargetKind::MinorPlanet, true, "n/a", "", false, true, true, false},
        ControlCase{TargetKind::MajorPlanet, true, "7", "7", false, true, true, false},
        ControlCase{TargetKind::ScopePosition, true, "7", "n/a", false, false, false, false}));

// The checks are applied one after another on the same inputs. An unknown deep-sky name blocks OK
// only while the catalog exists. A start 0.03 day (43.2 minutes) back is beyond the 30-minute
// allowance, but DisableTiming lifts that check and hides the start time. RemoteObs hides the
// folder.
TEST(TargetControlRules, OkNeedsNameKnownNameAndStart) {
  TargetInputs in;
  in.Kind = TargetKind::DeepSky;
  in.Name = "M 99";
  in.Now = kNow;
  in.Start = kNow;
  in.CatalogPresent = true;
  in.NameKnown = false;
  EXPECT_FALSE(RefreshTargetControls(in).OkEnabled);
  in.CatalogPresent = false;  // without the catalog any name does
  EXPECT_TRUE(RefreshTargetControls(in).OkEnabled);
  EXPECT_FALSE(RefreshTargetControls(in).SearchVisible);
  in.Name.clear();
  EXPECT_FALSE(RefreshTargetControls(in).OkEnabled);
  in.Name = "x";
  in.Start = kNow - 0.03;
  EXPECT_FALSE(RefreshTargetControls(in).OkEnabled);
  in.DisableTiming = true;
  EXPECT_TRUE(RefreshTargetControls(in).OkEnabled);
  EXPECT_FALSE(RefreshTargetControls(in).StartTimeVisible);
  in.RemoteObs = true;
  EXPECT_FALSE(RefreshTargetControls(in).FolderVisible);
}

// --- plans for the OK steps ---

class PlanFixture : public ::testing::Test {
 protected:
  // Timing is on and a rotator is present, so both the start check and the angle check take part.
  PlanFixture() {
    settings_.DisableTiming = false;
    settings_.HasRotator = true;
  }
  // hoursFromNow is turned into days for the JD. The test returns the row the plan selects after
  // the add, and the tests below treat that row as the new entry.
  core::Observation& Add(const std::string& name, double hoursFromNow, int kind = 1) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->ObsType = kind;
    obs->StartJD = time_.NowJD() + hoursFromNow / 24;
    obs->AddFilterSet("", 600, 1, 3);  // 30 minutes and more
    EXPECT_TRUE(plan_.AddObservation(std::move(obs), false));
    return plan_.At(plan_.SelectedRow());
  }
  // The name is padded with blanks so the trimming can be tested. RA and Dec are the texts
  // EditRaText and EditDecText print, and the start is 0.1 day (2.4 hours) after now.
  TargetForm Form(TargetKind kind = TargetKind::Coordinates) {
    TargetForm f;
    f.Kind = kind;
    f.Name = "  Star  ";
    f.RA = "05:34:31.94";
    f.Dec = "22 00 52.2";
    f.Angle = "0";
    f.MinAlt = "0";
    f.FolderText = "(default)";
    f.Start = kNow + 0.1;
    return f;
  }
  // Members are built in declaration order, and time_ and plan_ take references to the members
  // above them, so this order must stay.
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{kNow};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  core::testing::ScriptedPrompter prompter_;
  core::Plan plan_{settings_, time_, prompter_, nullptr};
};

struct FieldCase {
  const char* angle;
  const char* minAlt;
  const char* ra;
  const char* error;  ///< "" when accepted
};

class TargetFields : public PlanFixture, public ::testing::WithParamInterface<FieldCase> {};

// Only angle, minimum altitude and RA vary from a form that passes. Values should be present
// exactly when no error is expected.
TEST_P(TargetFields, OkChecksInOrder) {
  const FieldCase& c = GetParam();
  TargetForm f = Form();
  f.Angle = c.angle;
  f.MinAlt = c.minAlt;
  f.RA = c.ra;
  const TargetBuild b = BuildTarget(f, true, time_);
  EXPECT_EQ(b.Error, c.error);
  EXPECT_EQ(b.Values.has_value(), std::string(c.error).empty());
}

// The angle must be from 0 up to, but not including, 360, and the minimum altitude from 0 to 90
// inclusive. The rows with RA "x" or "" also carry an angle of 360 and an altitude of 95, and
// still give the RA/Dec message, so that check comes first. The last three rows refuse minutes of
// 61, a letter inside a number and a trailing unit.
INSTANTIATE_TEST_SUITE_P(Cases, TargetFields,
                         ::testing::Values(FieldCase{"359.9", "90", "5.5", ""},
                                           FieldCase{"360", "0", "5.5", kBadAngle},
                                           FieldCase{"-1", "0", "5.5", kBadAngle},
                                           FieldCase{"abc", "0", "5.5", kBadAngle},
                                           FieldCase{"0", "90.5", "5.5", kBadMinAlt},
                                           FieldCase{"0", "-1", "5.5", kBadMinAlt},
                                           FieldCase{"0", "x", "5.5", kBadMinAlt},
                                           FieldCase{"360", "95", "x", kRaDecNotNumbers},
                                           FieldCase{"360", "95", "", kRaDecNotNumbers},
                                           // Misread before, refused now.
                                           FieldCase{"0", "0", "20:61:24", kRaDecNotNumbers},
                                           FieldCase{"0", "0", "3l 43 00", kRaDecNotNumbers},
                                           FieldCase{"0", "0", "5 30 00 h", kRaDecNotNumbers}));

// Seconds of 99, minutes of 99 and a trailing hemisphere letter are each refused as a whole Dec.
TEST_F(PlanFixture, OkRefusesAMisreadDeclination) {
  for (const char* dec : {"+31 43 99.x", "+31 99 00", "+31 43 00 N"}) {
    TargetForm f = Form();
    f.Dec = dec;
    EXPECT_EQ(BuildTarget(f, true, time_).Error, kRaDecNotNumbers) << dec;
  }
}

// RA "05:34:31.94" reads as 5 + 34/60 + 31.94/3600 = 5.575539 hours. ImageDir comes from the box
// text "(default)/M42" through StoredFolder, not from ChosenFolder. StartJD is the local start
// converted by the fixture's time.
TEST_F(PlanFixture, OkBuildsTheEntryByKind) {
  TargetForm f = Form();
  f.FolderText = "(default)/M42";
  f.ChosenFolder = "/x/M42";
  TargetBuild b = BuildTarget(f, true, time_);
  ASSERT_TRUE(b.Values);
  EXPECT_EQ(b.Values->name, "Star");
  EXPECT_NEAR(b.Values->RA, 5.575539, 1e-6);
  EXPECT_EQ(b.Values->ObsType, core::kObsCoordinates);
  EXPECT_EQ(b.Values->ImageDir, "M42");
  EXPECT_DOUBLE_EQ(b.Values->StartJD, time_.LocalToJD(kNow + 0.1));

  // A named target never parses RA, so "junk" does no harm. The name is trimmed and respelled, and
  // PA is 0 without a rotator.
  f = Form(TargetKind::MajorPlanet);
  f.Name = " jupiter ";
  f.RA = "junk";  // not read for a named target
  f.Angle = "n/a";
  f.OrbitalTracking = true;
  b = BuildTarget(f, false, time_);  // without a rotator the angle is 0 whatever the box says
  ASSERT_TRUE(b.Values);
  EXPECT_EQ(b.Values->ObsType, core::kObsMajorPlanet);
  EXPECT_EQ(b.Values->name, "Jupiter");  // Korvo's own spelling
  EXPECT_EQ(b.Values->PA, 0);
  EXPECT_EQ(b.Values->RA, 0);
  EXPECT_TRUE(b.Values->OrbitalTracking);
  // Deep-sky drops orbital tracking even when the form asks for it.
  f.Kind = TargetKind::DeepSky;
  EXPECT_FALSE(BuildTarget(f, false, time_).Values->OrbitalTracking);
  f.Kind = TargetKind::ScopePosition;
  EXPECT_EQ(BuildTarget(f, true, time_).Values->ObsType, core::kObsCurrentPosition);
}

// "Moon" and a misspelled planet both fail with the planet message and build no values.
TEST_F(PlanFixture, OkRefusesWhatIsNoMajorPlanet) {
  TargetForm f = Form(TargetKind::MajorPlanet);
  for (const char* name : {"Moon", "Jupitor"}) {
    f.Name = name;
    const TargetBuild b = BuildTarget(f, true, time_);
    EXPECT_FALSE(b.Values) << name;
    EXPECT_EQ(b.Error, kNotMajorPlanet) << name;
  }
}

// "First" starts in one hour and lasts at least 30 minutes, so a start at +1.1 hours falls inside
// it. The plan refuses, the prompter is told why, and row 1 keeps its old values, including
// ImageDir "keep", which the form's "(default)" would have cleared. Moving the start to +5 hours
// makes the same edit pass.
TEST_F(PlanFixture, ARefusedEditLeavesTheEntryAsItWas) {
  Add("First", 1);
  core::Observation& second = Add("Second", 3);
  second.ImageDir = "keep";
  const TargetValues before = TakeValues(second);
  TargetBuild b = BuildTarget(Form(), true, time_);
  ASSERT_TRUE(b.Values);
  b.Values->StartJD = time_.NowJD() + 1.1 / 24;  // inside "First"
  EXPECT_FALSE(ApplyTargetEdit(plan_, second, *b.Values));
  ASSERT_FALSE(prompter_.said.empty());
  const TargetValues after = TakeValues(plan_.At(1));
  EXPECT_EQ(after.name, before.name);
  EXPECT_EQ(after.StartJD, before.StartJD);
  EXPECT_EQ(after.ImageDir, "keep");
  EXPECT_EQ(after.ObsType, before.ObsType);

  b.Values->StartJD = time_.NowJD() + 5.0 / 24;
  EXPECT_TRUE(ApplyTargetEdit(plan_, plan_.At(1), *b.Values));
  EXPECT_EQ(plan_.At(1).name, "Star");
}

// Dark names carry count, exposure and bin, and bias names drop the exposure. A count that is not
// a number, is empty, or lies just outside the 16-bit signed range is refused, as is an exposure
// of 1e999, which overflows a double.
TEST_F(PlanFixture, CalibrationNamesNumbersAndEdits) {
  EXPECT_EQ(CalName(false, "60", "1", "10"), "Dark (10x60sec@bin1)");
  EXPECT_EQ(CalName(true, "0", "2", "10"), "Bias (10@bin2)");
  CalForm f{false, "60", "1", "10", "(default)", "", kNow + 0.1};
  CalBuild b = BuildCal(f, time_);
  ASSERT_TRUE(b.Values);
  EXPECT_EQ(b.Values->Count, 10);
  for (const char* bad : {"x", "", "40000", "-32769"}) {
    CalForm g = f;
    g.Count = bad;
    EXPECT_EQ(BuildCal(g, time_).Error, kNotANumber) << bad;
  }
  f.Exposure = "1e999";
  EXPECT_EQ(BuildCal(f, time_).Error, kNotANumber);

  // A calibration edit that lands inside "First" is refused and the exposure stays 600. At +6
  // hours it passes, the exposure becomes 300 and the type stays dark.
  Add("First", 1);
  core::Observation& dark = Add("Dark (3x600sec@bin1)", 3, core::kObsDark);
  dark.SetCalFrames(600, 1, 3);
  f.Exposure = "300";
  b = BuildCal(f, time_);
  ASSERT_TRUE(b.Values);
  b.Values->StartJD = time_.NowJD() + 1.1 / 24;  // inside "First"
  EXPECT_FALSE(ApplyCalEdit(plan_, dark, *b.Values));
  EXPECT_EQ(plan_.At(1).name, "Dark (3x600sec@bin1)");
  EXPECT_EQ(plan_.At(1).ExposureAt(0), 600);
  b.Values->StartJD = time_.NowJD() + 6.0 / 24;
  EXPECT_TRUE(ApplyCalEdit(plan_, plan_.At(1), *b.Values));
  EXPECT_EQ(plan_.At(1).ExposureAt(0), 300);
  EXPECT_EQ(plan_.At(1).ObsType, core::kObsDark);

  // A bias with exposure 0 is added as a new entry and becomes the selected row with the bias
  // type.
  f.Bias = true;
  f.Exposure = "0";
  f.Start = kNow + 0.5;
  b = BuildCal(f, time_);
  EXPECT_TRUE(AddCal(plan_, settings_, *b.Values));
  EXPECT_EQ(plan_.At(plan_.SelectedRow()).ObsType, core::kObsBias);
}

// --- the search ---

class ListCatalog final : public gallet::Catalog {
 public:
  explicit ListCatalog(std::vector<std::string> names) : names_(std::move(names)) {}
  // A pattern of "(" throws the way a bad expression would. Otherwise the first character of the
  // pattern, the anchor, is dropped and only names starting with the rest match.
  std::vector<std::string> Search(std::string_view pattern) override {
    if (pattern == "(")
      throw AutomationError(kObjectError, "Gallet", "missing closing parenthesis");
    std::vector<std::string> out;
    for (const std::string& n : names_) {
      if (n.rfind(std::string(pattern.substr(1)), 0) == 0) out.push_back(n);
    }
    return out;
  }
  // Only an exact name selects a record.
  bool SelectObject(std::string_view name) override {
    for (const std::string& n : names_) {
      if (n == name) return true;
    }
    return false;
  }
  // The name and position are fixed, and the record count is the size of the list.
  std::string Name() const override { return {}; }
  float RightAscension() const override { return 0; }
  float Declination() const override { return 0; }
  long RecordCount() const override { return static_cast<long>(names_.size()); }

 private:
  std::vector<std::string> names_;
};

// Gives "NGC 1" up to "NGC n", so every name matches "^NGC".
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("NGC " + std::to_string(i));
  return out;
}

// An anchored pattern gets a leading "^". With 501 matches, the list keeps the first 500 and says
// there were too many; 500 matches give no message. No match, or a thrown error whose description
// becomes the message, leaves the list as it was.
TEST(Search, LimitsAndMessages) {
  EXPECT_EQ(SearchPattern("NGC 1", true), "^NGC 1");
  EXPECT_EQ(SearchPattern("NGC 1", false), "NGC 1");
  ListCatalog c501(Numbered(501));
  SearchOutcome out = RunSearch(c501, "^NGC");
  EXPECT_TRUE(out.ReplaceList);
  EXPECT_EQ(out.Names.size(), 500u);
  EXPECT_EQ(out.Names.back(), "NGC 500");
  EXPECT_EQ(out.Message, kTooManyMatches);
  ListCatalog c500(Numbered(500));
  out = RunSearch(c500, "^NGC");
  EXPECT_EQ(out.Names.size(), 500u);
  EXPECT_EQ(out.Message, "");
  out = RunSearch(c500, "^M31");
  EXPECT_FALSE(out.ReplaceList);
  EXPECT_EQ(out.Message,
            "No objects matching \"^M31\" were found. Did you put a space after the catalog "
            "name?");
  out = RunSearch(c500, "(");
  EXPECT_FALSE(out.ReplaceList);
  EXPECT_EQ(out.Message, "missing closing parenthesis");
}

// Major planets are checked without a catalog: trimmed and in any case, with Moon, Earth, Sun and
// catalog names refused. DisableTiming keeps the start out of the way, so OK follows the name
// check alone.
TEST(NameCheck, MajorPlanetsByTheirNamesOnly) {
  const struct {
    const char* name;
    bool accepted;
  } rows[] = {{"Jupiter", true}, {"jupiter", true}, {"PLUTO", true},
              {" Mars ", true},  {"Moon", false},   {"Jupitor", false},
              {"Earth", false},  {"Sun", false},    {"M 42", false}};
  for (const auto& row : rows) {
    const bool known = NameAcceptable(TargetKind::MajorPlanet, row.name, nullptr);
    EXPECT_EQ(known, row.accepted) << row.name;
    EXPECT_EQ(NameRefusal(TargetKind::MajorPlanet, row.name, known),
              row.accepted ? "" : kNotMajorPlanet)
        << row.name;
    TargetInputs in;
    in.Kind = TargetKind::MajorPlanet;
    in.Name = row.name;
    in.NameKnown = known;
    in.DisableTiming = true;
    EXPECT_EQ(RefreshTargetControls(in).OkEnabled, row.accepted) << row.name;
  }
}

// A blank name gives no reason, since nothing has been typed yet, and only deep-sky and major
// planets have reasons to give.
TEST(NameCheck, RefusalReasonsForTheLineUnderTheName) {
  EXPECT_EQ(NameRefusal(TargetKind::DeepSky, "M42", false), kNotInCatalog);
  EXPECT_EQ(NameRefusal(TargetKind::DeepSky, "M 42", true), "");
  EXPECT_EQ(NameRefusal(TargetKind::DeepSky, "  ", false), "");  // nothing typed yet
  EXPECT_EQ(NameRefusal(TargetKind::MinorPlanet, "x", true), "");
}

// The catalog decides deep-sky names only. Without a catalog any deep-sky name that is not empty
// passes, and an empty name never does.
TEST(NameCheck, CatalogDecidesDeepSkyOnly) {
  ListCatalog c({"M 31"});
  EXPECT_TRUE(NameAcceptable(TargetKind::DeepSky, "M 31", &c));
  EXPECT_FALSE(NameAcceptable(TargetKind::DeepSky, "M31", &c));
  EXPECT_TRUE(NameAcceptable(TargetKind::MinorPlanet, "M31", &c));
  EXPECT_TRUE(NameAcceptable(TargetKind::DeepSky, "M31", nullptr));
  EXPECT_FALSE(NameAcceptable(TargetKind::Coordinates, "", nullptr));
}

// --- the fill from an image ---

class FakePlate final : public fits::Plate {
 public:
  // Only the path "missing" makes the reader throw; any other path attaches.
  void AttachNoImage(const std::string& path) override {
    if (path == "missing") throw AutomationError(kObjectError, fits::kReaderSource, "gone");
  }
  bool Solved() const override { return solved; }
  std::string TargetName() const override { return "M 42"; }
  double RightAscension() const override { return 5.5880; }
  double Declination() const override { return -5.3911; }
  double RollAngle() const override { return roll; }
  double ArcsecPerPixelVert() const override { return vert; }
  // Tests change these fields to reach the unsolved, rotated and mirrored cases.
  bool solved = true;
  double roll = 0, vert = 1.5;
};

// RA 5.5880 h gives 35.28 minutes, that is 35 m 16.80 s. Dec -5.3911 gives 23.466 minutes, that is
// 23' 27.96", shown as 28.0. A roll of 0 with positive vertical scale gives 180 - 0 = 180.0.
// Without a rotator the angle is "n/a".
TEST(FromImage, FillsEveryFieldOrSaysWhy) {
  FakePlate p;
  ImageFillResult r = FillFromImage(p, "a.fts", true);
  ASSERT_TRUE(r.Fill);
  EXPECT_EQ(r.Fill->Name, "M 42");
  EXPECT_EQ(r.Fill->RA, "05:35:16.80");
  EXPECT_EQ(r.Fill->Dec, "-05\xC2\xB0 23' 28.0\"");
  EXPECT_EQ(r.Fill->Angle, "180.0");
  EXPECT_EQ(FillFromImage(p, "a.fts", false).Fill->Angle, "n/a");
  r = FillFromImage(p, "missing", true);
  EXPECT_FALSE(r.Fill);
  EXPECT_EQ(r.Message, "gone");
  EXPECT_EQ(r.Title, fits::kReaderSource);
  p.solved = false;
  r = FillFromImage(p, "a.fts", true);
  EXPECT_EQ(r.Message, kNotSolved);
  EXPECT_EQ(r.Title, kAppTitle);
}

// A roll of 30 gives 180 - 30 = 150. RA and Dec are read back from rounded texts, so they match
// only to within the last printed digit: 0.005 s and 0.05 arcsec.
TEST(FromImage, TargetValuesReadBackFromTheTexts) {
  FakePlate p;
  p.roll = 30;
  ImageTargetResult r = TargetFromImage(p, "a.fts", true);
  ASSERT_TRUE(r.Target);
  EXPECT_EQ(r.Target->Name, "M 42");
  EXPECT_NEAR(r.Target->RA, 5.5880, 0.005 / 3600);
  EXPECT_NEAR(r.Target->Dec, -5.3911, 0.05 / 3600);
  EXPECT_DOUBLE_EQ(r.Target->PA, 150);
  EXPECT_EQ(TargetFromImage(p, "a.fts", false).Target->PA, 0);
  r = TargetFromImage(p, "missing", true);
  EXPECT_FALSE(r.Target);
  EXPECT_EQ(r.Message, "gone");
}

// Positive scale: 180 - 30 = 150 and 180 + 150 = 330. Mirrored: -30 + 360 = 330 and -(-30) = 30. A
// roll of 0.02 gives 359.98, which prints as 360.0 and is shown as 0.0, and 180 - 180 = 0.
TEST(FromImage, AngleByMirroring) {
  EXPECT_EQ(ImageAngleText(30, 1.2), "150.0");
  EXPECT_EQ(ImageAngleText(-150, 1.2), "330.0");
  EXPECT_EQ(ImageAngleText(30, -1.2), "330.0");
  EXPECT_EQ(ImageAngleText(-30, -1.2), "30.0");
  EXPECT_EQ(ImageAngleText(0.02, -1.2), "0.0");  // 359.98 rounds to 360.0
  EXPECT_EQ(ImageAngleText(180, 1.2), "0.0");
}

// 22.0145 degrees is 22 degrees plus 0.87 minutes, that is 0 minutes and 52.2 seconds. The RA text
// is the reverse of the reading in OkBuildsTheEntryByKind.
TEST(EditTexts, Formats) {
  EXPECT_EQ(EditRaText(5.575539), "05:34:31.94");
  EXPECT_EQ(EditDecText(22.014500), "22 00 52.2");
  EXPECT_EQ(AngleText(0), "0.0");
}

}  // namespace
}  // namespace korvo::dialogs
