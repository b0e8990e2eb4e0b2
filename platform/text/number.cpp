#include "platform/text/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korvo::text {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Fixed notation with more significant digits than this switches to the exponent form.
constexpr std::size_t kMaxFixedDigits = 17;

std::size_t CountDigits(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += IsDigit(c) ? 1 : 0;
  return n;
}

template <typename T>
std::string Shortest(T value) {
  if (value == 0) return "0";  // also drops the sign of -0
  // Fixed notation of a double may need over 300 integer digits.
  std::array<char, 400> buffer{};
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec == std::errc{}) {
    std::string_view fixed(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // Leading zeros of a small fraction ("0.000012") are not significant; count them anyway so
    // that tiny values switch to the exponent form as large ones do.
    if (CountDigits(fixed) <= kMaxFixedDigits) return std::string(fixed);
  }
  const auto general = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), general.ptr);
}

// A decimal string of digits, incremented by one in its last place.
void IncrementDecimal(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Checks the invariant number syntax: sign, digits with at most one '.', optional exponent.
bool IsNumberSyntax(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissaDigits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::string ShortestDecimal(double value) { return Shortest(value); }
std::string ShortestDecimal(float value) { return Shortest(value); }

std::string FixedDecimals(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return Shortest(value);

  // Like the classic "0.00" formatter, round to 15 significant digits first and then half away
  // from zero on that decimal text: 359.95 (stored as 359.94999...) gives "360.0" with one
  // decimal, and an exact half such as 0.125 gives "0.13".
  constexpr int kSignificant = 15;
  std::array<char, 64> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                    std::chars_format::scientific, kSignificant - 1);
  std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, ePos)) {
    if (IsDigit(c)) digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

  // digits[0] stands at 10^exponent; keep those down to 10^-decimals.
  const long kept = static_cast<long>(exponent) + decimals + 1;
  std::string scaled;  // value * 10^decimals as an integer text
  bool roundUp = false;
  if (kept <= 0) {
    scaled = "0";
    roundUp = kept == 0 && digits[0] >= '5';
  } else if (kept >= static_cast<long>(digits.size())) {
    scaled = digits + std::string(static_cast<std::size_t>(kept) - digits.size(), '0');
  } else {
    scaled = digits.substr(0, static_cast<std::size_t>(kept));
    roundUp = digits[static_cast<std::size_t>(kept)] >= '5';
  }
  if (roundUp) IncrementDecimal(scaled);

  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');
  const bool isZero = scaled.find_first_not_of('0') == std::string::npos;
  // The character forms of insert: g++ 12 warns falsely (-Wrestrict) on the string forms at -O3.
  if (decimals > 0) scaled.insert(scaled.size() - static_cast<std::size_t>(decimals), 1, '.');
  if (value < 0 && !isZero) scaled.insert(0, 1, '-');
  return scaled;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = TrimBlanks(text);
  if (!IsNumberSyntax(text)) return std::nullopt;
  // from_chars takes no leading '+'.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseRoundedInteger(std::string_view text, std::int64_t lo,
                                                std::int64_t hi) {
  const auto value = ParseDouble(text);
  if (!value) return std::nullopt;
  // The default rounding mode is to nearest, ties to even.
  const double rounded = std::nearbyint(*value);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63)) return std::nullopt;
  const auto integer = static_cast<std::int64_t>(rounded);
  if (integer < lo || integer > hi) return std::nullopt;
  return integer;
}

std::optional<bool> ParseBool(std::string_view text) {
  const std::string lower = ToLowerAscii(TrimBlanks(text));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToLower1252(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
      continue;
    }
    // Two-byte sequences only: every upper-case letter of Windows-1252 beyond ASCII is one.
    if ((c & 0xE0) != 0xC0 || i + 1 >= out.size()) continue;
    const auto next = static_cast<unsigned char>(out[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    const unsigned code = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
    unsigned lower = code;
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) {
      lower = code + 0x20;
    } else if (code == 0x160 || code == 0x152 || code == 0x17D) {
      lower = code + 1;  // Š Œ Ž
    } else if (code == 0x178) {
      lower = 0xFF;  // Ÿ
    }
    if (lower != code) {
      out[i] = static_cast<char>(0xC0 | (lower >> 6));
      out[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
    }
    ++i;
  }
  return out;
}

}  // namespace korvo::text
