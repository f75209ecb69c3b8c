// Currency and Date: their exact text forms and the conversions to
// std::chrono, over the variant's own date arithmetic.
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/runtime_error.hpp"
#include "automation/variant/date_serial.hpp"
#include "tessel/value.hpp"

namespace tessel {

// Digits are accumulated as a magnitude in unsigned 64 bits, which holds the
// most negative amount's magnitude too.
Currency Currency::Parse(std::string_view text) {
  // The text is read as one run of digits with the amount scaled by 10000: "12.5" collects 125,
  // and padding to four decimals makes it 125000. No floating point is involved, so no digit is
  // lost.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  uint64_t magnitude = 0;
  bool overflow = false;
  int digits = 0, decimals = 0;
  bool point = false;
  const auto push = [&](int d) {
    // The bound is tested before multiplying, because a wrapped product could pass for a valid
    // one. The flag stays set while the loop goes on, so a bad character later in the text still
    // raises kTypeMismatch rather than kOverflow.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
    else magnitude = magnitude * 10 + d;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
    ++digits;
    // Up to four decimals enter the magnitude; further ones may only be zeros and are dropped, so
    // "1.23450000" gives 12345.
    if (!point) {
      push(c - '0');
    } else if (decimals < 4) {
      push(c - '0');
      ++decimals;
    } else if (c != '0') {
      RaiseRuntimeError(RuntimeErrc::kTypeMismatch);  // would need rounding
    }
  }
  // Catches the empty text, a lone sign and a lone point, which pass the loop without error.
  if (digits == 0) RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
  for (; decimals < 4; ++decimals) push(0);
  // The negative side reaches one unit further than the positive: 2^63 against 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || magnitude > limit) RaiseRuntimeError(RuntimeErrc::kOverflow);
  // Negating while still unsigned lets a magnitude of 2^63 become INT64_MIN; negating it as
  // int64_t would overflow.
  return FromScaled(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
}

std::string Currency::ToString() const {
  const bool negative = scaled_ < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled_) : static_cast<uint64_t>(scaled_);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char buffer[6];
    // The zero padding keeps the decimal places, so 5 becomes ".0005". Trailing zeros are then
    // cut, ".1000" to ".1"; since the fraction is not zero, a digit always remains after the
    // point.
    std::snprintf(buffer, sizeof buffer, ".%04u", static_cast<unsigned>(fraction));
    std::string f = buffer;
    f.erase(f.find_last_not_of('0') + 1);
    out += f;
  }
  return out;
}

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The day number of 1 January 1970.
const int64_t kUnixEpochDay = DayNumberFromCivil(1970, 1, 1);

// The range is checked on whole days, so that a time of day on the last day, whose serial lies
// above that day's number, is still accepted.
Date FromDayAndSeconds(int64_t dayNumber, int seconds) {
  const double serial = SerialFromDayAndSeconds(dayNumber, seconds);
  if (dayNumber < static_cast<int64_t>(kMinDateSerial) ||
      dayNumber > static_cast<int64_t>(kMaxDateSerial)) {
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  }
  return Date::FromSerial(serial);
}

}  // namespace

Date Date::FromTime(Time time) {
  const int64_t t = time.time_since_epoch().count();
  int64_t days = t / kSecondsPerDay, seconds = t % kSecondsPerDay;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. One second
  // before the epoch gives day 0 and -1 seconds, corrected here to day -1 and 86399.
  if (seconds < 0) {
    seconds += kSecondsPerDay;
    days -= 1;
  }
  return FromDayAndSeconds(days + kUnixEpochDay, static_cast<int>(seconds));
}

Date Date::FromDay(std::chrono::year_month_day day) {
  // A date missing from the calendar, such as 29 February 2023, raises the same error as a day out
  // of range.
  if (!day.ok()) RaiseRuntimeError(RuntimeErrc::kOverflow);
  return FromDayAndSeconds(DayNumberFromCivil(static_cast<int>(day.year()),
                                              static_cast<int>(static_cast<unsigned>(day.month())),
                                              static_cast<int>(static_cast<unsigned>(day.day()))),
                           0);
}

// SplitSerial yields seconds counted forward from midnight even for negative serials: -5.25 is day
// -5 and 21600 seconds, so both parts can simply be added.
Date::Time Date::ToTime() const {
  const DayAndTime split = SplitSerial(serial_);
  return Time(std::chrono::seconds((split.dayNumber - kUnixEpochDay) * kSecondsPerDay + split.seconds));
}

std::chrono::year_month_day Date::Day() const {
  // Rounds down instead of toward zero, so a time before 1970 stays on its own day.
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(ToTime()));
}

std::string Date::ToString() const {
  const DayAndTime split = SplitSerial(serial_);
  const CivilDate civil = CivilFromDayNumber(split.dayNumber);
  char buffer[32];
  // Midnight prints as the date alone, so a Date set to exactly 00:00:00 reads the same as one
  // without a time.
  if (split.seconds == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", civil.year, civil.month, civil.day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", civil.year, civil.month,
                  civil.day, split.seconds / 3600, split.seconds / 60 % 60, split.seconds % 60);
  }
  return buffer;
}

FieldType TypeOf(const Value& value) noexcept {
  // Indexed by the variant's alternative, so the entries must follow the order of Value's
  // alternatives, and a new alternative needs its entry here.
  static constexpr FieldType kTypes[] = {FieldType::kInteger, FieldType::kLong,
                                         FieldType::kSingle,  FieldType::kDouble,
                                         FieldType::kCurrency, FieldType::kDate,
                                         FieldType::kText};
  return kTypes[value.index()];
}

namespace {

template <typename T>
std::string ShortestText(T v) {
  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same T. Keeping
  // float as float matters: 0.1f prints "0.1", while widened to double it would show its rounding
  // error.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

struct ToText {
  std::string operator()(int16_t v) const { return std::to_string(v); }
  std::string operator()(int32_t v) const { return std::to_string(v); }
  std::string operator()(float v) const { return ShortestText(v); }
  std::string operator()(double v) const { return ShortestText(v); }
  std::string operator()(Currency v) const { return v.ToString(); }
  std::string operator()(Date v) const { return v.ToString(); }
  std::string operator()(const std::string& v) const { return v; }
};

}  // namespace

std::string ToString(const Value& value) { return std::visit(ToText{}, value); }

}  // namespace tessel
