// The values of a table's fields, as C++ types: tessel::Value is one of
// int16_t, int32_t, float, double, Currency, Date or UTF-8 std::string, and
// tessel::FieldType names the kind of field that stores each.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tessel {

// The kinds of field. The numbers are the type codes stored in every file.
enum class FieldType : int16_t {
  kInteger = 3,   // int16_t
  kLong = 4,      // int32_t
  kCurrency = 5,  // Currency
  kSingle = 6,    // float
  kDouble = 7,    // double
  kDate = 8,      // Date
  kText = 10,     // std::string, at most `length` code page 1252 characters
};

// A fixed-point amount with four decimal places, exact: the value times
// 10,000 in 64 bits.
class Currency {
 public:
  constexpr Currency() noexcept = default;
  static constexpr Currency FromScaled(int64_t tenThousandths) noexcept {
    Currency c;
    c.scaled_ = tenThousandths;
    return c;
  }
  // Decimal text with a point and no grouping: an optional sign, digits, and
  // at most four decimals ("-12.5", "0.0001", "922337203685477.5807").
  // Anything else, or more decimals than four that are not zeros, throws
  // tessel::Error 13 "Type mismatch"; a value out of range throws 6
  // "Overflow". Never rounded.
  static Currency Parse(std::string_view text);

  constexpr int64_t scaled() const noexcept { return scaled_; }
  // The exact decimal text, trailing zeros of the fraction left out
  // ("12.5", "-0.0001", "3"); Parse reads it back to the same value.
  std::string ToString() const;

  friend constexpr auto operator<=>(Currency, Currency) noexcept = default;

 private:
  int64_t scaled_ = 0;
};

// A moment to the second, from 1 January 100 to 31 December 9999, with no
// time zone. Held as the stored form: days from 30 December 1899, the
// fraction the time of day.
class Date {
 public:
  using Time = std::chrono::sys_seconds;

  constexpr Date() noexcept = default;
  // The stored form as it is.
  static constexpr Date FromSerial(double serial) noexcept {
    Date d;
    d.serial_ = serial;
    return d;
  }
  // A time point read as a civil time of day (no zone is applied), or a day
  // at midnight. Outside the range above throws tessel::Error 6 "Overflow".
  static Date FromTime(Time time);
  static Date FromDay(std::chrono::year_month_day day);

  constexpr double serial() const noexcept { return serial_; }
  // Rounded to the nearest second, as the date's text forms show it.
  Time ToTime() const;
  std::chrono::year_month_day Day() const;
  // ISO 8601: "2020-01-02", or "2020-01-02T13:45:00" when the time is not
  // midnight.
  std::string ToString() const;

  friend constexpr auto operator<=>(Date, Date) noexcept = default;

 private:
  double serial_ = 0;
};

// One field's value. Text is UTF-8.
using Value = std::variant<int16_t, int32_t, float, double, Currency, Date, std::string>;

// The field type whose stored form a value has.
FieldType TypeOf(const Value& value) noexcept;

// A readable form of any value: numbers as C++ prints them with the digits
// that read back unchanged, currency and dates as their ToString, text as it
// is. For display and logs, not a storage format.
std::string ToString(const Value& value);

}  // namespace tessel
