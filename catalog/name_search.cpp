#include "catalog/name_search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/catalog.h"
#include "platform/automation/automation_error.h"
#include "platform/regex/regex.h"
#include "platform/text/text.h"

namespace korvo::gallet {

// ---------------------------------------------------------------------------------------------
// LineText, NameLines

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Byte order of the ASCII upper-case forms: the order of the catalog's names.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

void LineText::Reserve(std::size_t lines, std::size_t length) {
  text_.reserve(lines * length);
  if (stride_ == 0) starts_.reserve(lines + 1);
}

void LineText::Add(std::string_view line) {
  text_ += line;
  text_ += '\n';
  const std::size_t length = line.size() + 1;
  if (count_ == 0) {
    stride_ = length;
  } else if (stride_ != 0 && length != stride_) {
    starts_.reserve(count_ + 2);
    for (std::size_t i = 0; i <= count_; ++i) starts_.push_back(i * stride_);
    stride_ = 0;
  }
  ++count_;
  if (stride_ == 0) starts_.push_back(text_.size());
}

std::size_t LineText::LineAt(std::size_t offset, std::size_t from) const noexcept {
  if (stride_ != 0) return offset / stride_;
  // The last start not after `offset`, galloping forward from `from`: matches come in order,
  // so most steps are short.
  std::size_t low = from;
  std::size_t step = 1;
  while (low + step < starts_.size() && starts_[low + step] <= offset) {
    low += step;
    step *= 2;
  }
  const std::size_t high = std::min(low + step, starts_.size());
  return static_cast<std::size_t>(
             std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(low),
                              starts_.begin() + static_cast<std::ptrdiff_t>(high), offset) -
             starts_.begin()) -
         1;
}

void NameLines::Reserve(std::size_t count) {
  constexpr std::size_t kFieldAndLineFeed = 21;
  padded_.Reserve(count, kFieldAndLineFeed);
  trimmed_.Reserve(count, kFieldAndLineFeed);
}

void NameLines::Append(std::string_view cp1252Field) {
  const bool ascii = std::all_of(cp1252Field.begin(), cp1252Field.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string decodedStorage;
  if (!ascii) decodedStorage = text::Cp1252ToUtf8(cp1252Field);
  const std::string_view decoded = ascii ? cp1252Field : std::string_view(decodedStorage);
  if (decoded.find('\n') != std::string_view::npos) lineFeedInName_ = true;
  padded_.Add(decoded);
  const std::size_t end = decoded.find_last_not_of(' ');
  const std::string_view trimmed = decoded.substr(0, end == std::string_view::npos ? 0 : end + 1);
  if (!ascii) sortedAscii_ = false;
  if (sortedAscii_ && count_ > 0 && CompareUpper(TrimmedLine(count_ - 1), trimmed) > 0) {
    sortedAscii_ = false;
  }
  trimmed_.Add(trimmed);
  ++count_;
}

std::string_view NameLines::TrimmedLine(std::size_t i) const noexcept {
  const std::size_t start = trimmed_.Start(i);
  return std::string_view(trimmed_.Text()).substr(start, trimmed_.Start(i + 1) - start - 1);
}

std::pair<std::size_t, std::size_t> NameLines::PrefixRange(
    std::string_view upperPrefix) const noexcept {
  // First the names not below the prefix, then among them those that start with it.
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (CompareUpper(TrimmedLine(middle), upperPrefix) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const std::size_t first = low;
  high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::string_view name = TrimmedLine(middle);
    if (name.size() >= upperPrefix.size() &&
        CompareUpper(name.substr(0, upperPrefix.size()), upperPrefix) == 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return {first, low};
}

std::string_view NameLines::Line(std::size_t i) const noexcept {
  const std::size_t start = padded_.Start(i);
  return std::string_view(padded_.Text()).substr(start, padded_.Start(i + 1) - start - 1);
}

// ---------------------------------------------------------------------------------------------
// IsLineConfined

namespace {

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Inside a class only the shorthands and escaped punctuation are accepted, so that every item
// and every range start is at least a blank: no range can then reach the line feed.
bool IsConfinedClassEscape(unsigned char e) {
  return e == 'd' || e == 'w' || e == 'S' || e == 'h' || e == 'V';
}

// Escapes that match one character other than a line feed, or assert without looking further
// than the neighbouring character: the class shorthands above, the word boundaries \b \B and the
// single control characters \t \r \f \e \a. (\D \W \s \H \v \N, \x.., \c.., \u...., octal and
// property escapes can match a line feed; \A \z \Z \G \K \R \X \Q and the rest are refused as
// well.)
bool IsConfinedEscape(unsigned char e) {
  if (IsConfinedClassEscape(e)) return true;
  switch (e) {
    case 'b':
    case 'B':
    case 't':
    case 'r':
    case 'f':
    case 'e':
    case 'a':
      return true;
    default:
      return false;
  }
}

// Checks the class that opens at p[i] == '['; on success `end` is just past its ']'.
bool IsConfinedClass(std::string_view p, std::size_t i, std::size_t& end) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == '^') return false;  // a negated class matches the line feed
  if (j < p.size() && p[j] == ']') {
    end = j + 1;  // "[]" matches nothing
    return true;
  }
  while (j < p.size()) {
    const auto c = static_cast<unsigned char>(p[j]);
    if (c == ']') {
      end = j + 1;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (j + 1 >= p.size()) return false;
      const auto e = static_cast<unsigned char>(p[j + 1]);
      if (e < 0x20) return false;
      if (e < 0x80 && IsAsciiAlnum(e) && !IsConfinedClassEscape(e)) return false;
      j += 2;
      continue;
    }
    if (c == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '=' || p[j + 1] == '.')) {
      return false;  // POSIX classes such as [:space:] can hold the line feed
    }
    ++j;
  }
  return false;
}

}  // namespace

bool IsLineConfined(std::string_view p) {
  bool afterQuantifier = false;  // a '+' right after a quantifier makes it possessive
  std::size_t i = 0;
  while (i < p.size()) {
    const auto c = static_cast<unsigned char>(p[i]);
    bool quantifier = false;
    if (c == '\n') return false;
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      const auto e = static_cast<unsigned char>(p[i + 1]);
      if (e == '\n') return false;
      if (e >= '1' && e <= '9') {
        // A single digit is always a back reference; more digits may be an octal character.
        if (i + 2 < p.size() && p[i + 2] >= '0' && p[i + 2] <= '9') return false;
      } else if (IsAsciiAlnum(e) && !IsConfinedEscape(e)) {
        return false;
      }
      i += 2;
    } else if (c == '[') {
      std::size_t end = 0;
      if (!IsConfinedClass(p, i, end)) return false;
      i = end;
    } else if (c == '(') {
      if (i + 1 < p.size() && (p[i + 1] == '?' || p[i + 1] == '*')) {
        if (p.substr(i, 3) != "(?:") return false;  // lookaround, atomic, options, verbs ...
        i += 3;
      } else {
        ++i;
      }
    } else {
      if (c == '+' && afterQuantifier) return false;
      quantifier = c == '*' || c == '+' || c == '?' || c == '}';
      ++i;
    }
    afterQuantifier = quantifier;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// HasNestedQuantifier

namespace {

// The decimal number at p[j], capped at 1000 (more repetitions than a name has characters);
// `j` is moved past its digits.
std::size_t ReadCount(std::string_view p, std::size_t& j) {
  std::size_t n = 0;
  for (; j < p.size() && p[j] >= '0' && p[j] <= '9'; ++j) {
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(p[j] - '0'), 1000);
  }
  return n;
}

// The quantifier at p[i], if any: `next` is set past it (a lazy '?' or possessive '+' included)
// and `repeats` to whether it allows more than one repetition. False when there is none ('{'
// not followed by a count is a literal).
bool ReadRepeat(std::string_view p, std::size_t i, std::size_t& next, bool& repeats) {
  if (i >= p.size()) return false;
  if (p[i] == '*' || p[i] == '+' || p[i] == '?') {
    repeats = p[i] != '?';
    next = i + 1;
  } else if (p[i] == '{') {
    std::size_t j = i + 1;
    std::size_t most = ReadCount(p, j);  // "{n}"
    if (j == i + 1) return false;
    if (j < p.size() && p[j] == ',') {
      const std::size_t digits = ++j;
      most = ReadCount(p, j);
      if (j == digits) most = SIZE_MAX;  // "{n,}"
    }
    if (j >= p.size() || p[j] != '}') return false;
    repeats = most > 1;
    next = j + 1;
  } else {
    return false;
  }
  if (next < p.size() && (p[next] == '?' || p[next] == '+')) ++next;
  return true;
}

}  // namespace

bool HasNestedQuantifier(std::string_view p) {
  // One entry per open group, the whole pattern first: whether it holds a quantifier or '|'.
  std::vector<bool> holds{false};
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    std::size_t next = 0;
    bool repeats = false;
    if (c == '\\') {
      if (i + 1 >= p.size() || p[i + 1] == 'Q') return true;  // quoting is not followed
      i += 2;
    } else if (c == '[') {
      // The class's end, "[]" and "[^]" being whole classes.
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '^') ++j;
      if (j < p.size() && p[j] == ']') {
        i = j + 1;
      } else {
        while (j < p.size() && p[j] != ']') {
          if (p[j] == '\\') {
            ++j;
          } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            const std::size_t close = p.find(":]", j + 2);
            if (close == std::string_view::npos) return true;
            j = close + 1;
          }
          ++j;
        }
        if (j >= p.size()) return true;
        i = j + 1;
      }
    } else if (c == '(') {
      if (i + 1 < p.size() && (p[i + 1] == '?' || p[i + 1] == '*')) {
        if (p.substr(i, 3) != "(?:") return true;  // options, lookaround, recursion, verbs ...
        i += 2;
      }
      holds.push_back(false);
      ++i;
    } else if (c == ')') {
      if (holds.size() < 2) return true;
      const bool inner = holds.back();
      holds.pop_back();
      ++i;
      if (ReadRepeat(p, i, next, repeats)) {
        if (inner && repeats) return true;
        holds.back() = true;
        i = next;
      } else if (inner) {
        holds.back() = true;
      }
    } else if (c == '|') {
      holds.back() = true;
      ++i;
    } else if (ReadRepeat(p, i, next, repeats)) {
      holds.back() = true;
      i = next;
    } else {
      ++i;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// EndsOnNonBlank

namespace {

enum class ItemKind {
  kZeroWidth,  ///< ^ \b \B
  kNonBlank,   ///< matches one character, never a blank
  kOther,      ///< may match a blank, or not recognised
};

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The item starting at p[i] (outside a class); `next` is set just past it.
ItemKind ReadItem(std::string_view p, std::size_t i, std::size_t& next) {
  const auto c = static_cast<unsigned char>(p[i]);
  next = i + 1;
  if (c == '^') return ItemKind::kZeroWidth;
  if (c == '\\') {
    const auto e = static_cast<unsigned char>(p[i + 1]);  // IsLineConfined saw a whole escape
    next = i + 1 + Utf8Length(e);
    if (e == 'b' || e == 'B') return ItemKind::kZeroWidth;
    if (e == 'd' || e == 'w' || e == 'S') return ItemKind::kNonBlank;
    if (e >= 0x80 || (e > ' ' && !IsAsciiAlnum(e))) return ItemKind::kNonBlank;  // a literal
    return ItemKind::kOther;  // back references, \h, \V, control characters
  }
  if (c == '[') {
    std::size_t end = 0;
    if (!IsConfinedClass(p, i, end)) return ItemKind::kOther;
    next = end;
    const std::string_view body = p.substr(i, end - i);
    const bool blank = body.find(' ') != std::string_view::npos ||
                       body.find("\\h") != std::string_view::npos ||
                       body.find("\\V") != std::string_view::npos;
    return blank ? ItemKind::kOther : ItemKind::kNonBlank;
  }
  if (c >= 0x80) {
    next = i + Utf8Length(c);
    return ItemKind::kNonBlank;
  }
  if (c <= ' ' || c == '.') return ItemKind::kOther;
  return ItemKind::kNonBlank;  // a literal character
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the quantifier at p[i], if any: `minimum` is how often the item must match at least.
// False for something that looks like a quantifier but is not understood.
bool ReadQuantifier(std::string_view p, std::size_t& i, std::size_t& minimum) {
  minimum = 1;
  if (i >= p.size()) return true;
  if (p[i] == '*' || p[i] == '?') {
    minimum = 0;
    ++i;
  } else if (p[i] == '+') {
    ++i;
  } else if (p[i] == '{') {
    std::size_t j = i + 1;
    while (j < p.size() && IsDigit(p[j])) ++j;
    if (j == i + 1) return false;  // "{,n}" or a literal brace
    minimum = (p.substr(i + 1, j - i - 1).find_first_not_of('0') == std::string_view::npos) ? 0 : 1;
    if (j < p.size() && p[j] == ',') {
      ++j;
      while (j < p.size() && IsDigit(p[j])) ++j;
    }
    if (j >= p.size() || p[j] != '}') return false;
    i = j + 1;
  } else {
    return true;
  }
  if (i < p.size() && p[i] == '?') ++i;  // lazy
  return true;
}

}  // namespace

bool EndsOnNonBlank(std::string_view p) {
  if (!IsLineConfined(p)) return false;
  bool endsOnNonBlank = false;  // the last consuming item so far must match a non-blank
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '$' || c == '|' || c == '(' || c == ')' || c == '*' || c == '+' || c == '?' ||
        c == '{') {
      return false;
    }
    std::size_t next = 0;
    const ItemKind kind = ReadItem(p, i, next);
    std::size_t minimum = 1;
    const std::size_t quantifierAt = next;
    if (!ReadQuantifier(p, next, minimum)) return false;
    i = next;
    if (kind == ItemKind::kZeroWidth) {
      if (next != quantifierAt) return false;
      continue;
    }
    endsOnNonBlank = kind == ItemKind::kNonBlank && minimum >= 1;
  }
  return endsOnNonBlank;
}

// ---------------------------------------------------------------------------------------------
// AnchoredPrefix

std::string AnchoredPrefix(std::string_view p) {
  std::string prefix;
  if (p.empty() || p[0] != '^' || p.find('|') != std::string_view::npos) return prefix;
  std::size_t i = 1;
  while (i < p.size()) {
    char literal = 0;
    std::size_t next = i + 1;
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == ' ' || (c < 0x80 && IsAsciiAlnum(c))) {
      literal = static_cast<char>(c);
    } else if (c == '\\' && i + 1 < p.size()) {
      const auto e = static_cast<unsigned char>(p[i + 1]);
      if (e <= ' ' || e >= 0x80 || IsAsciiAlnum(e)) break;
      literal = static_cast<char>(e);  // escaped punctuation
      next = i + 2;
    } else {
      break;
    }
    // A literal that may be left out or repeated ends the certain part.
    if (next < p.size() && (p[next] == '*' || p[next] == '?' || p[next] == '{')) break;
    prefix += UpperAscii(literal);
    if (next < p.size() && p[next] == '+') break;
    i = next;
  }
  prefix.erase(prefix.find_last_not_of(' ') + 1);
  return prefix;
}

// ---------------------------------------------------------------------------------------------
// FindMatchingLines

namespace {

// Bounds on one match. The match limit counts backtracking steps from each starting position,
// half a microsecond's work with JIT: an ordinary pattern needs a few dozen on a 20-character
// name, a polynomial one such as "^(?:.*\\d){5}" a few hundred. Even a pattern that takes
// nearly this many from every position of every name ends a search of the shipped catalog
// (about 570,000 positions) in about a quarter of a second. The depth limit bounds the
// interpreter's nested backtracking (used when JIT is not available or its stack runs out);
// names need under 50.
constexpr std::uint32_t kMatchLimit = 500;
constexpr std::uint32_t kDepthLimit = 250;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

std::string ErrorMessage(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

[[noreturn]] void Fail(const std::string& message) {
  throw AutomationError(kObjectError, kErrorSource, message);
}

// A failed match: one message for every bound it can run into, else PCRE2's.
[[noreturn]] void FailMatch(int rc) {
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
      Fail(regex::kTooComplexMessage);
    default:
      Fail(ErrorMessage(rc));
  }
}

// A compiled pattern with JIT when the platform offers it.
class Matcher {
 public:
  // The options are those of the program's regular-expression object (ECMAScript-like \u
  // escapes, '$' only at the end, empty classes "[]" and "[^]", UTF-8) with ignore-case; the
  // line feed is the only newline.
  Matcher(std::string_view pattern, bool multiline) {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compileContext(
        pcre2_compile_context_create(nullptr));
    if (!compileContext) Fail("out of memory");
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_LF);
    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                            PCRE2_ALLOW_EMPTY_CLASS | PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &errorCode, &errorOffset, compileContext.get()));
    if (!code_) Fail(ErrorMessage(errorCode) + " at offset " + std::to_string(errorOffset));
    jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
    context_.reset(pcre2_match_context_create(nullptr));
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    if (!context_ || !data_) Fail("out of memory");
    pcre2_set_match_limit(context_.get(), kMatchLimit);
    pcre2_set_depth_limit(context_.get(), kDepthLimit);
    pcre2_set_heap_limit(context_.get(), kHeapLimitKiB);
  }

  // PCRE2's result: the number of captures on a match, PCRE2_ERROR_NOMATCH, or an error. The
  // subject is valid UTF-8 by construction (decoded from Windows-1252), so it is not checked.
  int Match(std::string_view subject, std::size_t offset) {
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = jit_ ? pcre2_jit_match(code_.get(), bytes, subject.size(), offset, 0, data_.get(),
                                    context_.get())
                  : PCRE2_ERROR_JIT_STACKLIMIT;
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code_.get(), bytes, subject.size(), offset,
                       PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data_.get(), context_.get());
    }
    return rc;
  }

  std::size_t MatchStart() const { return pcre2_get_ovector_pointer(data_.get())[0]; }

 private:
  CodePtr code_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
  MatchDataPtr data_;
  bool jit_ = false;
};

std::vector<std::size_t> PerRecord(const NameLines& lines, Matcher& matcher, std::size_t first,
                                   std::size_t last) {
  std::vector<std::size_t> found;
  for (std::size_t i = first; i < last; ++i) {
    const int rc = matcher.Match(lines.Line(i), 0);
    if (rc >= 0) {
      found.push_back(i);
    } else if (rc != PCRE2_ERROR_NOMATCH) {
      FailMatch(rc);
    }
  }
  return found;
}

// One multiline scan of the joined text. After a match the scan resumes at the next line, so
// each matching line is reported once. False when PCRE2 gave up (a resource limit); the caller
// then matches per record.
bool Scan(const LineText& lines, Matcher& matcher, std::vector<std::size_t>& found) {
  const std::string_view text = lines.Text();
  std::size_t offset = 0;
  std::size_t line = 0;
  while (offset < text.size()) {
    const int rc = matcher.Match(text, offset);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;
    const std::size_t start = matcher.MatchStart();
    if (start >= text.size()) break;  // an empty match after the last line feed
    line = lines.LineAt(start, line);
    found.push_back(line);
    offset = lines.Start(++line);
  }
  return true;
}

}  // namespace

SearchPath ChooseSearchPath(const NameLines& lines, std::string_view pattern) {
  if (lines.HasLineFeedInName()) return SearchPath::kPerRecord;
  // "^NGC 1": only the names starting with NGC 1, neighbours in the sorted file, can match.
  if (lines.SortedAscii() && !AnchoredPrefix(pattern).empty()) return SearchPath::kPrefix;
  // A nested quantifier can try exponentially many ways through every line of the joined text,
  // where a name on its own is often settled at once (it lacks a letter the pattern needs).
  if (!IsLineConfined(pattern) || HasNestedQuantifier(pattern)) return SearchPath::kPerRecord;
  return EndsOnNonBlank(pattern) ? SearchPath::kTrimmedScan : SearchPath::kScan;
}

std::vector<std::size_t> FindMatchingLines(const NameLines& lines, std::string_view pattern,
                                           SearchMode mode) {
  // Compiled in the reference form first, so a malformed pattern reports the same message
  // whichever way the search then runs.
  Matcher perRecord(pattern, false);
  const SearchPath path =
      mode == SearchMode::kAuto ? ChooseSearchPath(lines, pattern) : SearchPath::kPerRecord;
  if (path == SearchPath::kPrefix) {
    const auto [first, last] = lines.PrefixRange(AnchoredPrefix(pattern));
    return PerRecord(lines, perRecord, first, last);
  }
  if (path == SearchPath::kScan || path == SearchPath::kTrimmedScan) {
    Matcher scanner(pattern, true);
    std::vector<std::size_t> found;
    if (Scan(path == SearchPath::kTrimmedScan ? lines.Trimmed() : lines.Padded(), scanner, found)) {
      return found;
    }
  }
  return PerRecord(lines, perRecord, 0, lines.Count());
}

}  // namespace korvo::gallet
