// The one-scan search must find exactly what matching each 20-character name field on its own
// finds. The reference is the program's regular-expression object applied record by record.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "catalog/name_search.h"
#include "platform/automation/automation_error.h"
#include "platform/regex/regex.h"

namespace korvo::gallet {
namespace {

// Names chosen so that a scan of the joined text could go wrong: trailing blanks next to the
// next line's start, full 20-character fields without blanks, digits at both ends of a line.
const char* const kNames[] = {
    "IC 1",      "IC 10",     "M 1",
    "M 10",      "M 100",     "M 31",
    "NGC 1",     "NGC 10",    "NGC 1234567890123456",
    "NGC 224",   "NGC 61A",   "NGC 7000",
    "PGC 12000", "PGC 12345", "PGC 123456",
    "UGC 12",    "UGC 454",   "XYZZY1234567890ABCDE",
};

// The names in file order, or reversed (a file out of order must give the same results).
NameLines Lines(bool reversed = false) {
  std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  if (reversed) std::reverse(names.begin(), names.end());
  NameLines lines;
  for (std::string field : names) {
    field.resize(20, ' ');
    lines.Append(field);
  }
  return lines;
}

std::vector<std::size_t> Reference(const NameLines& lines, const std::string& pattern) {
  const korvo::regex::RegExp re(pattern, false, true);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (re.Test(lines.Line(i))) found.push_back(i);
  }
  return found;
}

TEST(GalletSearchTest, BothModesAgreeWithMatchingEachRecordAlone) {
  const std::string patterns[] = {
      // ordinary searches
      "",
      "^",
      "$",
      "^M 1",
      "M 1",
      "m 31",
      "^NGC 1",
      "PGC 12[0-9]{3}$",
      "PGC 12[0-9]{3} *$",
      "^(?:NGC|IC) 1\\b",
      "1\\b",
      "\\b1",
      "\\d{4}",
      "^.{20}$",
      "^[a-z]+ \\d+[a-z]? *$",
      "0|A",
      "E$",
      "^X",
      "(1)\\1",
      ".*",
      "x*",
      "6 *$",
      "^ *$",
      "\\w+ \\d+",
      "[ 0-9]{10}",
      // anchored literal beginnings (looked up by prefix in a sorted file) and near misses
      "^m 10",
      "^M 10+",
      "^M 10*",
      "^M 10?",
      "^M 1{2}",
      "^NGC 1 ",
      "^NGC  ",
      "^ngc 1|^IC",
      "^PGC 12\\d",
      "^XYZZY1234567890ABCDE",
      "^XYZZY1234567890ABCDEF",
      "^UGC\\ 4",
      "^Z",
      "^ ",
      "^NGC 61a",
      "^I(?-i)C",
      "^i(?-i)c",
      // patterns that end on a non-blank (scanned without the trailing blanks) and near misses
      "1 ",
      "M 1\\b",
      "\\b1\\b",
      "[0-9]+",
      "0+",
      "[ 0]",
      "A\\S",
      "^NGC 1234567890123456",
      "6 ?",
      "6 {0}",
      "E{1,2}",
      "\\d\\b",
      "[.1]",
      "1.",
      "\\.",
      "M 1?",
      "^IC 1\\B",
      // patterns that could reach into the next line if the text were scanned naively
      "\\s+$",
      " \\s*N",
      "\\s{2}M",
      "0\\s+N",
      "(?>\\s*)$",
      " *+$",
      "\\W{3}",
      "[^A]{21}",
      "[\\s]I",
      "\\D{12}",
      "6\\n",
      "\\x0aN",
      "\\u000aN",
      "(?s)6.N",
      " (?=\\s*P)",
      "(?<=\\s)M",
      "(?<! )M",
      "(?!.)",
      "\\z",
      "\\Z",
      "\\A ",
      "^\\s*$",
      "[[:space:]]+U",
      "\\v",
      "\\H{25}",
      "\\R",
      "(?m)^N",
      "6 +(?!\\S)",
      "\\KM",
      "(*COMMIT)M",
      // empty classes: "[]" matches nothing, "[^]" any character, the line feed included
      "[]",
      "[^]",
      "[^]{21}",
      "6[^]N",
      "[]|(?s)6.N|]",
      "[]a]|6 *$",
      // nested quantifiers, matched record by record
      "(?:\\d ?)+$",
      "(?:[a-z]+ )*\\d",
      "(.)+\\1",
  };
  for (const bool reversed : {false, true}) {
    const NameLines lines = Lines(reversed);
    ASSERT_EQ(lines.SortedAscii(), !reversed);
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE(pattern + (reversed ? " (file out of order)" : ""));
      const auto expected = Reference(lines, pattern);
      EXPECT_EQ(FindMatchingLines(lines, pattern, SearchMode::kAuto), expected);
      EXPECT_EQ(FindMatchingLines(lines, pattern, SearchMode::kPerRecord), expected);
    }
  }
}

TEST(GalletSearchTest, OnlyPatternsThatStayOnOneLineAreScanned) {
  for (const char* pattern :
       {"^NGC 1", "M 3", "PGC 12[0-9]{3}$", "(?:NGC|IC) 7\\b", "a+?b*?c??", "[\\]a-z.]", "\\.\\(",
        "(a)\\1", "\\d\\w\\S\\h\\V\\t", "x{2,3}", "[]", "x[]|y"}) {
    EXPECT_TRUE(IsLineConfined(pattern)) << pattern;
  }
  for (const char* pattern :
       {"(?=x)",  "(?!x)",    "(?<=x)", "(?>x)",   "(?i)x",  "(?<n>x)",     "(*UTF)x", "a*+",
        "a++",    "a?+",      "a{2}+",  "\\s",     "\\W",    "\\D",         "\\H",     "\\v",
        "\\N",    "\\R",      "\\X",    "\\n",     "\\x0a",  "\\u000a",     "\\cJ",    "\\012",
        "\\0",    "\\12",     "\\A",    "\\z",     "\\Z",    "\\G",         "\\K",     "\\Qa\\E",
        "\\p{L}", "[^x]",     "[\\s]",  "[\\t-~]", "[\t-~]", "[[:space:]]", "a\nb",    "x\\",
        "[^]",    "[](?=x)]", "[]\\s]"}) {
    EXPECT_FALSE(IsLineConfined(pattern)) << pattern;
  }
}

TEST(GalletSearchTest, AnchoredLiteralBeginningIsFoundByPrefix) {
  struct Case {
    const char* pattern;
    const char* prefix;
  } cases[] = {
      {"^ngc 1", "NGC 1"}, {"^M 3\\b", "M 3"}, {"^M 10?", "M 1"}, {"^M 10+", "M 10"},
      {"^M 1{2}", "M"},    {"^M 1 ", "M 1"},   {"^M\\.1", "M.1"}, {"^PGC\\d", "PGC"},
      {"^NGC 1|IC", ""},   {"NGC 1", ""},      {"^[N]GC", ""},    {"^ ", ""},
      {"^(?:NGC)", ""},    {"^\\QNGC\\E", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AnchoredPrefix(c.pattern), c.prefix) << c.pattern;

  const NameLines lines = Lines();
  EXPECT_EQ(lines.PrefixRange("M 1"), std::make_pair(std::size_t{2}, std::size_t{5}));
  EXPECT_EQ(lines.PrefixRange("NGC 1"), std::make_pair(std::size_t{6}, std::size_t{9}));
  EXPECT_EQ(lines.PrefixRange("ZZ"), std::make_pair(std::size_t{18}, std::size_t{18}));
  EXPECT_EQ(lines.PrefixRange("A"), std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(GalletSearchTest, PatternsEndingOnANonBlankSkipTheTrailingBlanks) {
  for (const char* pattern : {"^NGC 1", "M 3", "PGC 12[0-9]{3}", "\\d+?", "1\\b", "[A-Z]{2,}",
                              "^M 1^", "x\\.", "e\\d{1}"}) {
    EXPECT_TRUE(EndsOnNonBlank(pattern)) << pattern;
  }
  for (const char* pattern :
       {"", "^", "M 3 ", "M 3$", "M 3*", "M 3?", "M 3{0,2}", "M.", "(M 3)", "M|N", "[ 3]", "[\\h3]",
        "3\\h", "3\\V", "(a)\\1", "M\\ ", "\\b", "M 3{,2}", "(?=M)M"}) {
    EXPECT_FALSE(EndsOnNonBlank(pattern)) << pattern;
  }
}

TEST(GalletSearchTest, PatternsThatCanBacktrackWithoutEndAreMatchedPerRecord) {
  // A scan of the joined text misses the per-record shortcuts (a required letter that no name
  // holds, the subject's length), so a nested quantifier is matched record by record.
  struct Case {
    const char* pattern;
    SearchPath sorted;    // in the file as given (sorted)
    SearchPath reversed;  // in a file out of order: no prefix look-up
  } cases[] = {
      {"^NGC 1", SearchPath::kPrefix, SearchPath::kTrimmedScan},
      {"M 3", SearchPath::kTrimmedScan, SearchPath::kTrimmedScan},
      {"6 *$", SearchPath::kScan, SearchPath::kScan},
      {"(?:NGC|IC) 1", SearchPath::kScan, SearchPath::kScan},
      {"(?:ab)+|x?", SearchPath::kScan, SearchPath::kScan},
      {"(?:a{2}b?){1}", SearchPath::kScan, SearchPath::kScan},
      {"(a\\+)*", SearchPath::kScan, SearchPath::kScan},
      {"[(.*)*]", SearchPath::kTrimmedScan, SearchPath::kTrimmedScan},
      {"\\s+$", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(.*)*x", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(?:.+)+x", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(.*a){12}", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"x(?:.?y)*", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"((?:a)b*)+", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(a+)+$", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(a|a)+$", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(\\d|1){2,}", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"(?:x{1,3}){0,5}", SearchPath::kPerRecord, SearchPath::kPerRecord},
      {"^NGC (.*)*x", SearchPath::kPrefix, SearchPath::kPerRecord},
  };
  const NameLines sorted = Lines();
  const NameLines reversed = Lines(true);
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSearchPath(sorted, c.pattern), c.sorted) << c.pattern;
    EXPECT_EQ(ChooseSearchPath(reversed, c.pattern), c.reversed) << c.pattern << " (out of order)";
  }
}

TEST(GalletSearchTest, MatchesThatRunIntoTheLimitsEndTheSearchWithAMessage) {
  // Each pattern needs more than 2^17 backtracking steps on every name below, on any path.
  NameLines lines;
  for (const char* name :
       {"AAAAAAAAAAAAAAAAAA!1", "AAAAAAAAAAAAAAAAAA!2", "IC 1", "aaaaaaaaaaaaaaaaaa!3"}) {
    std::string field = name;
    field.resize(20, ' ');
    lines.Append(field);
  }
  for (const char* pattern : {"(a+)+$", "(a|a)+$", "(a|aa)+$", "(?:a*)*![9x]", "(.*)*[xy]",
                              "(.|.)*[xy]", "(?:.?){20}[xy]", "^(a+)+!$", ".*.*.*.*.*.*.*[xy]"}) {
    for (const SearchMode mode : {SearchMode::kAuto, SearchMode::kPerRecord}) {
      SCOPED_TRACE(std::string(pattern) + (mode == SearchMode::kAuto ? "" : " (per record)"));
      try {
        FindMatchingLines(lines, pattern, mode);
        ADD_FAILURE() << "no error";
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.Code(), kObjectError);
        EXPECT_EQ(e.Source(), "Gallet");
        EXPECT_EQ(e.Description(), regex::kTooComplexMessage);
      }
    }
  }
  // The same patterns finish where the names give them little to try.
  EXPECT_EQ(FindMatchingLines(lines, "^(a+)+!3"), std::vector<std::size_t>{3});
  EXPECT_EQ(FindMatchingLines(lines, "(.*)*x"), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace korvo::gallet
