#pragma once
// The pattern search over a catalog's names. The names are kept as one text, each 20-character
// name field (trailing blanks included) decoded to UTF-8 and ended by a line feed, so that most
// patterns run as a single scan of the whole text instead of one regex call per record.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvo::gallet {

/// Lines of text joined by line feeds, with the offset of each line.
class LineText {
 public:
  /// Room for `lines` lines of up to `length` bytes each, line feed included.
  void Reserve(std::size_t lines, std::size_t length);
  void Add(std::string_view line);
  const std::string& Text() const noexcept { return text_; }
  /// The byte offset where line `i` starts; Start(count) is the text's length.
  std::size_t Start(std::size_t i) const noexcept {
    return stride_ != 0 ? i * stride_ : (starts_.empty() ? 0 : starts_[i]);
  }
  /// The line holding byte `offset` (< the text's length), at or after line `from`.
  std::size_t LineAt(std::size_t offset, std::size_t from) const noexcept;

 private:
  std::string text_;
  std::size_t count_ = 0;
  std::size_t stride_ = 0;           ///< the length of every line so far, or 0 once they differ
  std::vector<std::size_t> starts_;  ///< line starts; filled once the lengths differ
};

/// The name fields of a catalog in file order, one line each, twice: as stored (20 characters
/// with their trailing blanks) and without the trailing blanks (a shorter text to scan for
/// patterns whose matches cannot reach the blanks).
class NameLines {
 public:
  /// Room for `count` ASCII name fields (others need more, which is fine).
  void Reserve(std::size_t count);
  /// Appends one name field as stored (Windows-1252 bytes).
  void Append(std::string_view cp1252Field);

  std::size_t Count() const noexcept { return count_; }
  /// Name field `i` in UTF-8, trailing blanks included.
  std::string_view Line(std::size_t i) const noexcept;
  const LineText& Padded() const noexcept { return padded_; }
  const LineText& Trimmed() const noexcept { return trimmed_; }
  /// True when some name holds a line feed byte: the texts' lines are then not the records.
  bool HasLineFeedInName() const noexcept { return lineFeedInName_; }
  /// True when every name is ASCII and the names without trailing blanks ascend in upper case
  /// (as the lookup needs): the names sharing a prefix are then neighbours.
  bool SortedAscii() const noexcept { return sortedAscii_; }
  /// Name `i` without its trailing blanks.
  std::string_view TrimmedLine(std::size_t i) const noexcept;
  /// The lines [first, last) whose name starts with `upperPrefix` (ASCII upper case), found by
  /// binary search. Only meaningful while SortedAscii().
  std::pair<std::size_t, std::size_t> PrefixRange(std::string_view upperPrefix) const noexcept;

 private:
  LineText padded_;
  LineText trimmed_;
  std::size_t count_ = 0;
  bool lineFeedInName_ = false;
  bool sortedAscii_ = true;
};

enum class SearchMode {
  kAuto,       ///< one scan of the whole text when the pattern allows it, else per record
  kPerRecord,  ///< one match per name field (the reference behaviour)
};

/// How FindMatchingLines runs a pattern in SearchMode::kAuto.
enum class SearchPath {
  kPrefix,       ///< per record, over the names that start with the pattern's anchored literal
  kScan,         ///< one scan of the joined names as stored
  kTrimmedScan,  ///< one scan of the joined names without their trailing blanks
  kPerRecord,    ///< one match per name field
};

/// The path kAuto takes for `pattern` over `lines`.
SearchPath ChooseSearchPath(const NameLines& lines, std::string_view pattern);

/// The indices of the lines whose name field matches `pattern` case-insensitively, ascending.
/// Both modes give the same result. Throws korvo::AutomationError (kObjectError, source
/// "Gallet") with PCRE2's message for a malformed pattern, and with regex::kTooComplexMessage
/// for a match that runs into the bounds on its work (a catastrophically backtracking pattern).
std::vector<std::size_t> FindMatchingLines(const NameLines& lines, std::string_view pattern,
                                           SearchMode mode = SearchMode::kAuto);

/// True when no match of `pattern` can take in a line feed or depend on what lies beyond the
/// line it starts in (no lookaround, atomic or possessive parts, subject anchors, verbs, or
/// classes and escapes that include a line feed). Such a pattern finds, in the joined text
/// scanned in multiline mode, exactly the lines that match on their own. Conservative: false
/// for anything it does not recognise.
bool IsLineConfined(std::string_view pattern);

/// The upper-case literal text that every match of `pattern` starts a name with, or empty: for
/// "^NGC 1" it is "NGC 1". Trailing blanks are left off (a name's padding is not part of its
/// sort key). Conservative: empty for alternation and anything not recognised.
std::string AnchoredPrefix(std::string_view pattern);

/// True when a group that may repeat ("*", "+", "{2,}", "{1,3}" ...) holds a quantifier or an
/// alternation, as in "(a+)+", "(.*)*x" or "(a|a)+": a match may then try exponentially many
/// ways through a name before it fails. Conservative: true for lookaround, options, verbs and
/// anything else it does not follow.
bool HasNestedQuantifier(std::string_view pattern);

/// For a line-confined pattern: true when every match ends with a character that cannot be a
/// blank (no '$', no alternation or group, and a last item such as "1", "[0-9]+" or "\\d" that
/// matches at least once). Its matches then never reach a name's trailing blanks, and the names
/// without those blanks give the same lines. Conservative like IsLineConfined.
bool EndsOnNonBlank(std::string_view pattern);

}  // namespace korvo::gallet
