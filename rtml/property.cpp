#include "rtml/property.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "platform/text/civil_date.h"
#include "platform/text/number.h"
#include "platform/text/text.h"
#include "rtml/internal.h"
#include "rtml/rtml.h"

namespace korvo::rtml {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimXmlSpace(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A number in the forms XML Schema allows for float and double: decimal with "." and optional
// exponent, or INF, -INF, NaN.
std::optional<double> ParseNumber(std::string_view text) {
  text = TrimXmlSpace(text);
  if (text == "INF" || text == "+INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return text::ParseDouble(text);
}

// An integer written with digits only (optional sign), as XML Schema integer types are.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, bool& tooLarge) {
  tooLarge = false;
  text = TrimXmlSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    tooLarge = true;
    return std::nullopt;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

[[noreturn]] void RaiseOutOfRange(const detail::PropertyInfo& info) {
  detail::Raise(kErrRange, detail::MessageName(info) + " is out of range.");
}

std::string TwoDigits(int value) {
  std::string text(2, '0');
  text[0] = static_cast<char>('0' + value / 10 % 10);
  text[1] = static_cast<char>('0' + value % 10);
  return text;
}

// Reads a number of exactly `width` digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t width, int& out) {
  if (pos + width > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += width;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

enum class DateParse { Ok, BadText, OutOfRange };

// The xs:dateTime forms: yyyy-mm-ddThh:mm:ss[.fff][Z|+hh:mm|-hh:mm]. A zone converts the value
// to UTC; a fraction rounds to the nearest second; 24:00:00 is midnight of the next day.
DateParse ParseDateTime(std::string_view text, DateTime& out) {
  text = TrimXmlSpace(text);
  std::size_t pos = 0;
  bool negativeYear = false;
  if (!text.empty() && text.front() == '-') {
    negativeYear = true;
    ++pos;
  }
  std::size_t yearDigits = 0;
  while (pos + yearDigits < text.size() && text[pos + yearDigits] >= '0' &&
         text[pos + yearDigits] <= '9') {
    ++yearDigits;
  }
  if (yearDigits < 4) return DateParse::BadText;
  if (yearDigits > 4) return DateParse::OutOfRange;  // years beyond 9999
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
      !Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !Expect(text, pos, ':') || !Digits(text, pos, 2, second)) {
    return DateParse::BadText;
  }
  bool roundUp = false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return DateParse::BadText;
    roundUp = text[start] >= '5';
  }
  int zoneMinutes = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int zh = 0, zm = 0;
    if (!Digits(text, pos, 2, zh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, zm)) {
      return DateParse::BadText;
    }
    if (zh > 14 || zm > 59 || (zh == 14 && zm != 0)) return DateParse::BadText;
    zoneMinutes = sign * (zh * 60 + zm);
  }
  if (pos != text.size()) return DateParse::BadText;
  if (month < 1 || month > 12 || day < 1 || minute > 59 || second > 59) return DateParse::BadText;
  if (negativeYear) return DateParse::OutOfRange;
  if (year == 0) return DateParse::BadText;  // XML Schema has no year 0000
  if (day > text::DaysInMonth(year, month)) return DateParse::BadText;
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0 || roundUp))) {
    return DateParse::BadText;
  }
  std::int64_t seconds = text::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                         second + (roundUp ? 1 : 0) - zoneMinutes * 60;
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t inDay = seconds - days * 86400;
  const text::CivilDate date = text::CivilFromDays(days);
  if (date.Year < 1 || date.Year > 9999) return DateParse::OutOfRange;
  out.Year = static_cast<int>(date.Year);
  out.Month = date.Month;
  out.Day = date.Day;
  out.Hour = static_cast<int>(inDay / 3600);
  out.Minute = static_cast<int>(inDay / 60 % 60);
  out.Second = static_cast<int>(inDay % 60);
  return DateParse::Ok;
}

}  // namespace

bool DateTime::IsValid() const noexcept {
  return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
         Day <= text::DaysInMonth(Year, Month) && Hour >= 0 && Hour <= 23 && Minute >= 0 &&
         Minute <= 59 && Second >= 0 && Second <= 59;
}

namespace detail {

std::string MessageName(const PropertyInfo& info, bool reading) {
  std::string name(info.owner != nullptr ? info.owner->prefix : std::string_view{});
  if (reading && !info.dottedReadName) {
    for (char& c : name) {
      if (c == '.') c = '/';
    }
  }
  name += info.name;
  if (info.kind == Kind::Attribute) name += " attribute";
  return name;
}

PropertyBase::PropertyBase(Element& owner, const PropertyInfo& info) : info_(&info) {
  owner.properties_.push_back(this);
}

void PropertyBase::CheckSetGate() const {
  const float version = ThreadVersion();
  if (info_->setGate >= 2.3f && version < 2.3f) {
    Raise(kErrNeeds23, MessageName(*info_) + " is invalid for RTML 2.1 or 2.2.");
  }
  if (info_->setGate >= 2.2f && version < 2.2f) {
    Raise(kErrNeeds22, MessageName(*info_) + " is invalid for RTML 2.1.");
  }
}

void PropertyBase::ThrowUnset() const {
  Raise(kErrNotSet,
        MessageName(*info_) + " property has not been set, or item was not present in input RTML.");
}

void ObjectBase::Assign(std::shared_ptr<Element> object) {
  CheckSetGate();
  if (!object) Raise(kErrRange, MessageName(Info()) + " must refer to an object.");
  object_ = std::move(object);
  set_ = true;
}

void ObjectBase::Store(std::shared_ptr<Element> object) {
  object_ = std::move(object);
  set_ = true;
}

void CollectionBase::CheckItem(const Element* item) const {
  if (item == nullptr) Raise(kErrRange, MessageName(Info()) + " cannot hold a missing object.");
}

const std::shared_ptr<Element>& CollectionBase::At(int index) const {
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) {
    Raise(kErrRange, MessageName(Info()) + " item " + std::to_string(index) + " is out of range.");
  }
  return items_[static_cast<std::size_t>(index) - 1];
}

bool FitsSingle(double value) noexcept {
  return !std::isfinite(value) || std::fabs(value) <= std::numeric_limits<float>::max();
}

// Checks on set.

void CheckValue(const std::string& value, const PropertyInfo& info) {
  if (!text::IsValidUtf8(value)) {
    Raise(kErrRange, MessageName(info) + " is not valid UTF-8 text.");
  }
  // Control characters other than tab, line feed and carriage return cannot appear in XML 1.0;
  // neither can U+FFFE and U+FFFF.
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    const bool nonCharacter = c == 0xEF && i + 2 < value.size() &&
                              static_cast<unsigned char>(value[i + 1]) == 0xBF &&
                              static_cast<unsigned char>(value[i + 2]) >= 0xBE;
    if (control || nonCharacter) {
      Raise(kErrRange, MessageName(info) + " contains a character that XML cannot hold.");
    }
  }
}

void CheckValue(double value, const PropertyInfo& info) {
  // Written so that NaN fails as well.
  if (info.range == Range::RightAscension && !(value >= 0.0 && value < 360.0)) {
    RaiseOutOfRange(info);
  }
  if (info.range == Range::Declination && !(value >= -90.0 && value <= 90.0)) {
    RaiseOutOfRange(info);
  }
}

void CheckValue(const DateTime& value, const PropertyInfo& info) {
  if (!value.IsValid()) RaiseOutOfRange(info);
}

// Value texts.

std::string FormatSignificant(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string mantissa;
  bool negative = false;
  for (char c : sci.substr(0, e)) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') mantissa += c;
  }
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  std::string out = negative ? "-" : "";
  const int count = static_cast<int>(mantissa.size());
  if (exponent >= 0) {
    if (exponent + 1 >= count) {
      out += mantissa;
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      out += mantissa.substr(0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out += mantissa.substr(static_cast<std::size_t>(exponent + 1));
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += mantissa;
  }
  return out;
}

namespace {

// `value` at `digits` significant digits. Rounding to the nearest such text can carry a value
// just under an exclusive upper bound up to the bound itself (359.9999999999999 to "360"), which
// neither the schema nor the reader takes; such a value is written as the largest text of that
// many digits under the bound instead. Values at or over the bound are written as they are.
std::string FormatUnder(double value, int digits, double exclusiveMax) {
  std::string text = FormatSignificant(value, digits);
  if (!(exclusiveMax > 0 && value < exclusiveMax) || *ParseNumber(text) < exclusiveMax) {
    return text;
  }
  // One unit in the last written digit of the numbers just under the bound.
  const int exponent = static_cast<int>(std::floor(std::log10(std::nextafter(exclusiveMax, 0.0))));
  return FormatSignificant(exclusiveMax - std::pow(10.0, exponent - digits + 1), digits);
}

}  // namespace

std::optional<std::string> ValueText(const std::string& value, const PropertyInfo&) {
  return value;
}
std::optional<std::string> ValueText(float value, const PropertyInfo& info) {
  return FormatUnder(value, 7, info.exclusiveMax);
}
std::optional<std::string> ValueText(double value, const PropertyInfo& info) {
  return FormatUnder(value, 15, info.exclusiveMax);
}
std::optional<std::string> ValueText(std::int32_t value, const PropertyInfo&) {
  return std::to_string(value);
}
std::optional<std::string> ValueText(std::int16_t value, const PropertyInfo&) {
  return std::to_string(value);
}
std::optional<std::string> ValueText(bool value, const PropertyInfo&) {
  return value ? "true" : "false";
}

std::optional<std::string> ValueText(const DateTime& value, const PropertyInfo&) {
  std::string year = std::to_string(value.Year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + TwoDigits(value.Month) + "-" + TwoDigits(value.Day) + "T" +
         TwoDigits(value.Hour) + ":" + TwoDigits(value.Minute) + ":" + TwoDigits(value.Second);
}

std::optional<std::string> ValueText(SkyConditionValue value, const PropertyInfo&) {
  switch (value) {
    case rtmlSkyPoor:
      return "Poor";
    case rtmlSkyFair:
      return "Fair";
    case rtmlSkyGood:
      return "Good";
    case rtmlSkyExcellent:
      return "Excellent";
  }
  return std::nullopt;
}

// Values read from a document.

bool ParseValue(std::string_view text, std::string& out, const PropertyInfo&) {
  out.assign(text);
  return true;
}

bool ParseValue(std::string_view text, double& out, const PropertyInfo& info) {
  const auto value = ParseNumber(text);
  if (!value) RaiseDataError(info.name, "must be a number");
  CheckValue(*value, info);
  out = *value;
  return true;
}

bool ParseValue(std::string_view text, float& out, const PropertyInfo& info) {
  const auto value = ParseNumber(text);
  if (!value) RaiseDataError(info.name, "must be a number");
  if (!FitsSingle(*value)) RaiseOutOfRange(info);
  out = static_cast<float>(*value);
  return true;
}

bool ParseValue(std::string_view text, std::int32_t& out, const PropertyInfo& info) {
  // Attribute numbers convert like a program's number conversion: "2.5" rounds to 2.
  const std::string_view trimmed = TrimXmlSpace(text);
  if (!text::ParseDouble(trimmed)) RaiseDataError(info.name, "must be a number");
  const auto value = text::ParseRoundedInteger(trimmed, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max());
  if (!value) RaiseOutOfRange(info);
  out = static_cast<std::int32_t>(*value);
  return true;
}

bool ParseValue(std::string_view text, std::int16_t& out, const PropertyInfo& info) {
  bool tooLarge = false;
  const auto value = ParseWholeNumber(text, tooLarge);
  if (!value && !tooLarge) RaiseDataError(info.name, "must be a whole number");
  const std::int64_t lo = info.byteValue ? -128 : std::numeric_limits<std::int16_t>::min();
  const std::int64_t hi = info.byteValue ? 127 : std::numeric_limits<std::int16_t>::max();
  if (tooLarge || *value < lo || *value > hi) RaiseOutOfRange(info);
  out = static_cast<std::int16_t>(*value);
  return true;
}

bool ParseValue(std::string_view text, bool& out, const PropertyInfo& info) {
  const std::string_view trimmed = TrimXmlSpace(text);
  if (const auto flag = text::ParseBool(trimmed)) {
    out = *flag;
    return true;
  }
  // The other Booleans also take a number, 0 being false; the strict ones refuse it.
  const auto number = info.strictBoolean ? std::nullopt : text::ParseDouble(trimmed);
  if (number) {
    out = *number != 0;
    return true;
  }
  Raise(kErrRange,
        "RTML data error: " + std::string(info.name) + " must be either \"true\" or \" false\"");
}

bool ParseValue(std::string_view text, DateTime& out, const PropertyInfo& info) {
  switch (ParseDateTime(text, out)) {
    case DateParse::Ok:
      return true;
    case DateParse::OutOfRange:
      RaiseOutOfRange(info);
    case DateParse::BadText:
      break;
  }
  RaiseDataError(info.name, "must be a date and time (yyyy-mm-ddThh:nn:ss)");
}

bool ParseValue(std::string_view text, SkyConditionValue& out, const PropertyInfo&) {
  // Exact case; any other text leaves the property unset.
  if (text == "Excellent") {
    out = rtmlSkyExcellent;
  } else if (text == "Good") {
    out = rtmlSkyGood;
  } else if (text == "Fair") {
    out = rtmlSkyFair;
  } else if (text == "Poor") {
    out = rtmlSkyPoor;
  } else {
    return false;
  }
  return true;
}

}  // namespace detail
}  // namespace korvo::rtml
