/*
 * Converts calendar dates to day numbers and back, and joins a day number with a time of day into
 * one serial or splits it again. The calendar part counts in 400-year eras whose years start in
 * March, so a leap day falls at the end of its year.
 */
#include "automation/variant/date_serial.hpp"

#include <cmath>

namespace tessel {
namespace {

// Days from 1 January 1970 to 30 December 1899 (day number 0).
constexpr int64_t kEpochShift = 25569;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must be 1 to 12.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Civil <-> days since 1970-01-01 over eras of 400 years.
int64_t DayNumberFromCivil(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: y = -1 gives -400 / 400 = -1, leaving yoe = 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kEpochShift;
}

CivilDate CivilFromDayNumber(int64_t dayNumber) {
  const int64_t z = dayNumber - kEpochShift + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

double SerialFromDayAndSeconds(int64_t dayNumber, int seconds) {
  const double time = seconds / 86400.0;
  // Day -5 at 21600 seconds gives -5.25; adding the time would give -4.75, which SplitSerial reads
  // as day -4.
  return dayNumber < 0 ? static_cast<double>(dayNumber) - time : static_cast<double>(dayNumber) + time;
}

DayAndTime SplitSerial(double serial) {
  double whole = std::trunc(serial);
  double fraction = std::fabs(serial - whole);
  auto seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  auto day = static_cast<int64_t>(whole);
  // At 23:59:59.6 the fraction rounds to 86400 seconds. The day goes up by one for negative days
  // too.
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  return {day, static_cast<int>(seconds)};
}

}  // namespace tessel
