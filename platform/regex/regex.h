#pragma once
// Regular expressions with the shape of the scripting regular-expression object: a pattern,
// Global and IgnoreCase switches, Test, Execute and Replace. PCRE2 (JIT when available) with
// UTF-8 subjects; invalid UTF-8 in a subject is matched byte-safely, never undefined.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::regex {

/// What a match that runs into the bounds on its work or memory reports.
inline constexpr const char* kTooComplexMessage =
    "The pattern is too complex to search with; simplify it";

/// A malformed pattern (what() is PCRE2's message followed by " at offset N"), or a failed match:
/// kTooComplexMessage for one that ran into the bounds, else PCRE2's message.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Match {
  std::string Value;           ///< the matched text
  std::size_t FirstIndex = 0;  ///< byte offset of the match in the subject
  std::vector<std::string>
      SubMatches;  ///< capture groups 1..n (empty text when a group did not take part)
};

class RegExp {
 public:
  RegExp();
  explicit RegExp(std::string_view pattern, bool global = false, bool ignoreCase = false);
  ~RegExp();
  RegExp(RegExp&&) noexcept;
  RegExp& operator=(RegExp&&) noexcept;
  RegExp(const RegExp&) = delete;
  RegExp& operator=(const RegExp&) = delete;

  const std::string& Pattern() const noexcept { return pattern_; }
  void SetPattern(std::string_view pattern);
  bool Global() const noexcept { return global_; }
  void SetGlobal(bool on) noexcept { global_ = on; }
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool on);

  /// Compiles now; throws RegexError for a malformed pattern. Test/Execute/Replace compile on
  /// first use anyway, so calling this is only needed to report errors early.
  void Compile() const;

  /// True when the pattern matches anywhere in the subject.
  bool Test(std::string_view subject) const;
  /// The first match, or every non-overlapping match when Global (an empty match advances by one
  /// character).
  std::vector<Match> Execute(std::string_view subject) const;
  /// Replaces the first match, or every match when Global. In `replacement`, $1..$99 insert a
  /// capture group, $& the whole match, $$ a dollar sign; other text is taken literally.
  std::string Replace(std::string_view subject, std::string_view replacement) const;

 private:
  struct Compiled;
  std::string pattern_;
  bool global_ = false;
  bool ignoreCase_ = false;
  mutable std::unique_ptr<Compiled> compiled_;
};

}  // namespace korvo::regex
