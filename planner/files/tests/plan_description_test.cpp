// The JSON description in process: the start-time rules of the dialogs and the texts that read.

#include "planner/files/cli/plan_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "catalog/catalog.h"
#include "planner/files/plan_writer.h"
#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"
#include "platform/text/number.h"

namespace korvo::files::testing {
namespace {

using cli::BuildPlan;
using cli::BuildServices;
using cli::DescriptionError;
using cli::ParsePlanDescription;

// Timing is enabled so that "start" values are honoured, and filters are on so that image sets may
// name a filter.
class PlanDescriptionTest : public PlanFixture {
 protected:
  PlanDescriptionTest() {
    settings.DisableTiming = false;
    settings.HasFilters = true;
  }
  /// The planner-local start of the only target after building `json`.
  double StartOf(const std::string& json) {
    // The plan is cleared first so that At(0) is this description's only target. The start is read
    // back as a JD and turned into planner-local time.
    plan.Clear();
    EXPECT_TRUE(BuildPlan(ParsePlanDescription(json), plan, config));
    return time.JDToLocal(plan.At(0).StartJD);
  }
  // The start text is spliced into the JSON unescaped, so each case must be valid inside a JSON
  // string.
  static std::string Target(const std::string& start) {
    return R"({"targets": [{"kind": "deep sky", "name": "M 1", "start": ")" + start +
           R"(", "imageSets": [{"filter": "L"}]}]})";
  }
  // This profile object is only passed to BuildPlan; no test here writes it.
  profile::Config config{std::filesystem::path(::testing::TempDir()) / "unused-profile.xml",
                         prompter};
};

TEST_F(PlanDescriptionTest, StartTimes) {
  // Now is 05-Dec-2026 17:00 at the observatory.
  struct Case {
    const char* start;
    double local;
  } cases[] = {
      {"2026-12-05 20:00:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"2026-12-05T20:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"20:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"16:45", core::MakeDate(2026, 12, 5, 16, 45, 0)},           // 15 minutes ago is still today
      {"01:30", core::MakeDate(2026, 12, 6, 1, 30, 0)},            // after midnight: tomorrow
      {"after previous", core::MakeDate(2026, 12, 5, 17, 10, 0)},  // the first: now + 10 min
  };
  for (const Case& c : cases) {
    // The tolerance of 1e-6 days is about 0.09 s, far below the one-minute steps the cases differ
    // by.
    EXPECT_NEAR(StartOf(Target(c.start)), c.local, 1e-6) << c.start;
  }
}

// Every text is refused by ParsePlanDescription itself, before any plan is built. The cases are
// Feb 30, hour 24, a bare hour, a one-digit hour, a word, and a trailing Z zone.
TEST_F(PlanDescriptionTest, TextsThatDoNotRead) {
  const char* starts[] = {"2026-02-30 20:00", "2026-12-05 24:00",    "20", "8:00",
                          "tonight",          "2026-12-05 20:00:00Z"};
  for (const char* start : starts) {
    EXPECT_THROW(ParsePlanDescription(Target(start)), DescriptionError) << start;
  }
  // RA is in hours, so 24 is out of range; the others are a declination past 90, a malformed
  // string and a boolean.
  for (const char* bad : {R"("ra": 24, "dec": 0)", R"("ra": 1, "dec": 91)",
                          R"("ra": "1.2.3", "dec": 0)", R"("ra": true, "dec": 0)"}) {
    EXPECT_THROW(ParsePlanDescription(R"({"targets": [{"kind": "coordinates", "name": "X", )" +
                                      std::string(bad) + "}]})"),
                 DescriptionError)
        << bad;
  }
}

TEST_F(PlanDescriptionTest, SexagesimalAndDecimalCoordinatesAgree) {
  // "05 30 00" is 5 + 30/60 = 5.5 hours, and "-05:30" must give -5.5, so the sign applies to the
  // minutes as well as the degrees.
  const auto d = ParsePlanDescription(
      R"({"targets": [{"kind": "coordinates", "name": "A", "ra": "05 30 00", "dec": "-05:30"},
                      {"kind": "coordinates", "name": "B", "ra": 5.5, "dec": -5.5}]})");
  EXPECT_DOUBLE_EQ(*d.Targets[0].RA, *d.Targets[1].RA);
  EXPECT_DOUBLE_EQ(*d.Targets[0].Dec, *d.Targets[1].Dec);
}

/// A catalog of a few names, looked up as the component does: whole name, any case.
class FewNames final : public gallet::Catalog {
 public:
  // Search always returns nothing; only SelectObject takes part in the check.
  std::vector<std::string> Search(std::string_view) override { return {}; }
  // Lowering both sides makes "M 31" and "m 31" match. "M31" lowers to "m31", which is neither
  // entry, because the blank counts.
  bool SelectObject(std::string_view name) override {
    const std::string lower = text::ToLowerAscii(name);
    for (const char* known : {"m 31", "ngc 2024"}) {
      if (lower == known) return true;
    }
    return false;
  }
  // These members are fixed values. RecordCount reports the two names listed in SelectObject.
  std::string Name() const override { return ""; }
  float RightAscension() const override { return 0; }
  float Declination() const override { return 0; }
  long RecordCount() const override { return 2; }
};

TEST_F(PlanDescriptionTest, DeepSkyNamesMustBeInTheCatalogWhenItIsInstalled) {
  FewNames catalog;
  struct Case {
    const char* name;
    bool known;
  } const cases[] = {{"M 31", true}, {"m 31", true}, {"M31", false}, {"Andromeda Galaxy", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = R"({"targets": [{"kind": "deep sky", "name": ")" +
                             std::string(c.name) + R"(", "imageSets": [{"filter": "L"}]}]})";
    plan.Clear();
    if (c.known) {
      EXPECT_TRUE(BuildPlan(ParsePlanDescription(json), plan, config, {.Catalog = &catalog}));
    } else {
      // For an unknown name BuildPlan throws, with the 1-based target index, the name quoted and a
      // hint about the blank before the number.
      try {
        BuildPlan(ParsePlanDescription(json), plan, config, {.Catalog = &catalog});
        ADD_FAILURE() << "accepted";
      } catch (const DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "target 1 (" + std::string(c.name) + "): \"" + c.name +
                      "\" is not in the deep-sky catalog; catalog names have a blank before the "
                      "number, as in \"M 31\"");
      }
    }
    // Without the component every name passes, as in the dialog.
    plan.Clear();
    // Without a Catalog in the options no name check runs.
    EXPECT_TRUE(BuildPlan(ParsePlanDescription(json), plan, config));
  }
}

// Values the dialogs refuse, each named by its target and field.
TEST_F(PlanDescriptionTest, MessagesNameTheTargetAndTheField) {
  // The target object is left open so each case can add its fields and then close it with "}]}".
  const std::string m1 = R"({"now": "2026-12-05 17:00:00", "targets": [{"kind": "deep sky",
       "name": "M 1", )";
  struct Case {
    std::string fields;
    std::string message;
  } const cases[] = {
      {R"("repeat": 1e30)",
       R"(target 1 (M 1), "repeat": 1e+30 is too large; it must be from 1 to 32767)"},
      {R"("repeat": 99999999999999999999)",
       R"(target 1 (M 1), "repeat": 1e+20 is too large; it must be from 1 to 32767)"},
      {R"("repeat": 18446744073709551615)",
       R"(target 1 (M 1), "repeat": 18446744073709551615 is too large; it must be from 1 to 32767)"},
      {R"("repeat": 0)", R"(target 1 (M 1), "repeat": 0 is too small; it must be from 1 to 32767)"},
      {R"("repeat": 2.5)", R"(target 1 (M 1), "repeat": 2.5 is not a whole number)"},
      {R"("repeat": "2")", R"(target 1 (M 1), "repeat": must be a whole number from 1 to 32767)"},
      {R"("imageSets": [{"filter": "L", "binning": -1e30}])",
       R"(target 1 (M 1), image set 1, "binning": -1e+30 is too small; it must be from -32768 to 32767)"},
      {R"("imageSets": [{"filter": "L", "exposure": 1e308}])",
       R"(target 1 (M 1): its images take too long: the target would end after the last date the planner can show (check "exposure", "count" and "repeat"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    plan.Clear();
    try {
      // BuildPlan, not the parser, applies these range checks, so the error is thrown here.
      BuildPlan(ParsePlanDescription(m1 + c.fields + "}]}"), plan, config);
      ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A name holding NUL is quoted whole, the NUL shown as \0.
  plan.Clear();
  try {
    // Quoting the whole name with \0 for the NUL keeps the text after it visible in the message.
    BuildPlan(
        ParsePlanDescription(
            R"({"targets": [{"kind": "deep sky", "name": "M 1\u0000#shutdown", "repeat": 0}]})"),
        plan, config);
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& e) {
    EXPECT_EQ(std::string(e.what()),
              R"(target 1 (M 1\0#shutdown), "repeat": 0 is too small; it must be from 1 to 32767)");
  }
  // A whole number written as a decimal is still a whole number.
  plan.Clear();
  // 3.0 is accepted and stored as a repeat count of 3.
  ASSERT_TRUE(
      BuildPlan(ParsePlanDescription(m1 + R"("repeat": 3.0, "imageSets": [{"filter": "L"}]}]})"),
                plan, config));
  EXPECT_EQ(plan.At(0).RepeatCount(), 3);
}

TEST_F(PlanDescriptionTest, WithoutFiltersATargetTakesOneImageSet) {
  // With filters off, a second image set is refused even though neither set names a filter.
  settings.HasFilters = false;
  const std::string json = R"({"targets": [{"kind": "deep sky", "name": "M 1",
      "imageSets": [{"exposure": 60}, {"exposure": 120}]}]})";
  try {
    BuildPlan(ParsePlanDescription(json), plan, config);
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "target 1 (M 1): the profile has no filters, so a target takes one image set");
  }
}

// What the plan file cannot show, and values the profile makes meaningless, are told but do not
// stop the plan.
TEST_F(PlanDescriptionTest, WarningsAndNotes) {
  // With timing disabled, domeOpen and every target's start become notes rather than errors.
  settings.DisableTiming = true;
  std::vector<std::string> notes;
  const std::string json = R"({"domeOpen": "2026-12-05 18:30:00",
      "comments": "Night \u2605", "location": {"name": "Caf\u00e9"},
      "targets": [
        {"kind": "coordinates", "name": "\u03a9 Cen \u03a9", "ra": 13.4, "dec": -47.5,
         "start": "21:00", "imageFolder": "\u6a5f", "imageSets": [{"filter": "L"}]},
        {"kind": "dark", "start": "2026-12-05 22:00:00"}]})";
  // BuildPlan still succeeds. The notes come in the order checked below: description-level ones
  // first, then each target's in turn. "Café" yields no warning because é is a Windows-1252
  // character.
  ASSERT_TRUE(BuildPlan(ParsePlanDescription(json), plan, config, {.Notes = &notes}));
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "note: the profile disables timing, so \"domeOpen\" is ignored",
                "warning: \"comments\": \"\u2605\" (U+2605) is not a Windows-1252 "
                "character; the plan writes it as \"?\"",
                "warning: target 1 (\u03a9 Cen \u03a9), \"name\": \"\u03a9\" (U+03A9) is not "
                "a Windows-1252 character; the plan writes it as \"?\"",
                "warning: target 1 (\u03a9 Cen \u03a9), \"imageFolder\": \"\u6a5f\" (U+6A5F) "
                "is not a Windows-1252 character; the plan writes it as \"?\"",
                "note: target 1 (\u03a9 Cen \u03a9): the profile disables timing, so its "
                "\"start\" is ignored",
                "note: target 2: the profile disables timing, so its \"start\" is ignored",
            }));
  const std::string bytes = RenderPlan(plan, "", {}, context).Bytes;
  // Each Ω is written as "?", and RA 13.4 h is written as 13:24:00.00, since 0.4 h is 24 minutes.
  EXPECT_NE(bytes.find("\r\n? Cen ?\t13:24:00.00\t"), std::string::npos) << Visible(bytes);
}

// The RTML export's values: the dialog's first showing by default, then the description's
// "rtml" object, then the options over it; where OK would not take them, the dialog's texts.
TEST_F(PlanDescriptionTest, RtmlValues) {
  // This wraps the "rtml" object in a description with no targets. "jdoe" is the default observer
  // used when neither the object nor the options give one.
  const auto resolve = [](const std::string& rtml, const cli::RtmlOptions& options = {}) {
    return cli::ResolveRtmlChoices(
        ParsePlanDescription(R"({"targets": [], "rtml": )" + rtml + "}").Rtml, options, "jdoe");
  };
  RtmlExportChoices c = resolve(R"({"project": "P"})");
  EXPECT_EQ(c.Answer, 1);
  EXPECT_EQ(c.Project, "P");
  EXPECT_EQ(c.Observer, "jdoe");
  EXPECT_EQ(c.SkyCondition, RtmlSky::Good);
  EXPECT_TRUE(c.MoonAvoidance);
  EXPECT_FALSE(c.SinglePlan);
  EXPECT_EQ(c.MinAlt, 0);

  // minAltitude is given as a string with blanks around it, and it still reads as 45.5.
  const std::string full = R"({"project": " P ", "observer": "Ann", "skyCondition": "poor",
      "moonAvoidance": true, "singlePlan": "Set", "minAltitude": " 45.5 "})";
  c = resolve(full);
  EXPECT_EQ(c.Project, " P ");  // as typed: only the check trims
  EXPECT_EQ(c.Observer, "Ann");
  EXPECT_EQ(c.SkyCondition, RtmlSky::Poor);
  EXPECT_TRUE(c.SinglePlan);
  EXPECT_EQ(c.SinglePlanName, "Set");
  EXPECT_EQ(c.MinAlt, 45.5);

  // Each option replaces the description's value. NoMoon turns off the moon avoidance the
  // description turned on.
  cli::RtmlOptions options;
  options.Project = "Q";
  options.Observer = "Bob";
  options.Sky = "Excellent";
  options.SinglePlan = "Other";
  options.MinAlt = "90";
  options.NoMoon = true;
  c = resolve(full, options);
  EXPECT_EQ(c.Project, "Q");
  EXPECT_EQ(c.Observer, "Bob");
  EXPECT_EQ(c.SkyCondition, RtmlSky::Excellent);
  EXPECT_FALSE(c.MoonAvoidance);
  EXPECT_EQ(c.SinglePlanName, "Other");
  EXPECT_EQ(c.MinAlt, 90);

  // The last case shows that minAltitude is refused unless a single plan is named.
  struct Case {
    const char* rtml;
    std::string message;
  } const cases[] = {
      {R"({"projct": "P"})", R"("rtml": unknown field "projct")"},
      {R"({"observer": "Ann"})",
       R"(the RTML export needs a project: give --project NAME or "project" in "rtml")"},
      {R"({"project": "P", "observer": "  "})",
       R"("rtml", "observer": the observer must not be blank)"},
      {R"({"project": "P", "singlePlan": ""})",
       R"("rtml", "singlePlan": the single plan's name must not be blank)"},
      {R"({"project": "P", "skyCondition": "Cloudy"})",
       R"("rtml", "skyCondition": unknown sky condition "Cloudy" (Excellent, Good, Fair, Poor))"},
      {R"({"project": "P", "singlePlan": "S", "minAltitude": "abc"})",
       R"("rtml", "minAltitude": The minimum altitude is not a number.)"},
      {R"({"project": "P", "singlePlan": "S", "minAltitude": true})",
       R"("rtml", "minAltitude": The minimum altitude is not a number.)"},
      {R"({"project": "P", "singlePlan": "S", "minAltitude": -1})",
       R"("rtml", "minAltitude": The minimum altitude must be between 0 and 90 degrees.)"},
      {R"({"project": "P", "singlePlan": "S", "minAltitude": "90.5"})",
       R"("rtml", "minAltitude": The minimum altitude must be between 0 and 90 degrees.)"},
      {R"({"project": "P", "minAltitude": 30})",
       R"("rtml", "minAltitude": applies to a single plan only (give --single-plan NAME or )"
       R"("singlePlan"); separate plans take each target's own "minAltitude")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtml);
    try {
      resolve(c.rtml);
      ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// With "now" pinned the time zone is read for that moment, not for the day korvo-plan runs:
// the same description gives the same plan in July and in December.
TEST_F(PlanDescriptionTest, APinnedNowReadsTheTimeZoneForThatMoment) {
  // The caller's TZ is saved so it can be restored after the loop for later tests.
  const char* oldTz = std::getenv("TZ");
  const std::optional<std::string> savedTz =
      oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
  ::setenv("TZ", "MST7MDT,M3.2.0,M11.1.0", 1);
  ::tzset();
  // The machine's clock on a given day, and its zone read on that day as the system's is.
  struct MachineClock final : core::Clock {
    // PcNow returns whatever `now` the loop sets, so each pass sees a different machine date.
    double PcNow() const override { return now; }
    double now = 0;
  };
  struct MachineZone final : core::TimeZoneSource {
    explicit MachineZone(const MachineClock& c) : clock(c) {}
    os::TimeZoneSnapshot Read() override {
      // The clock's day value becomes a time_t at 86400 seconds per day. localtime_r then gives
      // the offset and DST flag the TZ rule sets for that instant.
      const auto t = static_cast<std::time_t>((clock.now - 25569.0) * 86400.0);
      std::tm parts{};
      ::localtime_r(&t, &parts);
      return {parts.tm_gmtoff, parts.tm_isdst};
    }
    const MachineClock& clock;
  };
  // With UseObsLocalTime off, local time follows the machine zone. With ReusablePlans off, the
  // plan writes dated #waituntil lines.
  settings.UseObsLocalTime = false;
  settings.ReusablePlans = false;
  const auto d = ParsePlanDescription(R"({"now": "2026-12-05 17:00:00", "targets": [
      {"kind": "deep sky", "name": "M 1", "start": "2026-12-05 20:00:00",
       "imageSets": [{"filter": "L"}]}]})");
  std::vector<std::string> plans;
  // The TZ rule is 7 h behind UTC in winter, with daylight time from the second Sunday of March to
  // the first Sunday of November. The first date falls in daylight time and the second does not.
  for (const double machineDate :
       {core::MakeDate(2026, 7, 1, 12, 0, 0), core::MakeDate(2026, 12, 1, 12, 0, 0)}) {
    MachineClock machineClock;
    machineClock.now = machineDate;
    MachineZone machineZone(machineClock);
    // The offset is taken at the description's pinned "now", 5 December, rather than at the
    // machine date.
    cli::DescriptionTime planTime(d.Now, settings, machineClock, machineZone);
    core::Plan night(settings, planTime.Time(), prompter, [] { return 0.0; });
    ASSERT_TRUE(BuildPlan(d, night, config));
    // The offset is 7 hours even on the July pass, because the pinned "now" falls in standard
    // time.
    EXPECT_EQ(planTime.Time().PcUtcOffsetHours(), 7.0);  // MST on 5 December
    plans.push_back(RenderPlan(night, "", {}, context).Bytes);
  }
  if (savedTz) {
    ::setenv("TZ", savedTz->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_BYTES(plans[0], plans[1]);
  // 20:00 local plus 7 hours is 03:00 UTC on the next day.
  EXPECT_NE(plans[1].find("#waituntil 1, 06-Dec-2026 03:00:00    ; UTC (20:00:00 local)"),
            std::string::npos)
      << Visible(plans[1]);
}

}  // namespace
}  // namespace korvo::files::testing
