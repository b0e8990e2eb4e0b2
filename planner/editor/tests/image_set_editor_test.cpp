#include "planner/editor/image_set_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace korvo::editor {
namespace {

using core::testing::ScriptedPrompter;

/// A plan of a filter-wheel observatory (L, R, G, B) on a pinned clock, with the editor loaded.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : time_(clock_, zone_, settings_) {
    settings_.HasFilters = true;
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    settings_.DefImageCount = 1;
    settings_.DefImageInterval = 120;
    settings_.DefImageBinning = 1;
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    editor_ = std::make_unique<ImageSetEditor>(*plan_, prompter_);
    editor_->Load();
  }

  /// Adds an entry `hoursAfter` the clock's now and returns its row.
  int AddTarget(const std::string& name, double hoursAfter, int sets = 0,
                core::ObsKind kind = core::kObsCoordinates) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->ObsType = kind;
    obs->StartJD = time_.NowJD() + hoursAfter / 24.0;
    for (int i = 0; i < sets; ++i) obs->AddFilterSet(settings_.Filter[i], 60, 1, 2);
    EXPECT_TRUE(plan_->AddObservation(std::move(obs), false));
    return plan_->SelectedRow();
  }

  /// The user clicks `row` in the list.
  void ClickRow(int row) {
    plan_->Select(row);
    editor_->Click();
  }

  const EditorRow& Row(int i) const { return editor_->State().Rows[static_cast<std::size_t>(i)]; }

  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{46000.5};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_;
  ScriptedPrompter prompter_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<ImageSetEditor> editor_;
};

TEST_F(EditorTest, WithoutFilterWheelOneRowOffersOnlyNone) {
  settings_.HasFilters = false;
  editor_->Load();
  EXPECT_TRUE(Row(0).Shown);
  EXPECT_EQ(Row(0).FilterItems, std::vector<std::string>{kNoFilter});
  EXPECT_EQ(Row(0).FilterIndex, 0);
  for (int i = 1; i < kEditorRows; ++i) EXPECT_FALSE(Row(i).Shown) << i;
  EXPECT_FALSE(plan_->PendingEdits);
}

TEST_F(EditorTest, FilterWheelRowsListTheNamedSlotsWithNothingSelected) {
  for (int i = 0; i < kEditorRows; ++i) {
    EXPECT_TRUE(Row(i).Shown);
    EXPECT_EQ(Row(i).FilterItems, (std::vector<std::string>{"L", "R", "G", "B"}));
    EXPECT_EQ(Row(i).FilterIndex, -1);
    EXPECT_FALSE(Row(i).BoxesEnabled);
    EXPECT_EQ(Row(i).Exposure, "120");
  }
}

TEST_F(EditorTest, CountOfZeroClearsItsRowEvenWhenTheDefaultIsZero) {
  for (std::int16_t def : {1, 0}) {
    settings_.DefImageCount = def;
    editor_->Load();
    ClickRow(AddTarget("M " + std::to_string(def), 1));
    editor_->SelectFilter(2, 1);
    editor_->EditExposure(2, "30");
    editor_->EditCount(2, "0");
    EXPECT_EQ(Row(2).FilterIndex, -1);
    EXPECT_FALSE(Row(2).BoxesEnabled);
    EXPECT_EQ(Row(2).Count, std::to_string(def));
    EXPECT_EQ(Row(2).Exposure, "120");
    EXPECT_TRUE(plan_->PendingEdits);
  }
}

struct FailedUpdate {
  const char* what;
  const char* count;
  const char* exposure;
  const char* binning;
  const char* repeat;
  const char* message;
  EditorField field;
  const char* star;  ///< text the failing box shows afterwards, "" when it keeps its text
};

void PrintTo(const FailedUpdate& c, std::ostream* os) { *os << c.what; }

class UpdateFailures : public EditorTest, public ::testing::WithParamInterface<FailedUpdate> {};

TEST_P(UpdateFailures, NamesTheBoxAndLeavesTheEntryAsItWas) {
  const FailedUpdate& c = GetParam();
  const int row = AddTarget("M 31", 1, 2);
  plan_->At(row).SetRepeatCount(3);
  ClickRow(row);
  const double spanBefore = plan_->TotalTimeSpan(row);
  editor_->EditCount(0, c.count);
  editor_->EditExposure(0, c.exposure);
  editor_->EditBinning(0, c.binning);
  editor_->EditRepeat(c.repeat);
  EXPECT_FALSE(editor_->Update());
  EXPECT_EQ(prompter_.Texts().back(), c.message);
  EXPECT_EQ(editor_->Failed().Field, c.field);
  // The entry keeps its stored sets, repeat count and time.
  EXPECT_EQ(plan_->At(row).FilterSetCount(), 2);
  EXPECT_EQ(plan_->At(row).Exposure(0), "60");
  EXPECT_EQ(plan_->At(row).RepeatCount(), 3);
  EXPECT_EQ(plan_->TotalTimeSpan(row), spanBefore);
  EXPECT_TRUE(plan_->PendingEdits);
  if (*c.star != '\0') {
    const EditorRow& r = Row(0);
    EXPECT_EQ(c.field == EditorField::Exposure ? r.Exposure : r.Binning, c.star);
    // The "*" stays until the box is corrected.
    EXPECT_FALSE(editor_->Update());
    EXPECT_EQ(prompter_.Texts().back(), kNotANumberMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFailures,
    ::testing::Values(FailedUpdate{"exposure 0", "2", "0", "1", "1", kExposureMessage,
                                   EditorField::Exposure, "*"},
                      FailedUpdate{"binning 0", "2", "60", "0", "1", kBinningLowMessage,
                                   EditorField::Binning, "*"},
                      FailedUpdate{"binning 9", "2", "60", "9", "1", kBinningHighMessage,
                                   EditorField::Binning, "*"},
                      FailedUpdate{"letters", "2", "abc", "1", "1", kNotANumberMessage,
                                   EditorField::Exposure, ""},
                      FailedUpdate{"count overflow", "40000", "60", "1", "1", kNotANumberMessage,
                                   EditorField::Count, ""},
                      FailedUpdate{"repeat 0", "2", "60", "1", "0", kNotANumberMessage,
                                   EditorField::Repeat, ""},
                      FailedUpdate{"repeat 2.5", "2", "60", "1", "2.5", kNotANumberMessage,
                                   EditorField::Repeat, ""}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST_F(EditorTest, UpdateStoresTakingPartRowsAndBinningEightPasses) {
  const int row = AddTarget("M 31", 1);
  ClickRow(row);
  editor_->SelectFilter(0, 1);  // R
  editor_->EditCount(0, "3");
  editor_->EditExposure(0, "45.5");
  editor_->EditBinning(0, "8");
  editor_->SelectFilter(1, 3);      // B, count 0: skipped
  editor_->EditCount(1, "-1");      // a negative count is skipped silently too
  editor_->EditExposure(1, "abc");  // never read
  editor_->EditRepeat("2");
  ASSERT_TRUE(editor_->Update());
  const core::Observation& e = plan_->At(row);
  ASSERT_EQ(e.FilterSetCount(), 1);
  EXPECT_EQ(e.FilterAt(0), "R");
  EXPECT_EQ(e.CountAt(0), 3);
  EXPECT_EQ(e.ExposureAt(0), 45.5);
  EXPECT_EQ(e.BinningAt(0), 8);
  EXPECT_EQ(e.RepeatCount(), 2);
  EXPECT_FALSE(plan_->PendingEdits);
  EXPECT_TRUE(plan_->PlanChanged);
  EXPECT_EQ(editor_->State().RunTime.rfind("Total time is ", 0), 0u);
  EXPECT_EQ(plan_->LastUpdateTarget(), row);
  EXPECT_EQ(plan_->LastUpdateTarget(), -1);
}

TEST_F(EditorTest, NoToTheSwitchQuestionKeepsSelectionAndEdits) {
  const int first = AddTarget("First", 1, 1);
  AddTarget("Second", 5, 2);
  ClickRow(first);
  editor_->EditExposure(0, "99");
  prompter_.Answer(false);
  ClickRow(1);
  EXPECT_EQ(plan_->SelectedRow(), first);
  EXPECT_EQ(Row(0).Exposure, "99");
  EXPECT_TRUE(plan_->PendingEdits);
  EXPECT_EQ(prompter_.said.back().text,
            "Unsaved image set changes to First will be lost. Do you really want to switch "
            "targets?\r\nAnswer No and click Update to save changes.");

  // The same row again: no question, nothing changes.
  const std::size_t asked = prompter_.said.size();
  ClickRow(first);
  EXPECT_EQ(prompter_.said.size(), asked);
  EXPECT_EQ(Row(0).Exposure, "99");

  prompter_.Answer(true);
  ClickRow(1);
  EXPECT_EQ(editor_->Current(), &plan_->At(1));
  EXPECT_EQ(Row(1).FilterText(), "R");
  EXPECT_FALSE(plan_->PendingEdits);
}

TEST_F(EditorTest, CurrentEntryFollowsItsRowWhenAnAddGoesBeforeIt) {
  ClickRow(AddTarget("Later", 5, 1));
  const core::Observation* later = editor_->Current();
  AddTarget("Earlier", 1, 1);  // the add selects its own row, the editor still shows "Later"
  EXPECT_EQ(plan_->SelectedRow(), 0);
  EXPECT_EQ(editor_->Current(), later);
  EXPECT_EQ(plan_->RowOf(*later), 1);
  editor_->EditExposure(0, "7");
  prompter_.Answer(false);
  ClickRow(0);
  // Answering No goes back to the current entry's row, wherever it now is.
  EXPECT_EQ(plan_->SelectedRow(), 1);
}

TEST_F(EditorTest, TheFrameNamesTheRowUpdateChangesAndACopyOfAnotherEntrysSets) {
  EXPECT_EQ(editor_->Heading(), "Image sets");
  ClickRow(AddTarget("M 42", 1, 3));
  EXPECT_EQ(editor_->Heading(), "Image sets for M 42");
  EXPECT_EQ(editor_->CopiedNote(), "");
  // Add New Target: the new row is selected, the editor still shows M 42's sets.
  const int added = AddTarget("NGC 2024", 3);
  EXPECT_EQ(editor_->Heading(), "Image sets for NGC 2024");
  EXPECT_EQ(editor_->CopiedNote(), "copied from M 42: Update to apply");
  // Update gives the copy to the named row, which then shows its own sets.
  ASSERT_TRUE(editor_->Update());
  EXPECT_EQ(plan_->At(added).FilterSetCount(), 3);
  EXPECT_EQ(editor_->CopiedNote(), "");
  // Image sets are never copied to a calibration row.
  AddTarget("Dark (1x60sec@bin1)", 8, 1, core::kObsDark);
  EXPECT_EQ(editor_->CopiedNote(), "");
}

TEST_F(EditorTest, AnEditLeavesTheEntrysSetsAlone) {
  ClickRow(AddTarget("M 42", 1, 3));  // the editor shows 3 sets
  const int row = AddTarget("Moon", 4);
  const core::PlanEnds ends = plan_->Ends();
  plan_->At(row).name = "Jupiter";  // what the dialog's OK did
  plan_->At(row).ObsType = core::kObsMajorPlanet;
  ASSERT_TRUE(editor_->FinishEdit(true, ends));
  EXPECT_EQ(plan_->At(row).name, "Jupiter");
  EXPECT_EQ(plan_->At(row).FilterSetCount(), 0);
  EXPECT_EQ(plan_->At(0).FilterSetCount(), 3);
  EXPECT_EQ(plan_->LastUpdateTarget(), row);
  EXPECT_TRUE(plan_->PlanChanged);
  // The copy is still offered, and says so, under the new name.
  EXPECT_EQ(editor_->Heading(), "Image sets for Jupiter");
  EXPECT_EQ(editor_->CopiedNote(), "copied from M 42: Update to apply");
}

TEST_F(EditorTest, ADeleteThatMakesAnOverlapAsksAboutIt) {
  settings_.DisableTiming = false;
  settings_.AFAtPlanStart = true;
  settings_.AutoFocusTime = 600;
  AddTarget("First", 1, 1);
  AddTarget("Second", 2, 1);
  // "Third" starts a minute after "Second" ends: less than the focus run "Second" inherits.
  AddTarget("Third", 2 + plan_->TotalTimeSpan(1) + 1.0 / 60, 1);
  ClickRow(0);
  prompter_.said.clear();
  prompter_.Answer(true);   // delete
  prompter_.Answer(false);  // do not push out
  ASSERT_TRUE(editor_->DeleteSelected());
  ASSERT_EQ(prompter_.said.size(), 2u);
  EXPECT_NE(prompter_.said[1].text.find("Second overlaps the start of the next target Third"),
            std::string::npos)
      << prompter_.said[1].text;
  EXPECT_TRUE(plan_->OverrunOf(0));
}

TEST_F(EditorTest, AfterDeleteThereIsNoCurrentEntry) {
  const int row = AddTarget("Gone", 1, 1);
  AddTarget("Stays", 5, 1);
  ClickRow(row);
  prompter_.Answer(true);
  ASSERT_TRUE(editor_->DeleteSelected());
  EXPECT_EQ(editor_->Current(), nullptr);
  EXPECT_FALSE(plan_->PendingEdits);
  EXPECT_EQ(editor_->State().RunTime, "");
  // Typing into the editor, then a click: the row simply loads, no question.
  editor_->EditExposure(0, "5");
  const std::size_t asked = prompter_.said.size();
  ClickRow(0);
  EXPECT_EQ(prompter_.said.size(), asked);
  EXPECT_EQ(editor_->Current(), &plan_->At(0));
}

TEST_F(EditorTest, ResetClearsTheSetsAndLeavesPendingEditsSet) {
  const int row = AddTarget("M 42", 1, 3);
  ClickRow(row);
  editor_->Reset();
  EXPECT_EQ(plan_->At(row).FilterSetCount(), 0);
  EXPECT_TRUE(plan_->PendingEdits);
  EXPECT_TRUE(plan_->PlanChanged);
  for (int i = 0; i < kEditorRows; ++i) EXPECT_EQ(Row(i).FilterIndex, -1);
}

TEST_F(EditorTest, RenameToBlanksKeepsTheOldName) {
  ClickRow(AddTarget("NGC 7000", 1));
  EXPECT_FALSE(editor_->RenameSelected("   "));
  EXPECT_EQ(plan_->At(0).name, "NGC 7000");
  EXPECT_TRUE(editor_->RenameSelected("  North America "));
  EXPECT_EQ(plan_->At(0).name, "North America");
}

TEST_F(EditorTest, CalibrationEntryShowsItsSpanAndDisablesTheEditor) {
  auto dark = std::make_unique<core::Observation>(settings_);
  dark->name = "Darks";
  dark->ObsType = core::kObsDark;
  dark->StartJD = time_.NowJD() + 0.1;
  dark->SetCalFrames(300, 1, 10);
  ASSERT_TRUE(plan_->AddObservation(std::move(dark), false));
  editor_->Click();
  EXPECT_EQ(editor_->State().RunTime.rfind("Total time is ", 0), 0u);
  EXPECT_EQ(editor_->State().Repeat, "1");
  EXPECT_FALSE(editor_->State().Enables.Update);
  EXPECT_FALSE(Row(0).FilterEnabled);
  EXPECT_FALSE(plan_->PendingEdits);
  EXPECT_EQ(editor_->Current(), nullptr);
}

TEST_F(EditorTest, QuestionsBeforeClosingNewPlanAndPreferences) {
  EXPECT_TRUE(editor_->MayClose());  // empty list: never asks
  EXPECT_TRUE(editor_->MayOpenPreferences());
  EXPECT_TRUE(prompter_.said.empty());

  AddTarget("M 1", 1);
  prompter_.Answer(false);
  EXPECT_FALSE(editor_->MayClose());
  EXPECT_FALSE(editor_->MayOpenPreferences());
  EXPECT_EQ(prompter_.said.back().text, kNoPrefsWithTargets);

  prompter_.Answer(false);
  EXPECT_FALSE(editor_->NewPlan());
  EXPECT_EQ(plan_->Count(), 1);
  prompter_.Answer(true);
  EXPECT_TRUE(editor_->NewPlan());
  EXPECT_TRUE(plan_->Empty());
  EXPECT_FALSE(plan_->PlanChanged);
}

TEST_F(EditorTest, AddWithPendingEditsAsksAndProposesTheSelectedEntrysEnd) {
  EXPECT_EQ(editor_->BeginAdd()->Previous, nullptr);
  const int row = AddTarget("M 13", 1, 1);
  ClickRow(row);
  editor_->EditCount(0, "4");
  prompter_.Answer(false);
  EXPECT_FALSE(editor_->BeginAdd().has_value());
  EXPECT_TRUE(plan_->PendingEdits);
  prompter_.Answer(true);
  const auto add = editor_->BeginAdd();
  ASSERT_TRUE(add.has_value());
  EXPECT_EQ(add->Previous, &plan_->At(row));
  EXPECT_DOUBLE_EQ(add->PreviousSpanHrs, plan_->TotalTimeSpan(row));
  EXPECT_FALSE(plan_->PendingEdits);
}

TEST_F(EditorTest, EnablesFollowTheSelectionTimingAndPresets) {
  settings_.DisableTiming = true;
  editor_->RefreshEditorEnables();
  EXPECT_FALSE(editor_->State().Enables.Update);
  EXPECT_FALSE(editor_->State().Enables.Startup);
  ClickRow(AddTarget("M 57", 1));
  EXPECT_TRUE(editor_->State().Enables.Update);
  EXPECT_TRUE(editor_->State().Enables.ApplyPreset);
  editor_->SetPresetsAvailable(false);
  editor_->RefreshEditorEnables();
  EXPECT_FALSE(editor_->State().Enables.ApplyPreset);
  EXPECT_FALSE(editor_->State().Enables.PresetsMenu);
}

TEST_F(EditorTest, AFilterTheProfileDoesNotNameIsKeptByUpdate) {
  auto obs = std::make_unique<core::Observation>(settings_);
  obs->name = "Imported";
  obs->StartJD = time_.NowJD() + 0.1;
  obs->AddFilterSet("Ha", 600, 2, 3);
  ASSERT_TRUE(plan_->AddObservation(std::move(obs), false));
  editor_->Click();
  EXPECT_EQ(Row(0).FilterText(), "Ha");
  ASSERT_TRUE(editor_->Update());
  EXPECT_EQ(plan_->At(0).FilterAt(0), "Ha");
}

}  // namespace
}  // namespace korvo::editor
