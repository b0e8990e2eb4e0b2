// The sky in the target and search dialogs on the evening of 2026-01-01 at 40 N on the
// Greenwich meridian (the PC clock runs on UTC): the deep-sky search's "Only objects up
// tonight" over a small generated catalog, and the target dialog's line for the night.

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/tests/fixture.h"
#include "planner/core/plan.h"
#include "planner/dialogs/search_rules.h"
#include "planner/profile/settings.h"
#include "planner/sky/check.h"
#include "planner/sky/up_tonight.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_add_tgt.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/start_time_picker.h"
#include "platform/text/number.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

/// Winter objects up in the evening, summer ones that are not, and 600 of each kind to pass
/// the list's limit of 500.
std::vector<gallet::testing::Entry> SkyEntries() {
  std::vector<gallet::testing::Entry> e{{"M 42", 5.588f, -5.39f},
                                        {"M 4", 16.393f, -26.53f},
                                        {"M 13", 16.695f, 36.46f},
                                        {"M 45", 3.79f, 24.11f}};
  for (int i = 1; i <= 300; ++i) {
    e.push_back({"PGC " + std::to_string(2 * i), 4.5f, 30.0f});        // up all evening
    e.push_back({"PGC " + std::to_string(2 * i + 1), 17.0f, -40.0f});  // down all night
  }
  return e;
}

class SkyDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    settings_.DisableBalloons = true;
    settings_.DisableTiming = false;
    settings_.HasFilters = false;
    settings_.ObsLatitude = 40;
    settings_.ObsLongitude = 0;
    time_.RefreshTimeZone();
    std::string bytes;
    for (const auto& e : gallet::testing::Sorted(SkyEntries())) bytes += gallet::testing::Record(e);
    catalog_.reset(gallet_open_catalog(dir_.Write("Gallet.dat", bytes).c_str()));
    ASSERT_TRUE(catalog_);
  }

  frmDeepSkySearch& Search(bool withPlan = true) {
    gallet::Catalog* c = catalog_.get();
    search_ = std::make_unique<frmDeepSkySearch>(
        prompter_, [c] { return c; }, [](const std::string&) {});
    if (withPlan) search_->UseSkyOf(&plan_);
    return *search_;
  }
  static std::vector<std::string> Shown(const frmDeepSkySearch& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.lstFoundObjects->count(); ++i)
      out.push_back(d.lstFoundObjects->item(i)->text().toStdString());
    return out;
  }

  DialogContext Context() {
    DialogContext c{plan_, settings_, prompter_, "/home/observer/Documents", {}, {}, {}, {},
                    {},    {},        {}};
    c.Catalog = [this] { return catalog_.get(); };
    return c;
  }

  gallet::testing::TempDir dir_;
  std::unique_ptr<gallet::Catalog> catalog_;
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{core::MakeDate(2026, 1, 1, 17)};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  core::testing::ScriptedPrompter prompter_;
  core::Plan plan_{settings_, time_, prompter_, nullptr};
  std::unique_ptr<frmDeepSkySearch> search_;
};

TEST_F(SkyDialogsTest, UpTonightKeepsWhatIsUpAndShowsItsHoursAndBestTime) {
  frmDeepSkySearch& d = Search();
  EXPECT_EQ(d.chkUpTonight->text(), "Only objects up tonight");
  EXPECT_TRUE(d.chkUpTonight->isEnabled());
  EXPECT_FALSE(d.chkUpTonight->isChecked());
  EXPECT_EQ(d.txtUpAlt->text(), "10");  // the site's HorizonAlt
  EXPECT_EQ(d.txtUpHours->text(), "2");
  EXPECT_FALSE(d.txtUpAlt->isEnabled());
  d.chkUpTonight->setChecked(true);
  EXPECT_TRUE(d.txtUpAlt->isEnabled());
  d.txtSearchPat->setText("M ");
  d.cmdSearch_Click();
  EXPECT_TRUE(prompter_.said.empty());
  // M 13 rises before dawn: up for over two hours, not for four; M 4 does not make it.
  EXPECT_EQ(Shown(d).size(), 3u);
  d.txtUpHours->setText("4");
  d.cmdSearch_Click();
  const std::vector<std::string> shown = Shown(d);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("M 42 (", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("M 45 (", 0), 0u) << shown[1];
  // "M 42 (7.3 h, best 22:50)": the hours and the best time as the sky module has them.
  sky::Sky sky({40, 0, 0});
  const sky::DarkSpan dark = *sky::DarknessTonight(sky, time_.NowJD());
  const std::vector<sky::Equatorial> m42{{5.588f, -5.39f}};
  const sky::TimeUp up = sky::TimeUpTonight(sky, m42, dark, 10)[0];
  EXPECT_EQ(shown[0], "M 42 (" + text::FixedDecimals(up.hours, 1) + " h, best " +
                          sky::LocalHm(time_, up.bestJd) + ")");
  // OK gives the name alone.
  d.lstFoundObjects->setCurrentRow(0);
  d.cmdOK_Click();
  EXPECT_EQ(d.m_sSelectedObject, "M 42");

  // Without the box, every match as before.
  d.chkUpTonight->setChecked(false);
  d.cmdSearch_Click();
  EXPECT_EQ(Shown(d), (std::vector<std::string>{"M 13", "M 4", "M 42", "M 45"}));
}

TEST_F(SkyDialogsTest, TheFiveHundredLimitComesAfterTheFilter) {
  frmDeepSkySearch& d = Search();
  d.txtSearchPat->setText("PGC");
  d.cmdSearch_Click();
  EXPECT_EQ(d.lstFoundObjects->count(), 500);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kTooManyMatches);
  prompter_.said.clear();
  d.chkUpTonight->setChecked(true);
  d.cmdSearch_Click();
  EXPECT_EQ(d.lstFoundObjects->count(), 300);
  EXPECT_TRUE(prompter_.said.empty());
}

TEST_F(SkyDialogsTest, UpTonightFieldsAreCheckedAndNothingUpIsSaid) {
  frmDeepSkySearch& d = Search();
  d.chkUpTonight->setChecked(true);
  d.txtSearchPat->setText("M ");
  d.cmdSearch_Click();
  const int before = d.lstFoundObjects->count();
  struct Case {
    const char* alt;
    const char* hours;
    std::string message;
  };
  const Case cases[] = {
      {"95", "2",
       "The value of the Altitude field (95) is greater than its legal maximum value of 90."},
      {"10", "", "The Hours up field is empty."},
      {"80", "2",
       "None of the 4 objects matching \"^M \" stays above 80\xC2\xB0 for 2 h of darkness "
       "tonight."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.alt);
    prompter_.said.clear();
    d.txtUpAlt->setText(k.alt);
    d.txtUpHours->setText(k.hours);
    d.cmdSearch_Click();
    ASSERT_EQ(prompter_.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, k.message);
    EXPECT_EQ(d.lstFoundObjects->count(), before);  // the list stays
  }
}

TEST_F(SkyDialogsTest, WithoutASiteTheBoxIsDisabledAndSaysWhy) {
  settings_.ObsLatitude.reset();
  settings_.ObsLongitude.reset();
  for (const bool withPlan : {true, false}) {
    SCOPED_TRACE(withPlan);
    frmDeepSkySearch& d = Search(withPlan);
    EXPECT_FALSE(d.chkUpTonight->isEnabled());
    EXPECT_EQ(d.chkUpTonight->toolTip(),
              "Needs the observatory's site: set its latitude and longitude in the preferences");
    // A box ticked before the site went does nothing.
    d.chkUpTonight->setChecked(true);
    d.txtSearchPat->setText("M ");
    d.cmdSearch_Click();
    EXPECT_EQ(d.lstFoundObjects->count(), 4);
  }
}

TEST_F(SkyDialogsTest, TargetDialogShowsTheNightOfTheNameOrCoordinatesAtTheStart) {
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  EXPECT_FALSE(d.lblSkyNight->isVisibleTo(&d));  // nothing entered yet
  d.dtpStartTime->SetValue(core::MakeDate(2026, 1, 1, 21, 0));
  sky::Sky sky({40, 0, 0});
  auto expected = [&](const sky::EntryPosition& p, double limit) {
    const sky::TargetNight n =
        sky::NightOfTarget(sky, p, time_.LocalToJD(core::MakeDate(2026, 1, 1, 21, 0)), limit);
    return QString::fromStdString(sky::TargetNightText(n, time_));
  };
  sky::EntryPosition orion;
  orion.kind = sky::EntryPosition::Kind::kFixed;
  orion.fixed = {5.588f, -5.39f};

  // Coordinates as typed.
  d.txtRA->setText("05:35:17");
  d.txtDec->setText("-05 23 24");
  EXPECT_TRUE(d.lblSkyNight->isVisibleTo(&d));
  sky::EntryPosition typed = orion;
  typed.fixed = {5.588055555555556, -5.39};
  EXPECT_EQ(d.lblSkyNight->text(), expected(typed, 10));
  EXPECT_EQ(d.lblSkyNight->text().left(3), "Up ");
  // Its own minimum altitude in place of HorizonAlt.
  d.txtMinAlt->setText("30");
  EXPECT_EQ(d.lblSkyNight->text(), expected(typed, 30));
  d.txtMinAlt->setText("0");

  // A name from the catalog, then a later start: the altitude at start follows.
  d.rbDeepSky->setChecked(true);
  d.txtName->setText("M 42");
  EXPECT_EQ(d.lblSkyNight->text(), expected(orion, 10));
  const QString at21 = d.lblSkyNight->text();
  d.dtpStartTime->SetValue(core::MakeDate(2026, 1, 2, 3, 0));
  d.dtpStartTime->Changed();
  EXPECT_NE(d.lblSkyNight->text(), at21);
  EXPECT_NE(d.lblSkyNight->text().indexOf("at start "), -1);

  // A planet by name; an unknown name or a minor planet: no line.
  d.rbMajPlanet->setChecked(true);
  d.txtName->setText("Jupiter");
  EXPECT_TRUE(d.lblSkyNight->isVisibleTo(&d));
  d.txtName->setText("Vulcan");
  EXPECT_FALSE(d.lblSkyNight->isVisibleTo(&d));
  d.rbMP->setChecked(true);
  d.txtName->setText("Ceres");
  EXPECT_FALSE(d.lblSkyNight->isVisibleTo(&d));
}

TEST_F(SkyDialogsTest, TargetDialogWithoutASiteHasNoLine) {
  settings_.ObsLatitude.reset();
  settings_.ObsLongitude.reset();
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.rbDeepSky->setChecked(true);
  d.txtName->setText("M 42");
  EXPECT_FALSE(d.lblSkyNight->isVisibleTo(&d));
}

}  // namespace
}  // namespace korvo::ui
