// Write, import, write: the plan writer's golden plans and seeded random plans come back as the
// same bytes, and where the plan language cannot carry something the outcome is stated.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "planner/app/startup.h"
#include "planner/files/plan_import.h"
#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"
#include "planner/time/mod_main.h"
#include "platform/text/number.h"
#include "platform/text/sexagesimal.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;
using core::kObsCoordinates;
using core::kObsDeepSky;
using core::kObsMajorPlanet;

/// A second plan with the fixture's settings and time, filled by importing bytes.
class RoundTrip : public PlanFixture {
 protected:
  // Each test gets its own directory for the plan files it imports, and the destructor removes it.
  RoundTrip() { fs::create_directories(root); }
  ~RoundTrip() override { fs::remove_all(root); }

  /// Imports `bytes` into `into` (named `name` in the report).
  ImportResult Import(const std::string& bytes, core::Plan& into,
                      const std::string& name = "plan.txt") {
    const fs::path file = root / name;
    // Writing in binary keeps the CRLF line ends byte for byte.
    std::ofstream(file, std::ios::binary) << bytes;
    ImportServices services;  // no report file: the result carries it
    // The importer fills `into` using this fixture's config, start-up state and prompter.
    return PlanImporter(into, config, startup, prompter, std::move(services))
        .ImportFile(file.string());
  }
  std::string Render(const core::Plan& p, std::string_view comments = "",
                     const FlatReference& flats = {}) {
    return RenderPlan(p, comments, flats, context).Bytes;
  }
  // The names are returned in plan order, which the tests compare against whole lists.
  static std::vector<std::string> Names(const core::Plan& p) {
    std::vector<std::string> names;
    for (int i = 0; i < p.Count(); ++i) names.push_back(p.At(i).name);
    return names;
  }

  fs::path root =
      fs::path(::testing::TempDir()) /
      ("roundtrip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       "_" + std::to_string(getpid()));
  profile::Config config{root / "ActiveProfile.xml", prompter};
  core::StartupState startup;
  // This plan shares the fixture's settings and time, so a setting a test changes applies to both
  // writing and importing.
  core::Plan imported{settings, time, prompter, [] { return 0.0; }};
};

TEST_F(RoundTrip, GoldenPlansComeBackByteForByte) {
  struct Case {
    const char* golden;
    std::function<void(profile::ObservatorySettings&)> settings;
    FlatReference flats;
  };
  const std::string elsewhere = "/data/Elsewhere";
  const Case cases[] = {
      {"compact_lr.txt", [](auto& s) { s.HasFilters = true; }, {}},
      {"autofocus_start_and_before.txt",
       [](auto& s) {
         s.AFAtPlanStart = s.AFBeforeTarget = s.AFPeriodic = true;
         s.AFInterval = 45;
       },
       {}},
      {"dark_and_bias.txt", [](auto&) {}, {}},
      {"internal_guider_double.txt",
       [](auto& s) {
         s.DisableTiming = false;
         s.InternalGuider = true;
         s.MaxUnguided = 30;
         s.GuiderStartTime = 30;
       },
       {}},
      {"flats_in_plans_folder.txt",
       [](auto& s) { s.HasFilters = true; },
       {"night-flats.txt", false}},
      {"flats_outside_plans_folder.txt",
       [](auto& s) { s.HasFilters = true; },
       {elsewhere + "/night-flats.txt", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Settings are reset every pass, because the fixture's settings object is shared by all the
    // cases.
    settings = TestSettings();
    c.settings(settings);
    imported.Clear();
    std::string golden = Golden(c.golden);
    // The number 8 is the length of "@FOLDER@". Every occurrence is replaced before both the
    // import and the comparison.
    for (auto at = golden.find("@FOLDER@"); at != std::string::npos; at = golden.find("@FOLDER@"))
      golden.replace(at, 8, elsewhere);
    const ImportResult r = Import(golden, imported);
    EXPECT_TRUE(r.Clean()) << Visible(r.Report);
    // Passing the case's flat reference lets the render repeat the golden file's flat-plan line.
    EXPECT_BYTES(golden, Render(imported, "", c.flats));
  }
}

TEST_F(RoundTrip, CleanedNamesComeBackCleaned) {
  // The coordinates line carries CleanName of the name, so "M 42 (Orion)" returns as
  // "M 42 Orion"; comments and location live in the header and are given again.
  const ImportResult r = Import(Golden("timing_disabled.txt"), imported);
  EXPECT_TRUE(r.Clean()) << Visible(r.Report);
  EXPECT_EQ(Names(imported), (std::vector<std::string>{"NGC 2024", "M 42 Orion"}));
  // These header values are not taken from the imported bytes, so they are set again before
  // rendering.
  imported.LocationName = "Backyard";
  imported.Latitude = 40.446111;
  imported.Longitude = -79.982222;
  std::string expected = Golden("timing_disabled.txt");
  const std::string from = "; === Target M 42 (Orion) ===";
  // Only the target's header line differs from the golden file.
  expected.replace(expected.find(from), from.size(), "; === Target M 42 Orion ===");
  EXPECT_BYTES(expected, Render(imported, "First light\nNew camera"));
}

TEST_F(RoundTrip, NamesThatLookLikeDirectivesComeBackAsTargets) {
  // Names from a FITS header, a clipboard list or the bus: each is written as a target line and
  // read back as one target, and nothing else in the plan changes.
  const std::vector<std::string> names = {"#chain other.txt", "#dawnflats", "; comment",
                                          "  #shutdown",      "// remark",  "M 42; x"};
  // Each target starts one hour (1/24 day) after the last, starting at 20:00 local.
  double start = LocalJD(20);
  for (const std::string& name : names) {
    core::Observation& e = Add(kObsCoordinates, name, start, {{"", 60, 1, 1}});
    e.RA = 5.5;
    e.Dec = -5.4;
    start += 1.0 / 24;
  }
  Add(kObsDeepSky, "#chainscript evil.js", start, {{"", 60, 1, 1}});
  const std::string bytes = Render(plan);
  // "\r\n  #" also covers an indented directive, such as the leading blanks of "  #shutdown".
  for (const char* directive : {"\r\n#chain", "\r\n#dawnflats", "\r\n#shutdown", "\r\n  #"})
    EXPECT_EQ(bytes.find(directive), std::string::npos) << directive;
  const ImportResult r = Import(bytes, imported);
  EXPECT_TRUE(r.Clean()) << Visible(r.Report);
  // A leading '#', ';' or "//" becomes '-', leading blanks are dropped, and the ';' in "M 42; x"
  // becomes '-'.
  EXPECT_EQ(Names(imported),
            (std::vector<std::string>{"-chain other.txt", "-dawnflats", "- comment", "-shutdown",
                                      "-- remark", "M 42- x", "-chainscript evil.js"}));
  // The names did not switch on dawn flats or shutdown in the imported plan.
  EXPECT_FALSE(imported.DawnFlats);
  EXPECT_FALSE(imported.Shutdown);
}

TEST_F(RoundTrip, TheExpandedFormatReturnsOneEntryPerFilter) {
  settings.HasFilters = true;
  settings.AFBetweenFilters = true;
  const ImportResult r = Import(Golden("expanded_lr.txt"), imported);
  EXPECT_TRUE(r.Clean()) << Visible(r.Report);
  // Each of the six entries holds one filter set with a count of "1", and a target's repeats come
  // back as the entry's repeat count.
  ASSERT_EQ(imported.Count(), 6);
  const core::Plan& p = imported;
  struct Row {
    const char* name;
    const char* filter;
    const char* exposure;
    int repeat;
  };
  const Row rows[] = {{"M 51", "L", "60", 3},  {"M 51", "R", "120", 2}, {"M 101", "R", "30", 1},
                      {"M 101", "G", "30", 1}, {"M 101", "R", "30", 1}, {"M 101", "G", "30", 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p.At(i).name, rows[i].name) << i;
    EXPECT_EQ(p.At(i).FilterSetCount(), 1) << i;
    EXPECT_EQ(p.At(i).Filter(0), rows[i].filter) << i;
    EXPECT_EQ(p.At(i).Exposure(0), rows[i].exposure) << i;
    EXPECT_EQ(p.At(i).Count(0), "1") << i;
    EXPECT_EQ(p.At(i).RepeatCount(), rows[i].repeat) << i;
  }
}

class WaitRoundTrip : public RoundTrip, public ::testing::WithParamInterface<bool> {
 protected:
  WaitRoundTrip() {
    settings.DisableTiming = false;
    // The parameter runs every test twice, once with reusable plans and once with dated ones.
    settings.ReusablePlans = GetParam();
  }
  void StartupSteps(core::Plan& p) {
    // Dome opening is at 18:30, and chilling to -25 starts at 18:15 the same evening.
    p.m_dtDomeOpenTime = core::MakeDate(2026, 12, 5, 18, 30, 0);
    p.m_dtChillTime = core::MakeDate(2026, 12, 5, 18, 15, 0);
    p.m_iChillTemp = -25;
  }
};

TEST_P(WaitRoundTrip, TrackingIsRefusedAfterTheEntriesBeforeIt) {
  const ImportResult r =
      Import(Golden(GetParam() ? "wait_reusable.txt" : "wait_dated.txt"), imported);
  // The import stops at the entry with #trackon. M 1, which comes before it, is kept.
  EXPECT_TRUE(r.Incompatible);
  EXPECT_THAT(r.Report,
              ::testing::HasSubstr(
                  "\r\nTarget Jupiter has #trackon which is not supported by Planner.\r\n"));
  EXPECT_EQ(Names(imported), std::vector<std::string>{"M 1"});
  // The start-up steps came before the problem.
  EXPECT_DOUBLE_EQ(imported.m_dtDomeOpenTime, core::MakeDate(2026, 12, 5, 18, 30, 0));
  EXPECT_EQ(imported.m_iChillTemp, -25);
}

TEST_P(WaitRoundTrip, WithoutTrackingTheStartupStepsAndWaitsComeBackExactly) {
  StartupSteps(plan);
  Add(kObsDeepSky, "M 1", LocalJD(20), {{"", 60, 1, 3}});
  Add(kObsMajorPlanet, "Jupiter", LocalJD(21, 0, 6), {{"", 10, 2, 1}});
  AddCal(0, 1, 5, "Bias (5@bin1)", LocalJD(22, 0, 6));
  const std::string written = Render(plan);
  const ImportResult r = Import(written, imported);
  EXPECT_TRUE(r.Clean()) << Visible(r.Report);
  // With no tracking, rendering what was imported reproduces the written bytes exactly.
  EXPECT_BYTES(written, Render(imported));
}

INSTANTIATE_TEST_SUITE_P(ReusablePlans, WaitRoundTrip, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

/// Random plans from a seed: names, kinds, image sets and switches the plan language carries.
class RandomPlans : public RoundTrip {
 protected:
  using Rng = std::mt19937;
  // Coin returns true half the time. Pick includes both ends of its range.
  static bool Coin(Rng& rng) { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; }
  static int Pick(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  }

  // Settings restart from TestSettings, so a seed's plan does not depend on earlier seeds. The
  // order of the Coin calls fixes every later draw, so inserting a call changes the plan each seed
  // gives.
  void RandomSettings(Rng& rng) {
    settings = TestSettings();
    settings.DisableTiming = Coin(rng);
    settings.ReusablePlans = Coin(rng);
    settings.UseObsLocalTime = Coin(rng);
    settings.HasRotator = Coin(rng);
    settings.HasFilters = Coin(rng);
    settings.AFAtPlanStart = Coin(rng);
    settings.AFBeforeTarget = Coin(rng);
    settings.AFPeriodic = Coin(rng);
    settings.InternalGuider = Coin(rng);
  }

  /// `wide`: also names CleanName changes (and, in RandomPlan, orbital tracking). The expanded
  /// format stays out: each round turns a target's repeats into entries of their own.
  std::string Name(Rng& rng, bool wide) {
    static const std::array<const char*, 6> kStems = {"NGC", "IC", "Field", "Abell", "Sh2", "B"};
    std::string name =
        std::string(kStems[Pick(rng, 0, 5)]) + " " + std::to_string(Pick(rng, 1, 7999));
    // One wide name in four gets " (core)".
    if (wide && Pick(rng, 0, 3) == 0) name += " (core)";
    return name;
  }

  /// Fills `p` with up to six entries starting one to three hours from now, all under a day.
  void RandomPlan(Rng& rng, core::Plan& p, bool wide) {
    const double nowUtc = time.NowUtc();
    // Dome opening and chilling fall 600 to 3000 s, 10 to 50 minutes, after now.
    if (Coin(rng)) p.m_dtDomeOpenTime = time.UtcToLocal(nowUtc + Pick(rng, 600, 3000) / 86400.0);
    if (Coin(rng)) {
      p.m_dtChillTime = time.UtcToLocal(nowUtc + Pick(rng, 600, 3000) / 86400.0);
      p.m_iChillTemp = static_cast<std::int16_t>(Pick(rng, -40, 5));
    }
    p.DuskFlats = Coin(rng);
    p.DawnFlats = Coin(rng);
    p.Shutdown = Coin(rng);
    static const std::array<const char*, 4> kDirs = {"Orion/M42", "/data/images", "C:\\Images",
                                                     "\\\\server\\share\\x"};
    static const std::array<double, 6> kExposures = {0.5, 1, 30, 45.5, 60, 300};
    // The first entry starts one to three hours after now. The loop stops once a start reaches 0.9
    // days past now.
    double startUtc = nowUtc + Pick(rng, 3600, 3 * 3600) / 86400.0;
    const int n = Pick(rng, 1, 6);
    for (int i = 0; i < n && startUtc < nowUtc + 0.9; ++i) {
      auto obs = std::make_unique<core::Observation>(settings);
      obs->StartJD = core::Win32Time::DateToJD(startUtc);
      const int kind = Pick(rng, 1, 7);
      // Kinds 6 and 7 are darks and biases, and a bias gets exposure 0. For example, count 5,
      // exposure 30 and bin 2 give "Dark (5x30sec@bin2)". Other kinds are used as ObsType
      // directly.
      if (kind == 6 || kind == 7) {
        const auto bin = static_cast<std::int16_t>(Pick(rng, 1, 4));
        const auto count = static_cast<std::int16_t>(Pick(rng, 1, 20));
        const double exposure = kind == 6 ? kExposures[Pick(rng, 0, 5)] : 0;
        const std::string c = std::to_string(count), b = std::to_string(bin);
        obs->name = kind == 6
                        ? "Dark (" + c + "x" + text::ShortestDecimal(exposure) + "sec@bin" + b + ")"
                        : "Bias (" + c + "@bin" + b + ")";
        obs->SetCalFrames(exposure, bin, count);
      } else {
        obs->ObsType = kind;
        obs->name = Name(rng, wide);
        if (kind == core::kObsMajorPlanet) {
          static const std::array<const char*, 4> kPlanets = {"Mars", "Jupiter", "Saturn",
                                                              "Uranus"};
          obs->name = kPlanets[Pick(rng, 0, 3)];
        }
        if (kind == kObsCoordinates) {
          char ra[32], dec[32];
          // These are sexagesimal strings such as "05:07:12.34" and "-12 34' 05.6"", so RA and Dec
          // are values the plan writes in that form.
          std::snprintf(ra, sizeof ra, "%02d:%02d:%05.2f", Pick(rng, 0, 23), Pick(rng, 0, 59),
                        Pick(rng, 0, 5999) / 100.0);
          std::snprintf(dec, sizeof dec, "%c%02d %02d' %04.1f\"", Coin(rng) ? '-' : '+',
                        Pick(rng, 0, 89), Pick(rng, 0, 59), Pick(rng, 0, 599) / 10.0);
          obs->RA = text::ParseSexagesimal(ra);
          obs->Dec = text::ParseSexagesimal(dec);
        }
        const int sets = Pick(rng, 1, 5);
        for (int s = 0; s < sets; ++s) {
          // A filter is drawn from the first four of the profile's filters, or left empty when the
          // profile has none.
          obs->AddFilterSet(settings.HasFilters ? settings.Filter[Pick(rng, 0, 3)] : "",
                            kExposures[Pick(rng, 0, 5)], static_cast<std::int16_t>(Pick(rng, 1, 4)),
                            static_cast<std::int16_t>(Pick(rng, 1, 10)));
        }
        obs->SetRepeatCount(static_cast<std::int16_t>(Pick(rng, 1, 3)));
        obs->PA = Pick(rng, 0, 3599) / 10.0;
        if (Coin(rng)) obs->ImageDir = kDirs[Pick(rng, 0, 3)];
        obs->Dithering = Coin(rng);
        // Orbital tracking is set only in wide plans, and only for planets.
        obs->OrbitalTracking =
            wide && (kind == core::kObsMinorPlanet || kind == kObsMajorPlanet) && Coin(rng);
      }
      // If the plan refuses an entry, the plan is left as it stands.
      if (!p.AddObservation(std::move(obs), false)) break;
      // The next entry starts after this one ends, on a whole second.
      startUtc += std::ceil(p.TotalTimeSpan(p.Count() - 1) * 3600 + Pick(rng, 10, 1800)) / 86400.0;
    }
  }
};

TEST_F(RandomPlans, CompactCleanPlansComeBackExactly) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    RandomSettings(rng);
    core::Plan original(settings, time, prompter, [] { return 0.0; });
    RandomPlan(rng, original, false);
    // The first start is always under 0.9 days after now, so at least one entry is added.
    ASSERT_FALSE(original.Empty());
    const std::string written = Render(original);
    imported.Clear();
    // These are set before each import so the comparison rests only on what this seed's bytes
    // carry.
    imported.m_dtDomeOpenTime = imported.m_dtChillTime = 0;
    imported.DuskFlats = imported.DawnFlats = imported.Shutdown = false;
    const ImportResult r = Import(written, imported);
    ASSERT_TRUE(r.Clean()) << Visible(r.Report) << Visible(written);
    ASSERT_EQ(Visible(written), Visible(Render(imported)));
  }
}

// Multiplying the seed by 7919 gives draws different from the first test's seeds 1 to 150.
TEST_F(RandomPlans, ASecondRoundIsAFixedPointWheneverTheImportAccepts) {
  int accepted = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed * 7919u);
    RandomSettings(rng);
    core::Plan original(settings, time, prompter, [] { return 0.0; });
    RandomPlan(rng, original, true);
    imported.Clear();
    imported.m_dtDomeOpenTime = imported.m_dtChillTime = 0;
    imported.DuskFlats = imported.DawnFlats = imported.Shutdown = false;
    // Wide plans the import does not accept cleanly are skipped, not failed.
    if (!Import(Render(original), imported).Clean()) continue;
    ++accepted;
    const std::string first = Render(imported);
    core::Plan again(settings, time, prompter, [] { return 0.0; });
    // A fresh plan takes the second import, so nothing from the first import carries into the
    // comparison.
    const ImportResult r = Import(first, again);
    ASSERT_TRUE(r.Clean()) << Visible(r.Report) << Visible(first);
    ASSERT_EQ(Visible(first), Visible(Render(again)));
  }
  EXPECT_GT(accepted, 0);  // the wide plans are not all refused
}

}  // namespace
}  // namespace korvo::files::testing
