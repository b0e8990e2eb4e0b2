// Tools > Plan the Night...: the proposal drawn on the chart, Cancel leaving the plan as it was,
// Apply setting the start times through the plan.

#include "planner/ui/frm_plan_night.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "planner/files/plan_writer.h"
#include "sky_window_fixture.h"

namespace korvo::ui {
namespace {

using testing::Jd;

class PlanNightWindowTest : public testing::SkyWindowTest {
 protected:
  std::string PlanBytes() const {
    return files::RenderPlan(*plan_, "", {}, {"tester", "1.0.0"}).Bytes;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(PlanNightWindowTest, ProposeThenCancelLeavesThePlanThenApplySetsTheStarts) {
  frmMain& w = Open();
  EXPECT_EQ(w.mnuPlanNight->text().remove(QChar('&')), "Plan the Night...");
  // The evening of 2026-01-01 at 40 N: M 81 put in the dusk, M 31 late, a field that never rises,
  // and darks in the middle.
  Add("M 81", Jd(2026, 1, 1, 17, 30), 60, 9.926, 69.07);
  Add("M 31", Jd(2026, 1, 1, 23, 0), 90, 0.712, 41.27);
  Add("Far South", Jd(2026, 1, 1, 21, 0), 30, 5.0, -80);
  auto dark = std::make_unique<core::Observation>(settings_);
  dark->name = "Dark (10x60sec@bin1)";
  dark->SetCalFrames(60, 1, 10);
  dark->StartJD = Jd(2026, 1, 1, 20, 0);
  ASSERT_TRUE(plan_->AddObservation(std::move(dark), false));
  const std::string before = PlanBytes();

  {
    frmPlanNight dialog({*plan_, settings_, {}}, &w);
    dialog.show();
    ASSERT_EQ(dialog.lstEntries->topLevelItemCount(), 4);
    EXPECT_EQ(dialog.dtNight->date(), QDate(2026, 1, 1)) << "tonight by default";
    // M 31 first, as the user sets it from the keyboard: select its row, choose priority 1.
    dialog.lstEntries->setFocus();
    QTest::keyClick(dialog.lstEntries, Qt::Key_End);
    ASSERT_EQ(dialog.lstEntries->currentItem()->text(0).toStdString(), "M 31");
    QTest::keyClick(dialog.cboPriority, Qt::Key_Home);
    EXPECT_EQ(dialog.lstEntries->topLevelItem(3)->text(2).toStdString(), "1");
    QTest::mouseClick(dialog.cmdPropose, Qt::LeftButton);
    ASSERT_TRUE(dialog.cmdApply->isEnabled()) << dialog.lblSummary->text().toStdString();
    ASSERT_EQ(dialog.lstUnplaced->count(), 1);
    EXPECT_EQ(dialog.lstUnplaced->item(0)->text().toStdString(),
              "Far South: never above 10\xC2\xB0 in astronomical darkness");
    // The chart: the two placed targets' slots, their observable stretches as light bands.
    EXPECT_EQ(Count(dialog.Svg(), "class=\"slot\""), 2);
    EXPECT_GE(Count(dialog.Svg(), "class=\"window\""), 2);
    QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(PlanBytes(), before) << "Propose and Cancel change nothing";

  frmPlanNight dialog({*plan_, settings_, {}}, &w);
  QTest::mouseClick(dialog.cmdPropose, Qt::LeftButton);
  ASSERT_NE(dialog.LastProposal(), nullptr);
  const schedule::Proposal proposal = *dialog.LastProposal();
  std::vector<std::pair<std::string, double>> expected;
  for (const schedule::Placement& p : proposal.placed) {
    expected.push_back({plan_->At(p.candidate).name, p.startJd});
  }
  QTest::mouseClick(dialog.cmdApply, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  // The placed entries start as proposed, in that order, the dark after the last target and the
  // unplaced one after everything; no entry runs into the next by the plan's own spans.
  ASSERT_EQ(plan_->Count(), 4);
  const core::Plan& plan = *plan_;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(plan.At(static_cast<int>(k)).name, expected[k].first);
    EXPECT_DOUBLE_EQ(plan.At(static_cast<int>(k)).StartJD, expected[k].second);
  }
  EXPECT_EQ(plan.At(2).name, "Dark (10x60sec@bin1)");
  EXPECT_EQ(plan.At(3).name, "Far South");
  for (int i = 0; i + 1 < plan.Count(); ++i) {
    EXPECT_LE(plan.At(i).StartJD + plan.TotalTimeSpan(i) / 24, plan.At(i + 1).StartJD) << i;
  }
  EXPECT_EQ(plan.At(0).FilterSetCount(), 1) << "the image sets stay";
  EXPECT_TRUE(plan_->PlanChanged);
  EXPECT_NE(PlanBytes(), before);
}

TEST_F(PlanNightWindowTest, WithoutASiteItSaysWhereToSetIt) {
  SetSite(false);
  frmMain& w = Open();
  Add("M 31", Jd(2026, 1, 1, 23, 0), 90, 0.712, 41.27);
  frmPlanNight dialog({*plan_, settings_, {}}, &w);
  EXPECT_FALSE(dialog.cmdPropose->isEnabled());
  EXPECT_NE(dialog.lblSite->text().indexOf("site"), -1);
}

}  // namespace
}  // namespace korvo::ui
