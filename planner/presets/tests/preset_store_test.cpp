#include "planner/presets/preset_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/editor/image_set_editor.h"
#include "planner/presets/preset_apply.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "platform/text/text.h"

namespace korvo::presets {

void PrintTo(const PresetEntry& e, std::ostream* os) { *os << e.Id << "=" << e.Name; }

namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;

PresetRows Rows(std::initializer_list<PresetRow> used, const profile::ObservatorySettings& s) {
  PresetRows rows = DefaultRows(s);
  std::size_t r = 0;
  for (const PresetRow& row : used) rows[r++] = row;
  return rows;
}

class PresetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvo-presets-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    store_ = std::make_unique<PresetStore>(*config_);
    settings_.DefImageCount = 3;
    settings_.DefImageInterval = 90.5f;
    settings_.DefImageBinning = 2;
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// The same profile as a new start of the program reads it.
  std::vector<PresetEntry> ListAfterRestart() {
    profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
    return PresetStore(fresh).List();
  }

  fs::path dir_;
  ScriptedPrompter prompter_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<PresetStore> store_;
  profile::ObservatorySettings settings_;
};

TEST_F(PresetStoreTest, NumbersFillGapsAndReusedNumbersComeLast) {
  struct Case {
    const char* what;
    std::vector<int> stored;
    std::vector<int> deleted;
    int next;
  } const cases[] = {
      {"empty", {}, {}, 1},
      {"only 5", {5}, {}, 1},
      {"1 2 3", {1, 2, 3}, {}, 4},
      {"1 2 3 without 2", {1, 2, 3}, {2}, 2},  // the last case: its presets stay for below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_->DeleteProfileKey(kPresetsKey);
    for (int n : c.stored) store_->Store(PresetId(n), "Preset-" + std::to_string(n), {});
    for (int n : c.deleted) store_->Delete(PresetId(n));
    EXPECT_EQ(store_->NextFreeNumber(), c.next);
  }
  // The freed P2, stored again, is listed after P3.
  store_->Store(PresetId(2), "Preset-2", DefaultRows(settings_));
  EXPECT_EQ(ListAfterRestart(),
            (std::vector<PresetEntry>{{"p1", "Preset-1"}, {"p3", "Preset-3"}, {"p2", "Preset-2"}}));
}

TEST_F(PresetStoreTest, AllThousandNumbersTakenGives1001) {
  for (int n = 1; n <= kMaxPresetNumber; ++n) {
    config_->WriteProfile(std::string(kPresetsKey) + "\\" + PresetId(n), "", "x");
  }
  EXPECT_EQ(store_->NextFreeNumber(), 1001);
  // A preset without a name counts as free.
  config_->WriteProfile(std::string(kPresetsKey) + "\\P7", "", "");
  EXPECT_EQ(store_->NextFreeNumber(), 7);
}

TEST_F(PresetStoreTest, RenameTrimsAndRefusesBlank) {
  store_->Store("P1", "Old", DefaultRows(settings_));
  struct Case {
    const char* typed;
    std::optional<std::string> stored;
  } const cases[] = {{"  LRGB deep  ", "LRGB deep"}, {"   ", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string before = store_->List()[0].Name;
    EXPECT_EQ(store_->Rename("p1", c.typed), c.stored);
    EXPECT_EQ(ListAfterRestart()[0].Name, c.stored.value_or(before));
  }
}

TEST_F(PresetStoreTest, RowsRoundTripAndEmptyFilterRowsTakeTodaysDefaults) {
  const PresetRows rows = Rows({{"Ha", "4", "600", "1"}, {"OIII", " 2", "abc", "9"}}, settings_);
  store_->Store("P1", "Narrow", rows);
  // Stored numbers of a row without filter are ignored: the defaults of now are shown.
  config_->WriteProfile("Tessary\\Presets\\P1", "Count3", "77");
  settings_.DefImageCount = 5;
  const PresetRows loaded = store_->Load("p1", settings_);
  EXPECT_EQ(loaded[0], (PresetRow{"Ha", "4", "600", "1"}));
  EXPECT_EQ(loaded[1], (PresetRow{"OIII", "2", "abc", "9"}));  // as typed; the store trims
  EXPECT_EQ(loaded[3], (PresetRow{"", "5", "90.5", "2"}));
  // A missing preset loads as all defaults.
  EXPECT_EQ(store_->Load("p9", settings_), DefaultRows(settings_));
}

TEST_F(PresetStoreTest, FirstExactNameWinsAndDeleteReachesTheFile) {
  store_->Store("P1", "Same", Rows({{"L", "1", "1", "1"}}, settings_));
  store_->Store("P2", "Same", Rows({{"R", "1", "1", "1"}}, settings_));
  store_->Store("P3", "same", {});
  EXPECT_EQ(store_->FindFirst("Same"), "p1");
  EXPECT_EQ(store_->FindFirst("same"), "p3");
  EXPECT_EQ(store_->FindFirst("Same "), std::nullopt);

  store_->Delete("p1");
  EXPECT_EQ(store_->FindFirst("Same"), "p2");
  EXPECT_EQ(ListAfterRestart(), (std::vector<PresetEntry>{{"p2", "Same"}, {"p3", "same"}}));
  EXPECT_TRUE(store_->Any());
}

TEST_F(PresetStoreTest, AnUnstorableTextChangesNothing) {
  store_->Store("P1", "Good", Rows({{"L", "1", "1", "1"}}, settings_));
  const std::string before = text::ReadFileBytes(dir_ / "ActiveProfile.xml");
  EXPECT_THROW(store_->Store("P1", "Bad", Rows({{"L", std::string("1\x01"), "1", "1"}}, settings_)),
               std::invalid_argument);
  EXPECT_EQ(store_->List()[0].Name, "Good");
  config_->FlushProfile();
  EXPECT_EQ(text::ReadFileBytes(dir_ / "ActiveProfile.xml"), before);
}

// --- the main window's editor ---

class PresetEditorTest : public PresetStoreTest {
 protected:
  void SetUp() override {
    PresetStoreTest::SetUp();
    settings_.HasFilters = true;
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    time_ = std::make_unique<core::Win32Time>(clock_, zone_, settings_);
    plan_ = std::make_unique<core::Plan>(settings_, *time_, prompter_, nullptr);
    editor_ = std::make_unique<editor::ImageSetEditor>(*plan_, prompter_);
    editor_->Load();
  }
  const editor::EditorRow& Row(int i) { return editor_->State().Rows[static_cast<std::size_t>(i)]; }

  core::testing::FixedClock clock_{46000.5};
  core::testing::FixedTimeZone zone_;
  std::unique_ptr<core::Win32Time> time_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<editor::ImageSetEditor> editor_;
};

TEST_F(PresetEditorTest, ApplyFillsRowsFromTheFirstMatch) {
  store_->Store("P1", "LR", Rows({{"L", "4", "300", "1"}, {"R", "2", "120", "2"}}, settings_));
  store_->Store("P2", "LR", Rows({{"B", "9", "9", "9"}}, settings_));
  ASSERT_EQ(FillEditorFromPreset(*store_, "LR", *editor_, settings_, prompter_),
            ApplyOutcome::Filled);
  EXPECT_EQ(Row(0).FilterText(), "L");
  EXPECT_EQ(Row(0).Count, "4");
  EXPECT_TRUE(Row(0).BoxesEnabled);
  EXPECT_EQ(Row(1).FilterText(), "R");
  EXPECT_EQ(Row(1).Binning, "2");
  EXPECT_EQ(Row(2).FilterIndex, -1);
  EXPECT_FALSE(Row(2).BoxesEnabled);
  EXPECT_EQ(Row(2).Exposure, "90.5");
  EXPECT_TRUE(prompter_.said.empty());

  EXPECT_EQ(FillEditorFromPreset(*store_, "none", *editor_, settings_, prompter_),
            ApplyOutcome::NoMatch);
  EXPECT_EQ(Row(0).FilterText(), "L");
}

TEST_F(PresetEditorTest, AStoredFilterMissingFromTheListIsToldAndNothingChanges) {
  store_->Store("P1", "Narrow", Rows({{"L", "4", "300", "1"}, {"Ha", "2", "600", "1"}}, settings_));
  EXPECT_EQ(FillEditorFromPreset(*store_, "Narrow", *editor_, settings_, prompter_),
            ApplyOutcome::Refused);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, MissingFilterMessage("Narrow", "Ha"));
  EXPECT_EQ(Row(0).FilterIndex, -1);
}

TEST_F(PresetEditorTest, SaveAsNewPresetTakesOnlyRowsWithAFilter) {
  editor_->SelectFilter(0, 2);  // G
  editor_->EditCount(0, "5");
  editor_->SelectFilter(1, 0);  // L
  editor_->EditExposure(1, "30");
  editor_->EditCount(2, "8");  // typed, but no filter: not in use
  const PresetRows rows = RowsFromEditor(editor_->State(), settings_);
  EXPECT_EQ(rows[0], (PresetRow{"G", "5", "90.5", "2"}));
  EXPECT_EQ(rows[1], (PresetRow{"L", "3", "30", "2"}));
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(rows[r], DefaultRow(settings_)) << r;
}

}  // namespace
}  // namespace korvo::presets
