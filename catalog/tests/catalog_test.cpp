// The catalog over small files written here: lookup, search, record count, encodings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>

#include "catalog/catalog_file.h"
#include "catalog/tests/fixture.h"
#include "platform/automation/automation_error.h"
#include "platform/regex/regex.h"

namespace korvo::gallet {
namespace {

using ::testing::ElementsAre;
using testing::Entry;
using ::testing::IsEmpty;

class GalletCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = testing::MessierAndFriends();
    catalog_ = testing::Open(dir_.Write("Gallet.dat", testing::Records(entries_)));
    ASSERT_TRUE(catalog_);
  }
  testing::TempDir dir_;
  std::vector<Entry> entries_;
  std::unique_ptr<Catalog> catalog_;
};

TEST_F(GalletCatalogTest, CurrentRecordIsEmptyBeforeASuccessfulSelect) {
  EXPECT_EQ(catalog_->RecordCount(), static_cast<long>(entries_.size()));
  // A failed lookup reads records too, but none of them becomes visible yet.
  for (const bool lookedUp : {false, true}) {
    if (lookedUp) {
      EXPECT_FALSE(catalog_->SelectObject("M 42A"));
    }
    EXPECT_EQ(catalog_->Name(), "");
    EXPECT_EQ(catalog_->RightAscension(), 0.0f);
    EXPECT_EQ(catalog_->Declination(), 0.0f);
  }
}

TEST_F(GalletCatalogTest, SelectObjectMatchesWholeNameIgnoringCase) {
  struct Case {
    const char* text;
    const char* found;  // null: not found
  } cases[] = {
      {"M 31", "M 31"},   {"m 31", "M 31"},   {"M31", nullptr},       {"M 3", "M 3"},
      {"M 311", nullptr}, {" M 31", nullptr}, {"ngc 61a", "NGC 61A"}, {"NGC 61", nullptr},
      {"", nullptr},      {"M  31", nullptr}, {"M 1", "M 1"},         {"UGC 454", "UGC 454"},
      {"ZZZ 1", nullptr}, {"A", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(catalog_->SelectObject(c.text), c.found != nullptr);
    if (c.found != nullptr) {
      EXPECT_EQ(catalog_->Name(), c.found);
    }
  }
}

TEST_F(GalletCatalogTest, EveryRecordIsFoundWithItsOwnPosition) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(catalog_->SelectObject(e.name));
    EXPECT_EQ(catalog_->Name(), e.name);
    EXPECT_EQ(catalog_->RightAscension(), e.ra);
    EXPECT_EQ(catalog_->Declination(), e.dec);
  }
}

TEST(GalletFileTest, FailedSelectLeavesTheLastRecordReadCurrent) {
  // Three records: a lookup probes record 2 first, then record 1 or record 3.
  const std::vector<Entry> entries = {{"A 1", 1, -1}, {"B 1", 2, -2}, {"C 1", 3, -3}};
  testing::TempDir dir;
  auto catalog = testing::Open(dir.Write("abc.dat", testing::Records(entries)));
  ASSERT_TRUE(catalog->SelectObject("b 1"));
  struct Case {
    const char* text;
    const char* lastRead;
    float ra;
    float dec;
  } cases[] = {
      {"B 2", "C 1", 3, -3},
      {"A 0", "A 1", 1, -1},
      {"B", "A 1", 1, -1},
      {"B 1 ", "C 1", 3, -3},                      // the name is not trimmed
      {"B 1 and far more than 20", "C 1", 3, -3},  // longer than any stored name
      {"B Å", "C 1", 3, -3},                    // 'ł' is not in the code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(catalog->SelectObject("B 1"));
    EXPECT_FALSE(catalog->SelectObject(c.text));
    EXPECT_EQ(catalog->Name(), c.lastRead);
    EXPECT_EQ(catalog->RightAscension(), c.ra);
    EXPECT_EQ(catalog->Declination(), c.dec);
  }
}

TEST_F(GalletCatalogTest, SearchWithCaretListsPrefixMatchesInFileOrder) {
  EXPECT_THAT(catalog_->Search("^M 1"),
              ElementsAre("M 1", "M 10", "M 100", "M 101", "M 102", "M 103", "M 104", "M 105",
                          "M 106", "M 107", "M 108", "M 109", "M 11", "M 110", "M 12", "M 13",
                          "M 14", "M 15", "M 16", "M 17", "M 18", "M 19"));
  // Without the caret "M 1" also matches inside a name.
  EXPECT_THAT(catalog_->Search("M 1"), ::testing::Contains("M 1"));
  EXPECT_THAT(catalog_->Search("^NGC 700"), ElementsAre("NGC 700", "NGC 7000"));
}

TEST_F(GalletCatalogTest, SearchIgnoresCaseAndNeedsTheBlank) {
  EXPECT_THAT(catalog_->Search("^m 31"), ElementsAre("M 31"));
  EXPECT_THAT(catalog_->Search("M31"), IsEmpty());
  EXPECT_THAT(catalog_->Search("^ngc 61a$"), IsEmpty());  // the stored field ends in blanks
}

TEST_F(GalletCatalogTest, SearchSeesTheTwentyCharacterFieldAndReturnsTrimmedNames) {
  const auto all = catalog_->Search("^.{20}$");
  ASSERT_EQ(all.size(), entries_.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], entries_[i].name);
  EXPECT_THAT(catalog_->Search("^NGC 1 +$"), ElementsAre("NGC 1"));
  EXPECT_THAT(catalog_->Search("^M 110 {15}$"), ElementsAre("M 110"));
  EXPECT_EQ(catalog_->Search("").size(), entries_.size());
}

TEST_F(GalletCatalogTest, SearchLeavesTheCurrentRecordAlone) {
  ASSERT_TRUE(catalog_->SelectObject("M 31"));
  catalog_->Search("^NGC");
  EXPECT_EQ(catalog_->Name(), "M 31");
  EXPECT_EQ(catalog_->RightAscension(), 3.1f);
}

TEST_F(GalletCatalogTest, MalformedPatternRaisesTheRegexEnginesMessage) {
  for (const char* pattern : {"M (", "[NGC", "M 3{2,1}", "*M", "(?<n"}) {
    SCOPED_TRACE(pattern);
    std::string engineMessage;
    try {
      korvo::regex::RegExp(pattern, false, true).Compile();
    } catch (const korvo::regex::RegexError& e) {
      engineMessage = e.what();
    }
    ASSERT_FALSE(engineMessage.empty());
    try {
      catalog_->Search(pattern);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Code(), kObjectError);
      EXPECT_EQ(e.Source(), "Gallet");
      EXPECT_EQ(e.Description(), engineMessage);
    }
  }
}

TEST_F(GalletCatalogTest, EmptyClassesAreValid) {
  EXPECT_THAT(catalog_->Search("[]"), IsEmpty());
  EXPECT_EQ(catalog_->Search("[^]").size(), entries_.size());
  EXPECT_THAT(catalog_->Search("^M 10[]|^M 10 [^]{15}$"), ElementsAre("M 10"));
  EXPECT_THAT(catalog_->Search("^[]a]"), IsEmpty());  // an empty class, then "a]"
}

TEST(GalletFileTest, RecordWithoutAFinitePositionIsUnreadable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Entry> entries = {
      {"A 1", 1, -1}, {"B 1", nan, 2}, {"C 1", 3, inf}, {"D 1", -inf, nan}, {"E 1", 5, -5}};
  testing::TempDir dir;
  auto catalog = testing::Open(dir.Write("nan.dat", testing::Records(entries)));
  for (const char* name : {"B 1", "c 1", "D 1"}) {
    SCOPED_TRACE(name);
    const std::string stored = {static_cast<char>(std::toupper(name[0])), ' ', '1'};
    ASSERT_TRUE(catalog->SelectObject("A 1"));
    try {
      catalog->SelectObject(name);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Code(), kObjectError);
      EXPECT_EQ(e.Source(), "Gallet");
      EXPECT_THAT(e.Description(), ::testing::HasSubstr("unreadable"));
      EXPECT_THAT(e.Description(), ::testing::HasSubstr(stored));
    }
    // No current record, rather than one whose position is not a number.
    EXPECT_EQ(catalog->Name(), "");
    EXPECT_EQ(catalog->RightAscension(), 0.0f);
    EXPECT_EQ(catalog->Declination(), 0.0f);
  }
  // The other records, and every name, stay available.
  ASSERT_TRUE(catalog->SelectObject("E 1"));
  EXPECT_EQ(catalog->RightAscension(), 5.0f);
  EXPECT_EQ(catalog->Search("^[A-E] 1").size(), entries.size());
}

TEST(GalletFileTest, MissingOrEmptyFileGivesNoRecords) {
  testing::TempDir dir;
  for (const auto& file : {dir.Path() / "absent.dat", dir.Write("empty.dat", ""), dir.Path()}) {
    SCOPED_TRACE(file.string());
    auto catalog = testing::Open(file);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->RecordCount(), 0);
    EXPECT_THAT(catalog->Search(""), IsEmpty());
    EXPECT_FALSE(catalog->SelectObject("M 31"));
    EXPECT_EQ(catalog->Name(), "");
  }
}

TEST(GalletFileTest, RecordCountIsTheLengthOverFortyEightRounded) {
  struct Case {
    std::size_t length;
    long records;
  } cases[] = {{0, 0},
               {23, 0},
               {24, 1},
               {47, 1},
               {48, 1},
               {71, 1},
               {72, 2},
               {161, 3},
               {164, 3},
               {167, 3},
               {168, 4},
               {174, 4},
               {191, 4},
               {192, 4},
               {48 * 1000 + 10, 1000},
               {48 * 1000 + 40, 1001}};
  testing::TempDir dir;
  std::vector<Entry> entries;
  for (int n = 1; n <= 1001; ++n) entries.push_back({"R " + std::to_string(n), 1.0f, 2.0f});
  const std::string bytes = testing::Records(testing::Sorted(entries));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(static_cast<long>(RecordCountForLength(c.length)), c.records);
    auto catalog = testing::Open(dir.Write("cut.dat", bytes.substr(0, c.length)));
    EXPECT_EQ(catalog->RecordCount(), c.records);
    EXPECT_EQ(catalog->Search("^").size(), static_cast<std::size_t>(c.records));
  }
}

TEST(GalletFileTest, PartialLastRecordReadsAsFarAsTheFileGoes) {
  const std::vector<Entry> entries = {
      {"A 1", 1.25f, -1.5f}, {"A 2", 2.25f, -2.5f}, {"A 3", 3.25f, -3.5f}, {"Z 9", 9.75f, 45.125f}};
  const std::string bytes = testing::Records(entries);
  testing::TempDir dir;
  // The last record keeps its name, its right ascension and two bytes of its declination.
  auto catalog = testing::Open(dir.Write("partial.dat", bytes.substr(0, 48 * 3 + 26)));
  ASSERT_EQ(catalog->RecordCount(), 4);
  ASSERT_TRUE(catalog->SelectObject("z 9"));
  EXPECT_EQ(catalog->Name(), "Z 9");
  EXPECT_EQ(catalog->RightAscension(), 9.75f);
  const auto decBits = std::bit_cast<std::uint32_t>(45.125f) & 0xFFFFu;
  EXPECT_EQ(catalog->Declination(), std::bit_cast<float>(decBits));
  EXPECT_THAT(catalog->Search("^Z"), ElementsAre("Z 9"));
}

TEST(GalletFileTest, NamesAreWindows1252InTheFileAndUtf8Outside) {
  // "Café 1" and "Œil 2" in Windows-1252 among ASCII names, so that lines differ in length; Œ
  // (0x8C) sorts after Z.
  const std::vector<Entry> entries = {
      {"Abell 1", 1, 1}, {"Caf\xE9 1", 2, 2}, {"M 1", 3, 3}, {"Zeta 5", 5, 5}, {"\x8Cil 2", 4, 4}};
  testing::TempDir dir;
  auto catalog = testing::Open(dir.Write("latin.dat", testing::Records(entries)));
  ASSERT_TRUE(catalog->SelectObject("CAFÉ 1"));
  EXPECT_EQ(catalog->Name(), "Café 1");
  ASSERT_TRUE(catalog->SelectObject("œil 2"));
  EXPECT_EQ(catalog->Name(), "Œil 2");
  EXPECT_EQ(catalog->RightAscension(), 4.0f);
  EXPECT_FALSE(catalog->SelectObject("Caf\xC5\x82 1"));  // 'ł' is not in the code page
  EXPECT_FALSE(catalog->SelectObject("Caf? 1"));
  EXPECT_THAT(catalog->Search("^café"), ElementsAre("Café 1"));
  EXPECT_THAT(catalog->Search("^[a-zé]+ \\d"), ElementsAre("Abell 1", "Café 1", "M 1", "Zeta 5"));
  EXPECT_THAT(catalog->Search(" [25]"), ElementsAre("Zeta 5", "Œil 2"));
}

}  // namespace
}  // namespace korvo::gallet
