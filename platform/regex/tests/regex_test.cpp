#include "platform/regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::regex {
namespace {

TEST(RegExpTest, FindsAMatchAnywhere) {
  struct Case {
    const char* pattern;
    bool ignoreCase;
    const char* subject;
    bool expected;
  } const cases[] = {
      {"M\\s*31", false, "Galaxy M 31 in Andromeda", true},
      {"^NGC", false, "ngc 224", false},
      {"^NGC", true, "ngc 224", true},
      {"\\u00e9", false, "caf\xC3\xA9", true},
      {"caf.$", false, "caf\xC3\xA9", true},
      {"end$", false, "the end\n", false},  // '$' is the very end only
      {"", false, "", true},
      {"\xC3\xA9", true, "CAF\xC3\x89", true},  // caseless beyond ASCII
      // "[]" matches nothing and "[^]" any character, the line feed included
      {"[]", false, "abc", false},
      {"x[]|c", false, "abc", true},
      {"[]a]", false, "a]", false},
      {"^[^]{3}$", false, "a\nb", true},
      {"b[^]", false, "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegExp(c.pattern, false, c.ignoreCase).Test(c.subject), c.expected) << c.pattern;
  }
}

TEST(RegExpExecute, FirstOrAllMatchesWithOffsetsAndGroups) {
  RegExp re("[0-9\\.]+");
  auto first = re.Execute("RA 12.5 Dec -30.25");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Value, "12.5");
  EXPECT_EQ(first[0].FirstIndex, 3u);
  EXPECT_TRUE(first[0].SubMatches.empty());

  re.SetGlobal(true);
  auto all = re.Execute("RA 12.5 Dec -30.25");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Value, "30.25");
  EXPECT_EQ(all[1].FirstIndex, 13u);

  RegExp groups("(\\d+)h(?:(\\d+)m)?", true);
  auto g = groups.Execute("5h 6h30m");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].SubMatches, (std::vector<std::string>{"5", ""}));
  EXPECT_EQ(g[1].SubMatches, (std::vector<std::string>{"6", "30"}));
  EXPECT_TRUE(RegExp("x", true).Execute("abc").empty());
}

TEST(RegExpExecute, EmptyMatchesAdvanceOneCharacter) {
  RegExp re("a*", true);
  std::vector<std::pair<std::string, std::size_t>> got;
  for (const auto& m : re.Execute("b\xC3\xA9"
                                  "aa"))
    got.emplace_back(m.Value, m.FirstIndex);
  // Empty at 0, empty before the two-byte character (never inside it), "aa", empty at the end.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"", 0}, {"", 1}, {"aa", 3}, {"", 5}};
  EXPECT_EQ(got, expected);
}

TEST(RegExpExecute, InvalidUtf8SubjectIsMatchedSafely) {
  RegExp re("[0-9]+", true);
  auto m = re.Execute(
      "\xFF"
      "12\xE9"
      "34\xC3");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].Value, "12");
  EXPECT_EQ(m[1].Value, "34");
  EXPECT_EQ(RegExp(".", true).Execute("\xFF\xFE").size(), 0u);
  EXPECT_EQ(RegExp("", true).Execute("\xFF\xFE").size(), 3u);
}

TEST(RegExpReplace, ReplacementReferencesAndGlobal) {
  struct Case {
    const char* pattern;
    bool global;
    const char* subject;
    const char* replacement;
    const char* expected;
  } const cases[] = {
      {"o", false, "foo boo", "0", "f0o boo"},
      {"o", true, "foo boo", "0", "f00 b00"},
      {"(\\w+) (\\w+)", false, "Orion Nebula", "$2, $1", "Nebula, Orion"},
      {"\\d+", true, "M31 M42", "[$&]", "M[31] M[42]"},
      {"\\d", false, "a1", "$$5", "a$5"},
      {"(a)", false, "a", "$0$2$", "$0$2$"},  // no such groups: taken literally
      {"(a)", false, "a", "$10", "a0"},       // only one group: "$1" then "0"
      {"(a)(b)?", false, "a", "<$2>", "<>"},  // unset group is empty
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", false, "abcdefghijk", "$11$10", "kj"},
      {"x*", true, "ab", "-", "-a-b-"},
      {"\\s+$", false, "name   ", "", "name"},
      {"(.*)\\s$", false, "M 31\t", "$1", "M 31"},
      {"(.*)\\s$", false, "a \nb ", "$1", "a \nb"},  // '.' stops at line ends
      {"\\>\\s*\\</Correction>", false, "<Correction>\r\n  </Correction>", "/>", "<Correction/>"},
      {"^\\s*", false, "  \tReason", "", "Reason"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegExp(c.pattern, c.global).Replace(c.subject, c.replacement), c.expected)
        << c.pattern << " -> " << c.replacement;
  }
}

TEST(RegExpReplace, NameCleaningCharacterClass) {
  RegExp re("[\\<\\(\\[\\]\\)\\>]", true);
  EXPECT_EQ(re.Replace("NGC 224 (M31) <Andromeda> [galaxy]", ""), "NGC 224 M31 Andromeda galaxy");
  EXPECT_EQ(re.Replace("plain", "_"), "plain");
}

TEST(RegExpSwitches, ChangingPatternOrCaseRecompiles) {
  RegExp re("abc");
  EXPECT_FALSE(re.Test("ABC"));
  re.SetIgnoreCase(true);
  EXPECT_TRUE(re.Test("ABC"));
  re.SetPattern("xyz");
  EXPECT_EQ(re.Pattern(), "xyz");
  EXPECT_FALSE(re.Test("ABC"));
  EXPECT_TRUE(re.Test("XYZ"));
  re.SetIgnoreCase(false);
  EXPECT_FALSE(re.Test("XYZ"));

  RegExp moved = std::move(re);
  EXPECT_TRUE(moved.Test("xyz"));
  RegExp empty;
  EXPECT_TRUE(empty.Test("anything"));
}

TEST(RegExpErrors, MalformedPatternReportsMessageAndOffset) {
  RegExp re("ab(c");
  try {
    re.Compile();
    FAIL() << "no error";
  } catch (const RegexError& e) {
    EXPECT_STREQ(e.what(), "missing closing parenthesis at offset 4");
  }
  EXPECT_THROW(re.Test("abc"), RegexError);
  EXPECT_THROW(RegExp("[z-a]").Execute("x"), RegexError);
  re.SetPattern("ab(c)");
  EXPECT_TRUE(re.Test("abc"));
}

TEST(RegExpLimits, LongSubjectsAndCatastrophicPatterns) {
  const std::string big(1 << 20, 'a');
  EXPECT_EQ(RegExp("(a|b)*c").Test(big), false);
  auto m = RegExp("(?:a|b)+").Execute(big + "c");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Value.size(), big.size());
  EXPECT_EQ(RegExp("a", true).Replace(big, "bb").size(), 2 * big.size());

  // Exponential backtracking hits the match limit, and a backtracking depth beyond the JIT
  // stack the depth limit; both report it instead of hanging or eating memory.
  struct Case {
    const char* pattern;
    std::string subject;
  } const cases[] = {
      {"(a+)+$", std::string(64, 'a') + "!"},
      {"(a|aa)+$", std::string(64, 'a') + "!"},
      {"(a|b)*cd", big + "d"},
  };
  for (const auto& c : cases) {
    try {
      RegExp(c.pattern).Test(c.subject);
      ADD_FAILURE() << c.pattern << ": no error";
    } catch (const RegexError& e) {
      EXPECT_STREQ(e.what(), kTooComplexMessage) << c.pattern;
    }
  }
}

}  // namespace
}  // namespace korvo::regex
