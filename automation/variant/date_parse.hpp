// Reading a date, a time, or both from text under a locale.
//
// The text is cut into numbers, words and separators. Numbers joined by the
// time separators (":" always, "." unless the locale separates date parts
// with it) form the time, "h:m" or "h:m:s", and one number followed by AM or
// PM is an hour; AM/PM may follow a time and is ignored for hours above 12.
// Blanks, "/", "-", "," and the locale's date separator separate date parts.
// Words are month names or abbreviations (the locale's or English), or AM/PM
// ("A"/"P" too); no other word is accepted.
//
// The date parts, by count:
// - none: the text is a time alone (day 0), or no date at all.
// - one number alone: no date.
// - a month name and a number: the number is the day when it can be one in
//   that month, otherwise the year (day 1).
// - a month name and two numbers: day then year, else year then day.
// - two numbers: month and day of the current year in the locale's order,
//   else in the other order, else month and year (day 1), either way round.
// - three numbers: the locale's order of day, month and year first, then
//   month-day-year; then, when the first number can be a month (1-12),
//   day-month-year before year-month-day, otherwise year-month-day before
//   day-month-year ("14 2 3" is 3 February 2014 in en-US); never the year
//   between.
// A time may stand before or after the date parts, never between two of
// them ("1 2.3 4", "1 2 am 3" and "1/2.5/1990" are no dates). "0.0" alone
// is no time.
// Years of one or two digits: 00-29 are 2000-2029, 30-99 are 1930-1999.
// Days must exist in their month; years run from 100 to 9999.
#pragma once

#include <optional>
#include <string_view>

namespace tessel {

struct Locale;

// The date serial, or nullopt when the text reads as neither date nor time.
std::optional<double> ParseDate(std::string_view text, const Locale& locale);

// The same with the "current year" of dates without a year given (for tests
// and reproducible reads); 0 means the clock's.
std::optional<double> ParseDate(std::string_view text, const Locale& locale, int currentYear);

// The year of the day `text` names when it would read as a date but for that
// year, outside 100-9999 ("1/1/10000", "0099-12-31": 10000, 99), of at most
// five digits; nullopt when it reads as a date, or as none for another reason. For saying why a date
// was refused: the assignment's decision is ParseDate's alone.
std::optional<int> YearBeyondDates(std::string_view text, const Locale& locale, int currentYear = 0);

// The current local year.
int CurrentYear();

}  // namespace tessel
