// Reading ISO 8601 calendar dates: the form exactly, the same serial as the
// locale's date reading gives in every locale, and the texts of that form
// the locale's rules would read as some other day refused.
#include "automation/variant/iso_date.hpp"

#include <gtest/gtest.h>

#include "automation/variant/date_parse.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

double At(int y, int m, int d, int seconds = 0) {
  return SerialFromDayAndSeconds(DayNumberFromCivil(y, m, d), seconds);
}

TEST(IsoDateTest, DatesAndTimesInTheFormAreReadExactly) {
  const struct {
    const char* text;
    double serial;
  } dates[] = {
      {"1990-01-02", At(1990, 1, 2)},
      {"1990-01-02T12:00", At(1990, 1, 2, 12 * 3600)},
      {"1990-01-02 12:00", At(1990, 1, 2, 12 * 3600)},
      {"2024-02-29T13:45:07", At(2024, 2, 29, 13 * 3600 + 45 * 60 + 7)},
      {"0100-01-01", kMinDateSerial},
      {"9999-12-31T23:59:59", At(9999, 12, 31, 86399)},
      {"1899-12-25 06:00", -5.25},
      // Outer spaces, as a cell of a file or a padded value gives them.
      {" 1990-01-02T13:45:00 ", At(1990, 1, 2, 13 * 3600 + 45 * 60)},
      {"1990-01-02  ", At(1990, 1, 2)},
  };
  for (const auto& d : dates) {
    const IsoDate iso = ReadIsoDate(d.text);
    ASSERT_TRUE(iso.serial.has_value()) << d.text << ": " << iso.refusal;
    EXPECT_EQ(*iso.serial, d.serial) << d.text;
    EXPECT_TRUE(iso.refusal.empty()) << d.text;
  }
}

// A date the locale's rules read too comes out as the same serial bit for
// bit, so that reading the form here first changes no stored value.
TEST(IsoDateTest, TheSerialIsTheOneTheLocalesReadingGives) {
  const auto enUs = EnUsLocale();
  for (const char* text : {"1990-01-02", "1990-01-02 12:00", "2024-02-29 13:45:07", "1850-02-03 10:00:00",
                           "2020-12-31 23:59:59"}) {
    const std::optional<double> locale = ParseDate(text, *enUs);
    ASSERT_TRUE(locale.has_value()) << text;
    EXPECT_EQ(ReadIsoDate(text).serial.value_or(-1e9), *locale) << text;
  }
}

TEST(IsoDateTest, TextOfTheFormThatNamesNoDayIsRefusedWithWhy) {
  const struct {
    const char* text;
    const char* refusal;
  } refused[] = {
      {"1990-02-30", "'1990-02-30' is no day between 0100-01-01 and 9999-12-31"},
      {"2023-02-29", "'2023-02-29' is no day between 0100-01-01 and 9999-12-31"},
      {"1990-13-01", "'1990-13-01' is no day between 0100-01-01 and 9999-12-31"},
      {"0099-02-30", "'0099-02-30' is no day between 0100-01-01 and 9999-12-31"},
      {"1990-01-02 24:00", "'1990-01-02 24:00' is no time of day"},
      {"1990-01-02T12:60", "'1990-01-02T12:60' is no time of day"},
      {"1990-01-02T12:00:61", "'1990-01-02T12:00:61' is no time of day"},
      {"2024-01-01T10:00Z", "'2024-01-01T10:00Z' carries a time zone, which a date field cannot keep: give "
                            "the local date and time"},
      {"2024-01-01T10:00:00+01:00", "'2024-01-01T10:00:00+01:00' carries a time zone"},
      {"2024-01-01-05", "'2024-01-01-05' carries a time zone"},
  };
  for (const auto& r : refused) {
    const IsoDate iso = ReadIsoDate(r.text);
    EXPECT_FALSE(iso.serial.has_value()) << r.text;
    EXPECT_EQ(iso.refusal.find(r.refusal), 0u) << r.text << ": " << iso.refusal;
  }
}

// Under the locale's rules a year below 100 is read as another day:
// "0012-01-02" was 1 December 2002 under en-US, 12 January under de-DE. A
// day of the form in such a year is refused, naming its year for the reason
// a date field gives any year beyond its range.
TEST(IsoDateTest, ADayOfAYearBelow100IsRefusedWithItsYear) {
  const struct {
    const char* text;
    int year;
  } years[] = {{"0012-01-02", 12}, {"0099-12-31 23:59", 99}, {"0000-02-29", 0}};
  for (const auto& y : years) {
    const IsoDate iso = ReadIsoDate(y.text);
    EXPECT_FALSE(iso.serial.has_value()) << y.text;
    EXPECT_FALSE(iso.other()) << y.text;
    EXPECT_EQ(iso.refusal, "") << y.text;
    EXPECT_EQ(iso.yearBeyondDates.value_or(-1), y.year) << y.text;
  }
  EXPECT_FALSE(ReadIsoDate("0100-01-01").yearBeyondDates.has_value());
}

// Texts of other forms are left to the locale's reading.
TEST(IsoDateTest, OtherFormsAreNeitherReadNorRefused) {
  for (const char* text : {"", "1990-1-02", "1990/01/02", "2/1/1990", "1990-01-02 1:00", "1990-01-02T12",
                           "1990-01-02 12:00:00 PM", "1990-01-02 12:00:00.5", "1990-01-02x", "19900102",
                           "1990-01-0"}) {
    const IsoDate iso = ReadIsoDate(text);
    EXPECT_TRUE(iso.other()) << text << ": " << iso.refusal;
  }
}

}  // namespace
}  // namespace tessel
