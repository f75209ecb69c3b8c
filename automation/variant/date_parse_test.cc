// Reading dates and times from text.
#include "automation/variant/date_parse.hpp"

#include <gtest/gtest.h>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

// Dates without a year take this one, so the tables do not move with the clock.
constexpr int kYear = 2026;

struct Row {
  const char* text;
  double serial;
};

// The parser uses DayNumberFromCivil too, so an error in it would show only in rows with literal
// serials, such as 25570 for 2 January 1970.
double Day(int y, int m, int d) { return static_cast<double>(DayNumberFromCivil(y, m, d)); }
// May be added to a Day from day 0 on; earlier days count the fraction the other way, so such a
// row needs a literal.
double Time(int h, int m, int s = 0) { return (h * 3600 + m * 60 + s) / 86400.0; }

class DateParseTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE guards the dereference below it. A failure leaves this helper at once, so the
  // remaining rows of that call go unchecked, but the test goes on. The tolerance is far below one
  // second, which is about 1.2e-5 of a day.
  void ExpectRows(const Locale& locale, std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
      auto serial = ParseDate(r.text, locale, kYear);
      ASSERT_TRUE(serial.has_value()) << r.text;
      EXPECT_NEAR(*serial, r.serial, 1e-9) << r.text;
    }
  }
  // Uses EXPECT, so one wrongly accepted text does not hide the others.
  void ExpectRejected(const Locale& locale, std::initializer_list<const char*> texts) {
    for (const char* t : texts) EXPECT_FALSE(ParseDate(t, locale, kYear).has_value()) << t;
  }
  const Locale& enUs = *EnUsLocale();
};

// The serial 12785 is 1 January 1935: 35 cannot be a day in January, so it becomes the year.
TEST_F(DateParseTest, MonthNames) {
  ExpectRows(enUs, {{"2 January, 1970", 25570}, {"2 January 1970", 25570}, {"2 Jan 1970", 25570},
                    {"2/Jan/1970", 25570}, {"2-Jan-1970", 25570}, {"Jan 2, 1990", 32875},
                    {"January 2, 1990", 32875}, {"april 28, 2014", Day(2014, 4, 28)},
                    {"JAN 2", Day(kYear, 1, 2)}, {"2 Jan", Day(kYear, 1, 2)},
                    // No such day in the month: the number is the year.
                    {"Jan 35", 12785}, {"35 Jan", 12785}, {"Jan-35", 12785}, {"35-Jan", 12785},
                    {"Jan/35", 12785}, {"35/Jan", 12785}, {"Feb 30", Day(1930, 2, 1)},
                    // Day then year fails (2001 is no leap year): year then day.
                    {"29-Feb-01", Day(2029, 2, 1)}});
  // Day names are not known words, a month name with three numbers has no reading, and "Janu" is
  // neither the full name nor the three-letter form.
  ExpectRejected(enUs, {"Jan", "Sun, 06 October, 1996", "Jan Feb 2", "2 Jan 3 4", "Janu 2"});
}

// "1/1/100" and "12/31/9999" sit on the two ends of the allowed years. In "0/5/14" month 0 fails,
// and the 0 is then read as the year 2000.
TEST_F(DateParseTest, NumbersOnly) {
  ExpectRows(enUs, {{"1/2/1990", 32875}, {"1970-1-13", 25581}, {"1990-01-02", 32875},
                    {"04/28/2014", Day(2014, 4, 28)}, {"1 2 3", 37623}, {"1 1 0", 36526},
                    {"12 31 29", 47483}, {"1 1 30", 10959}, {"1 1 50", 18264}, {"12 31 99", 36525},
                    {"0/5/14", Day(2000, 5, 14)}, {"1/1/100", -657434}, {"12/31/9999", 2958465},
                    // Two numbers: month and day of the current year, else month and year.
                    {"1 2", Day(kYear, 1, 2)}, {"2 1", Day(kYear, 2, 1)}, {"13 1", Day(kYear, 1, 13)},
                    {"30 2", 10990}, {"2 30", 10990}, {"2/30", 10990}, {"30/2", 10990},
                    {"1 1990", Day(1990, 1, 1)}});
  // With dots, "02.01.1970" is a time in this locale, and 1970 is no valid second. Others fail in
  // the tokenizer, such as "1;2;3", or for a stray separator, such as "1//2".
  ExpectRejected(enUs, {"1", "32 49", "0 49", "2 32 3", "13/32/2014", "1/1/10000", "1/1/99/1",
                        "1 2 3 4", "02.01.1970", "02.01.1970 00:00:00", "12.25.2010", "/1/2", "1/2/",
                        "1//2", "", "   ", "True", "False", "1;2;3", "1*2*3", "1@2@3", "1#2#3",
                        "(1:2)", "<1:2>", "1\\2\\3", "1|2|3", "2/29/2001"});
}

// Digits after a dot are whole minutes, not a fraction: "0.1" is 0:01 and "0.40" is 0:40. "12.25"
// is a time here, not 25 December.
TEST_F(DateParseTest, Times) {
  ExpectRows(enUs, {{"1 am", Time(1, 0)}, {"7A", Time(7, 0)}, {"0.1", Time(0, 1)}, {"0.40", Time(0, 40)},
                    {"2.5", Time(2, 5)}, {"0:1", Time(0, 1)}, {"0:20", Time(0, 20)}, {"3:5", Time(3, 5)},
                    {"00:00 AM", 0}, {"00:00 a", 0}, {"12:59 AM", Time(0, 59)}, {"12:59 A", Time(0, 59)},
                    {"00:00 pm", 0.5}, {"00:00 p", 0.5}, {"12:59 pm", Time(12, 59)},
                    {"12:59 p", Time(12, 59)}, {"13:00 AM", Time(13, 0)}, {"13:00 PM", Time(13, 0)},
                    {"12:30", Time(12, 30)}, {"12:30 PM", Time(12, 30)}, {"12:30 AM", Time(0, 30)},
                    {"23:30", Time(23, 30)}, {"1:30:59", Time(1, 30, 59)}, {"10:55 AM", Time(10, 55)},
                    {"13.50", Time(13, 50)}, {"12.25", Time(12, 25)}, {"12.25.10", Time(12, 25, 10)},
                    {"0.12", Time(0, 12)}, {"1:30PM", Time(13, 30)}});
  // An hour or minute out of range refuses the text outright; "24.12" is not tried again as a
  // date.
  ExpectRejected(enUs, {"0.60", "24.00", "0:60", "24:00", "25:00", "1:2:3:4", "1:", ":1", "1 :2",
                        "24.12", "am", "1:30 xm", "1:30 am pm"});
}

// In "1.2 3 4" the dot makes 1:02 the time and leaves 3 and 4 as month and day. 2:04:12 is 7452
// seconds, or 0.08625 of a day.
TEST_F(DateParseTest, DateAndTimeTogether) {
  ExpectRows(enUs, {{"2013-05-14 02:04:12", 41408.08625}, {"6/30/2011 1:20:34", 40724.05594907407},
                    {"1/2/1990 1:30 PM", 32875 + Time(13, 30)}, {"3 am 1 2", Day(kYear, 1, 2) + Time(3, 0)},
                    {"1 2 3 am", Day(kYear, 1, 2) + Time(3, 0)}, {"1.2 3 4", Day(kYear, 3, 4) + Time(1, 2)},
                    {"3 4 1.2", Day(kYear, 3, 4) + Time(1, 2)}, {"1.2 3 4 5", 38415.0430555556},
                    {"1 2 3 4.5", 37623.1701388889},
                    // Before 30 December 1899 the time still counts forward from midnight.
                    {"12/25/1899 6:00 AM", -5.25}});
  // The time takes one number away, so "1 2 am" leaves a single date number, which is no date. A
  // fraction of a second counts as a fourth time part.
  ExpectRejected(enUs, {"1 2 am", "1 am 2", "2013-05-14 02:04:12.017000000", "1:00 2:00 1/2/1990"});
}

TEST_F(DateParseTest, ThreeNumbersTryYearFirstWhenTheFirstCannotBeAMonth) {
  ExpectRows(enUs, {// The first can be a month: month-day-year, then day-month-year.
                    {"1 2 3", Day(2003, 1, 2)}, {"12/31/29", Day(2029, 12, 31)},
                    {"2 13 30", Day(1930, 2, 13)},
                    // It cannot: year-month-day before day-month-year.
                    {"14 2 3", 41673}, {"13/2/3", Day(2013, 2, 3)}, {"31-12-5", Day(1931, 12, 5)},
                    {"0/5/14", Day(2000, 5, 14)}, {"99 1 2", Day(1999, 1, 2)},
                    {"2014/2/3", Day(2014, 2, 3)}, {"30 2 1", Day(1930, 2, 1)},
                    // No such day as year-month-day: day-month-year.
                    {"14 2 31", Day(1931, 2, 14)}, {"25/12/2020", Day(2020, 12, 25)}});
  // Each fails in every order tried: "31 2 30" would need 30 or 31 February, and 2029 in "29 2 29"
  // is no leap year.
  ExpectRejected(enUs, {"13 13 3", "32 13 1", "14 0 3", "2 32 3", "31 2 30", "29 2 29"});

  auto de = LoadLocale("de_DE");
  // Fatal, because the pointer is dereferenced next; without the locale the test fails rather than
  // skips.
  ASSERT_NE(de, nullptr) << "the de_DE locale is not installed";
  // The locale's own order (day first) comes before every other.
  ExpectRows(*de, {{"14.2.3", Day(2003, 2, 14)}, {"14 2 3", Day(2003, 2, 14)},
                   {"2.14.3", Day(2003, 2, 14)}, {"2014.2.3", Day(2014, 2, 3)},
                   {"31 2 5", Day(1931, 2, 5)}, {"0.5.14", Day(2000, 5, 14)}});
}

// In "1 2.3 4" the time 2:03 follows the 1, so the 4 would split the date.
TEST_F(DateParseTest, ATimeMayNotStandBetweenTheDateParts) {
  ExpectRejected(enUs, {"1 2.3 4", "1 2 am 3", "1/2.5/1990", "1 2:30 1990", "Jan 1:30 2",
                        "2 1:30 Jan 1990", "0.0", "00.00", "0.0.0"});
  // "0:0", "0.0 am" and "1/2/1990 0.0" mark the limits of the "0.0" rule: a colon, a meridiem or a
  // date part each makes the zero time count.
  ExpectRows(enUs, {{"1/2/1990 12:30:45", 32875 + Time(12, 30, 45)},
                    {"12:30:45 1/2/1990", 32875 + Time(12, 30, 45)},
                    {"Jan 2 1990 1 pm", 32875 + Time(13, 0)}, {"1 pm Jan 2 1990", 32875 + Time(13, 0)},
                    {"0:0", 0}, {"0.0 am", 0}, {"1/2/1990 0.0", 32875}});
  auto de = LoadLocale("de_DE");
  ASSERT_NE(de, nullptr) << "the de_DE locale is not installed";
  // These use ":" because "." joins date parts in this locale and would make no time.
  ExpectRejected(*de, {"1 2:3 4", "1.2 13:30 1990"});
  ExpectRows(*de, {{"1.2.1990 12:30:45", 32905 + Time(12, 30, 45)}});
}

// "1/2/1990" is 32905, 1 February, here but 32875, 2 January, in en-US. The two spellings of the
// month differ only in case, including the byte above 0x7F, so they exercise FoldCase beyond
// ASCII.
TEST_F(DateParseTest, GermanReadsDotSeparatedDatesDayFirst) {
  auto de = LoadLocale("de_DE");
  ASSERT_NE(de, nullptr) << "the de_DE locale is not installed";
  ExpectRows(*de, {{"02.01.1970", 25570}, {"02.01.1970 00:00:00", 25570}, {"2.1.1970 13:30", 25570 + Time(13, 30)},
                   {"1.2", Day(kYear, 2, 1)}, {"13:50", Time(13, 50)}, {"3. M\xE4rz 2020", 43893},
                   {"3 M\xC4RZ 2020", 43893}, {"3 mar 2020", 43893}, {"1/2/1990", 32905}});
  // "13.50" is a time in en-US, but here it is two date numbers, neither of which can be a month.
  ExpectRejected(*de, {"13.50", "32.1.2000", "1.2.3.4"});
}

}  // namespace
}  // namespace tessel
