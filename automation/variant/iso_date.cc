/*
 * Turns text in the ISO date form into a serial, a refusal or a year below 100, and gives an empty
 * result for text in another form. The layout is checked from left to right, then the time,
 * whatever follows it, and last the day, so the first failing check decides the answer.
 */
#include "automation/variant/iso_date.hpp"

#include "automation/variant/date_serial.hpp"
#include "base/trim_spaces.hpp"

namespace tessel {
namespace {

// Two digits at text[at], or -1.
int TwoDigits(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

IsoDate Refused(std::string_view text, std::string_view why) {
  return IsoDate{std::nullopt, "'" + std::string(text) + "' " + std::string(why)};
}

}  // namespace

IsoDate ReadIsoDate(std::string_view given) {
  // Outer spaces are no part of a date, as they are none of a number (a
  // cell of a file, a value Update checks); a refusal quotes the text as
  // given.
  const std::string_view text = TrimSpaces(given);
  // YYYY-MM-DD
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
  const int c = TwoDigits(text, 0), y = TwoDigits(text, 2), m = TwoDigits(text, 5), d = TwoDigits(text, 8);
  if (c < 0 || y < 0 || m < 0 || d < 0) return {};
  const int year = c * 100 + y;
  int seconds = 0;
  size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    const int hh = TwoDigits(text, at + 1), mm = TwoDigits(text, at + 4);
    // A valid minute proves that the text reaches past at + 3, so the colon must be tested after
    // it.
    if (hh < 0 || mm < 0 || text[at + 3] != ':') return {};
    int ss = 0;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      ss = TwoDigits(text, at + 1);
      if (ss < 0) return {};
      at += 3;
    }
    if (hh > 23 || mm > 59 || ss > 59) return Refused(given, "is no time of day");
    seconds = hh * 3600 + mm * 60 + ss;
  }
  if (at < text.size()) {
    const std::string_view rest = text.substr(at);
    // An offset directly behind the date counts as well: "2024-01-01-05" leaves "-05" and is
    // refused here.
    if (rest == "Z" || ((rest[0] == '+' || rest[0] == '-') && TwoDigits(rest, 1) >= 0)) {
      return Refused(given,
                     "carries a time zone, which a date field cannot keep: give the local date and time");
    }
    return {};
  }
  // The month is tested first because DaysInMonth indexes a table with it.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(year, m)) {
    return Refused(given, "is no day between 0100-01-01 and 9999-12-31");
  }
  // Comes after the day check, so "0099-02-30" is refused as no day and only real days report
  // their year.
  if (year < 100) return IsoDate{std::nullopt, {}, year};
  return IsoDate{SerialFromDayAndSeconds(DayNumberFromCivil(year, m, d), seconds), {}};
}

}  // namespace tessel
