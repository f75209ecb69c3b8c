// The automation date: days from 30 December 1899, the fraction the time of
// day. For a negative serial the fraction is still a time after midnight of
// the day its whole part names: -5.25 is 25 December 1899, 06:00.
#pragma once

#include <cstdint>

namespace tessel {

// 1 January 100 and 31 December 9999.
inline constexpr double kMinDateSerial = -657434.0;
inline constexpr double kMaxDateSerial = 2958465.0;

// A serial whose day lies in the range (any time of that day).
inline bool IsValidDateSerial(double serial) {
  return serial > kMinDateSerial - 1.0 && serial < kMaxDateSerial + 1.0;
}

struct CivilDate {
  int year;
  int month;  // 1-12
  int day;    // 1-31
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// The day number (the whole part of the serial) of a proleptic Gregorian date.
int64_t DayNumberFromCivil(int year, int month, int day);
CivilDate CivilFromDayNumber(int64_t dayNumber);
// The serial of a day and a time of day in seconds (0 <= seconds < 86400).
double SerialFromDayAndSeconds(int64_t dayNumber, int seconds);

// A serial split into its day and its time rounded to the nearest second; a
// time that rounds to 24:00 moves to the next day.
struct DayAndTime {
  int64_t dayNumber;
  int seconds;
};
DayAndTime SplitSerial(double serial);

}  // namespace tessel
