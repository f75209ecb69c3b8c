/*
 * Checks the text forms of dates, currency and identifiers, mostly at the edges of their ranges.
 * Dates are also read back through ReadIsoDate, which holds the writer and the reader to one
 * another.
 */
#include "sqlite/sql_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/iso_date.hpp"

namespace tessel::sql {
namespace {

TEST(SqlValuesTest, DatesTakeOneFixedWidthForm) {
  const struct {
    double serial;
    const char* form;
  } cases[] = {
      {0.0, "1899-12-30 00:00:00"},
      {-5.25, "1899-12-25 06:00:00"},  // a negative serial keeps its time of day
      {kMinDateSerial, "0100-01-01 00:00:00"},
      {kMaxDateSerial + 0.5, "9999-12-31 12:00:00"},
      {32874.99998843, "1990-01-01 23:59:59"},
      {32874.9999999, "1990-01-02 00:00:00"},  // rounds to the next day
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsoDateTime(c.serial).value_or("none"), c.form) << c.serial;
    EXPECT_DOUBLE_EQ(ReadIsoDate(c.form).serial.value_or(1e9), std::round(c.serial * 86400) / 86400)
        << c.form;
  }
  // The third value still lies within the last day, but 0.9999999 of a day is 86399.99 seconds,
  // which rounds up to midnight of a day past the range.
  for (const double outside : {kMinDateSerial - 1.0, kMaxDateSerial + 1.0, kMaxDateSerial + 0.9999999,
                               std::nan(""), 1e300}) {
    EXPECT_FALSE(IsoDateTime(outside).has_value()) << outside;
  }
}

TEST(SqlValuesTest, CurrencyTextIsExact) {
  EXPECT_EQ(CurrencyText(15000), "1.5000");
  EXPECT_EQ(CurrencyText(-1), "-0.0001");
  // The lowest value has no positive counterpart in 64 bits, so taking its digits by plain
  // negation would overflow.
  EXPECT_EQ(CurrencyText(INT64_MIN), "-922337203685477.5808");
  EXPECT_EQ(CurrencyText(INT64_MAX), "922337203685477.5807");
}

TEST(SqlValuesTest, IdentifiersAreQuoted) {
  EXPECT_EQ(QuoteIdentifier("City"), "\"City\"");
  EXPECT_EQ(QuoteIdentifier("a\"; DROP TABLE t; --"), "\"a\"\"; DROP TABLE t; --\"");
}

}  // namespace
}  // namespace tessel::sql
