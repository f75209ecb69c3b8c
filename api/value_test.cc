// Currency's exact text and Date's conversions to and from std::chrono.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tessel/error.hpp"
#include "tessel/value.hpp"

namespace tessel {
namespace {

using namespace std::chrono;

// Returns 0 when nothing was thrown, so an expected number also proves that the call failed.
// Exceptions of other types pass through and fail the test.
int ErrorNumberOf(const auto& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// The canonical form has no plus sign, no trailing decimal zeros and a digit before the point, so
// it can differ from the text parsed.
struct CurrencyText {
  const char* text;
  int64_t scaled;
  const char* canonical;
};

TEST(Currency, ParsesExactDecimalTextAndPrintsItBack) {
  static const CurrencyText kCases[] = {
      {"0", 0, "0"},
      {"12.5", 125000, "12.5"},
      {"-0.0001", -1, "-0.0001"},
      {"+3.10", 31000, "3.1"},
      {"1.23450000", 12345, "1.2345"},
      {".5", 5000, "0.5"},
      {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
      {"-922337203685477.5808", INT64_MIN, "-922337203685477.5808"},
  };
  for (const CurrencyText& c : kCases) {
    SCOPED_TRACE(c.text);
    const Currency v = Currency::Parse(c.text);
    EXPECT_EQ(v.scaled(), c.scaled);
    EXPECT_EQ(v.ToString(), c.canonical);
    // Printing must lose nothing, including at both ends of the 64-bit range.
    EXPECT_EQ(Currency::Parse(v.ToString()), v);
  }
}

TEST(Currency, RefusesWhatItCannotHoldExactly) {
  // 13: not decimal text, or a fifth decimal that would need rounding.
  for (const char* text : {"", "-", ".", "1.23456", "1,5", "1e3", " 1", "1.2.3", "0x10"}) {
    EXPECT_EQ(ErrorNumberOf([&] { Currency::Parse(text); }), 13) << text;
  }
  // 6: out of range.
  for (const char* text : {"922337203685477.5808", "-922337203685477.5809", "99999999999999999999"}) {
    // The first two texts fit the unsigned magnitude and fail the signed limit by one unit; the
    // last overflows the magnitude itself while its digits are being read.
    EXPECT_EQ(ErrorNumberOf([&] { Currency::Parse(text); }), 6) << text;
  }
}

struct DateCase {
  sys_seconds time;
  double serial;
  const char* text;
};

// Each case is checked in both directions, with days before and after the serial's zero day and
// before and after 1970, where the sign of the remainder changes.
TEST(Date, RoundTripsThroughChrono) {
  static const DateCase kCases[] = {
      {sys_days{1899y / December / 30}, 0.0, "1899-12-30"},
      {sys_days{1970y / January / 1}, 25569.0, "1970-01-01"},
      {sys_days{2020y / January / 2} + 13h + 45min, 43832.0 + (13 * 60 + 45) / 1440.0,
       "2020-01-02T13:45:00"},
      // Before the zero day the fraction still counts forward from midnight.
      {sys_days{1899y / December / 25} + 6h, -5.25, "1899-12-25T06:00:00"},
      {sys_days{100y / January / 1}, -657434.0, "0100-01-01"},
      {sys_days{9999y / December / 31} + 23h + 59min + 59s, 2958465.0 + 86399 / 86400.0,
       "9999-12-31T23:59:59"},
  };
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const Date d = Date::FromTime(c.time);
    // Compared with a small tolerance, as the time of day is a binary fraction; the conversions
    // back to whole seconds below must match exactly.
    EXPECT_DOUBLE_EQ(d.serial(), c.serial);
    EXPECT_EQ(d.ToTime(), c.time);
    EXPECT_EQ(d.ToString(), c.text);
    // Starts from the serial written in the table instead of the computed one, so an error shared
    // by both conversions can't cancel out.
    EXPECT_EQ(Date::FromSerial(c.serial).ToTime(), c.time);
    EXPECT_EQ(d.Day(), year_month_day(floor<days>(c.time)));
  }
  EXPECT_EQ(Date::FromDay(2024y / February / 29).ToString(), "2024-02-29");
}

TEST(Date, RefusesDaysOutsideTheRange) {
  // One day before the first accepted day, then one day after the last, each next to a case that
  // passes above.
  EXPECT_EQ(ErrorNumberOf([] { Date::FromDay(99y / December / 31); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Date::FromTime(sys_days{10000y / January / 1}); }), 6);
  // Within the range of years but not a real day, so it is refused before any day number is
  // computed.
  EXPECT_EQ(ErrorNumberOf([] { Date::FromDay(2023y / February / 29); }), 6);
}

TEST(Value, ToStringGivesDigitsThatReadBack) {
  EXPECT_EQ(ToString(Value(int16_t{-7})), "-7");
  EXPECT_EQ(ToString(Value(0.1)), "0.1");
  EXPECT_EQ(ToString(Value(0.1f)), "0.1");
  // Needs the zeros between the point and the first digit: 15 scaled units are 0.0015.
  EXPECT_EQ(ToString(Value(Currency::FromScaled(15))), "0.0015");
  EXPECT_EQ(TypeOf(Value(std::string("x"))), FieldType::kText);
  EXPECT_EQ(TypeOf(Value(Date())), FieldType::kDate);
  EXPECT_EQ(TypeOf(Value(1.5f)), FieldType::kSingle);
}

}  // namespace
}  // namespace tessel
