#include "platform/regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>

namespace korvo::regex {

namespace {

// Bounds for one match so that a pathological pattern fails with an error instead of running
// for minutes or eating memory. The match limit counts backtracking steps from each starting
// position (about 2 ms of JIT code or 15 ms of interpreter at most); the depth limit bounds the
// interpreter's nested backtracking, and so its memory, well under the heap limit.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 32 * 1024 * 1024;

struct JitStackDeleter {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

// One JIT stack per thread, shared by all patterns; its memory is reserved, not committed, so
// the large maximum costs nothing until a match needs it. Null makes PCRE2 use its small
// built-in stack.
pcre2_jit_stack* ThreadJitStack(void*) {
  thread_local std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(
      pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
  return stack.get();
}

std::string ErrorMessage(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

// The message for a match that failed: one text for every bound it can run into.
std::string MatchFailureMessage(int rc) {
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
      return kTooComplexMessage;
    default:
      return ErrorMessage(rc);
  }
}

// Length of the character at `pos`: a whole well-formed UTF-8 sequence, else one byte.
std::size_t CharLength(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len = 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
  }
  if (pos + len > s.size()) return 1;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

}  // namespace

struct RegExp::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::uint32_t captureCount = 0;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  // One match at or after `offset`; false when there is none. Throws RegexError for a failed
  // match (a resource limit).
  bool MatchAt(std::string_view subject, std::size_t offset, pcre2_match_data* data) const {
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code, bytes, subject.size(), offset, 0, data, context);
    // A deeply backtracking match can outgrow even the large JIT stack; the interpreter keeps
    // its backtracking on the heap (within the heap limit) and gives the same answer.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, bytes, subject.size(), offset, PCRE2_NO_JIT, data, context);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw RegexError(MatchFailureMessage(rc));
    return true;
  }

  // Calls `onMatch(ovector)` for the first match, or every non-overlapping match when `all`.
  template <typename F>
  void ForEachMatch(std::string_view subject, bool all, F&& onMatch) const {
    MatchDataPtr data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw RegexError("out of memory");
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    std::size_t offset = 0;
    while (offset <= subject.size() && MatchAt(subject, offset, data.get())) {
      onMatch(ov);
      if (!all) break;
      const std::size_t start = ov[0];
      const std::size_t end = ov[1];
      if (end > start) {
        offset = end;
      } else if (end < subject.size()) {
        // An empty match moves the search on by one character.
        offset = end + CharLength(subject, end);
      } else {
        break;
      }
    }
  }
};

RegExp::RegExp() = default;

RegExp::RegExp(std::string_view pattern, bool global, bool ignoreCase)
    : pattern_(pattern), global_(global), ignoreCase_(ignoreCase) {}

RegExp::~RegExp() = default;
RegExp::RegExp(RegExp&&) noexcept = default;
RegExp& RegExp::operator=(RegExp&&) noexcept = default;

void RegExp::SetPattern(std::string_view pattern) {
  if (pattern == pattern_) return;
  pattern_ = std::string(pattern);
  compiled_.reset();
}

void RegExp::SetIgnoreCase(bool on) {
  if (on == ignoreCase_) return;
  ignoreCase_ = on;
  compiled_.reset();
}

void RegExp::Compile() const {
  if (compiled_) return;
  // ECMAScript-like: \uHHHH escapes, '$' only at the very end, "[]" matching nothing and "[^]"
  // any character.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                          PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;
  if (ignoreCase_) options |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                 options, &errorCode, &errorOffset, nullptr);
  if (compiled->code == nullptr) {
    throw RegexError(ErrorMessage(errorCode) + " at offset " + std::to_string(errorOffset));
  }
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->captureCount);
  compiled->context = pcre2_match_context_create(nullptr);
  if (compiled->context == nullptr) throw RegexError("out of memory");
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  pcre2_set_heap_limit(compiled->context, kHeapLimitKiB);
  // JIT is an optimisation only: without it (unsupported CPU, no executable memory) the
  // interpreter gives the same results.
  if (pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0) {
    pcre2_jit_stack_assign(compiled->context, ThreadJitStack, nullptr);
  }
  compiled_ = std::move(compiled);
}

bool RegExp::Test(std::string_view subject) const {
  Compile();
  bool found = false;
  compiled_->ForEachMatch(subject, false, [&](const PCRE2_SIZE*) { found = true; });
  return found;
}

std::vector<Match> RegExp::Execute(std::string_view subject) const {
  Compile();
  std::vector<Match> matches;
  const std::uint32_t groups = compiled_->captureCount;
  compiled_->ForEachMatch(subject, global_, [&](const PCRE2_SIZE* ov) {
    Match m;
    m.Value = std::string(subject.substr(ov[0], ov[1] - ov[0]));
    m.FirstIndex = ov[0];
    m.SubMatches.reserve(groups);
    for (std::uint32_t g = 1; g <= groups; ++g) {
      if (ov[2 * g] == PCRE2_UNSET) {
        m.SubMatches.emplace_back();
      } else {
        m.SubMatches.emplace_back(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
      }
    }
    matches.push_back(std::move(m));
  });
  return matches;
}

std::string RegExp::Replace(std::string_view subject, std::string_view replacement) const {
  Compile();
  const std::uint32_t groups = compiled_->captureCount;
  std::string out;
  out.reserve(subject.size());
  std::size_t copied = 0;

  auto appendGroup = [&](const PCRE2_SIZE* ov, std::uint32_t g) {
    if (ov[2 * g] != PCRE2_UNSET) out.append(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

  compiled_->ForEachMatch(subject, global_, [&](const PCRE2_SIZE* ov) {
    out.append(subject.substr(copied, ov[0] - copied));
    copied = ov[1];
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      if (c != '$' || i + 1 == replacement.size()) {
        out += c;
        continue;
      }
      const char next = replacement[i + 1];
      if (next == '$') {
        out += '$';
        ++i;
      } else if (next == '&') {
        appendGroup(ov, 0);
        ++i;
      } else if (isDigit(next)) {
        // Two digits when they name an existing group ("$12"), else one ("$1" then "2").
        const std::uint32_t one = static_cast<std::uint32_t>(next - '0');
        if (i + 2 < replacement.size() && isDigit(replacement[i + 2])) {
          const std::uint32_t two = one * 10 + static_cast<std::uint32_t>(replacement[i + 2] - '0');
          if (two >= 1 && two <= groups) {
            appendGroup(ov, two);
            i += 2;
            continue;
          }
        }
        if (one >= 1 && one <= groups) {
          appendGroup(ov, one);
          ++i;
        } else {
          out += c;  // "$0" or a group that does not exist stays as written
        }
      } else {
        out += c;
      }
    }
  });
  out.append(subject.substr(copied));
  return out;
}

}  // namespace korvo::regex
