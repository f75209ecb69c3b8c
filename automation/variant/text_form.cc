#include "automation/variant/text_form.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/runtime_error.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

// Extra digits read past the kept ones when two are not enough. Only the
// first of them decides the rounding (5 or more rounds up: a tie rounds away
// from zero), so they need not be exact beyond it; 40 keeps a near-tie from
// being misread.
constexpr int kGuardDigits = 40;

// The significant digits of a magnitude, rounded to `precision` of them,
// trailing zeros dropped, and the decimal exponent of the first.
struct Rounded {
  char digits[24];
  int count;
  int exponent;
};

// Reads "d.ddd...e+XX" from to_chars: keeps `precision` digits and returns
// the next two ('0' past the end) for the rounding.
template <size_t N>
void ReadScientific(const char* begin, const char* end, int precision, Rounded& r, char (&next)[N]) {
  int count = 0;
  const char* p = begin;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') continue;
    if (count < precision) {
      r.digits[count] = *p;
    } else if (count < precision + static_cast<int>(N)) {
      next[count - precision] = *p;
    }
    ++count;
  }
  for (int i = count; i < precision; ++i) r.digits[i] = '0';
  for (int i = std::max(count - precision, 0); i < static_cast<int>(N); ++i) next[i] = '0';
  const char* e = p + 1;
  if (e < end && *e == '+') ++e;  // from_chars takes a minus sign only
  r.exponent = 0;
  std::from_chars(e, end, r.exponent);
}

template <typename T>
Rounded RoundDigits(T magnitude, int precision) {
  Rounded r;
  char buf[128];
  char next[2];
  // Two digits past the kept ones, correctly rounded, decide the rounding
  // unless they read "50": the exact value lies within half a unit of their
  // last digit, so 51 and up is past the tie and 49 and down short of it.
  std::to_chars_result written =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision + 1);
  ReadScientific(buf, written.ptr, precision, r, next);
  bool roundUp = next[0] >= '5';
  if (next[0] == '5' && next[1] == '0') {
    // Near a tie: the exact binary value's own digits decide.
    char first[1];
    written = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                            precision - 1 + kGuardDigits);
    ReadScientific(buf, written.ptr, precision, r, first);
    roundUp = first[0] >= '5';
  }
  if (roundUp) {
    int i = precision - 1;
    while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
    if (i < 0) {
      r.digits[0] = '1';  // the others are zeros already
      ++r.exponent;
    } else {
      ++r.digits[i];
    }
  }
  r.count = precision;
  while (r.count > 1 && r.digits[r.count - 1] == '0') --r.count;
  return r;
}

template <typename T>
void AppendReal(std::string& out, T value, int precision, const Locale& locale) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Inf" : "Inf";
    return;
  }
  if (value == 0) {
    out.push_back('0');
    return;
  }
  const Rounded r = RoundDigits(std::fabs(value), precision);
  const char* digits = r.digits;
  const int count = r.count, exponent = r.exponent;

  if (value < 0) out.push_back('-');
  const bool exponentForm = exponent >= precision || (exponent < 0 && count - 1 - exponent > precision);
  if (exponentForm) {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back(locale.decimalSeparator);
      out.append(digits + 1, static_cast<size_t>(count - 1));
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out.push_back('0');
    char e[8];
    const auto [eEnd, eEc] = std::to_chars(e, e + sizeof e, magnitude);
    out.append(e, eEnd);
  } else if (exponent < 0) {
    out.push_back('0');
    out.push_back(locale.decimalSeparator);
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<size_t>(count));
  } else if (count <= exponent + 1) {
    out.append(digits, static_cast<size_t>(count));
    out.append(static_cast<size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, static_cast<size_t>(exponent + 1));
    out.push_back(locale.decimalSeparator);
    out.append(digits + exponent + 1, static_cast<size_t>(count - exponent - 1));
  }
}

void AppendNumber(std::string& out, int value, bool pad) {
  if (pad && value < 10) out.push_back('0');
  char buf[12];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

}  // namespace

void AppendDouble(std::string& out, double value, const Locale& locale) {
  AppendReal(out, value, 15, locale);
}

void AppendSingle(std::string& out, float value, const Locale& locale) {
  AppendReal(out, value, 7, locale);
}

std::string FormatDouble(double value, const Locale& locale) {
  std::string out;
  AppendDouble(out, value, locale);
  return out;
}

std::string FormatSingle(float value, const Locale& locale) {
  std::string out;
  AppendSingle(out, value, locale);
  return out;
}

void AppendCurrency(std::string& out, int64_t scaled, const Locale& locale) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  if (negative) out.push_back('-');
  char whole[24];
  const auto [end, ec] = std::to_chars(whole, whole + sizeof whole, magnitude / 10000);
  out.append(whole, end);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[5] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                      static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
    int len = 4;
    while (digits[len - 1] == '0') --len;
    out.push_back(locale.decimalSeparator);
    out.append(digits, len);
  }
}

std::string FormatCurrency(int64_t scaled, const Locale& locale) {
  std::string out;
  AppendCurrency(out, scaled, locale);
  return out;
}

std::string FormatDate(double serial, const Locale& locale) {
  std::string out;
  AppendDate(out, serial, locale);
  return out;
}

void AppendDate(std::string& out, double serial, const Locale& locale) {
  if (!IsValidDateSerial(serial)) RaiseRuntimeError(RuntimeErrc::kOverflow);
  const DayAndTime split = SplitSerial(serial);
  if (split.dayNumber != 0) {
    const CivilDate date = CivilFromDayNumber(split.dayNumber);
    const char sep = locale.dateSeparator;
    const bool pad = locale.padDayAndMonth;
    switch (locale.dateOrder) {
      case DateOrder::kMonthDayYear:
        AppendNumber(out, date.month, pad); out.push_back(sep);
        AppendNumber(out, date.day, pad); out.push_back(sep);
        AppendNumber(out, date.year, false);
        break;
      case DateOrder::kDayMonthYear:
        AppendNumber(out, date.day, pad); out.push_back(sep);
        AppendNumber(out, date.month, pad); out.push_back(sep);
        AppendNumber(out, date.year, false);
        break;
      case DateOrder::kYearMonthDay:
        AppendNumber(out, date.year, false); out.push_back(sep);
        AppendNumber(out, date.month, pad); out.push_back(sep);
        AppendNumber(out, date.day, pad);
        break;
    }
    if (split.seconds == 0) return;
    out.push_back(' ');
  }
  const int hour = split.seconds / 3600;
  const int minute = split.seconds / 60 % 60;
  const int second = split.seconds % 60;
  if (locale.twelveHourClock) {
    AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, locale.padHour);
  } else {
    AppendNumber(out, hour, locale.padHour);
  }
  out.push_back(locale.timeSeparator);
  AppendNumber(out, minute, true);
  out.push_back(locale.timeSeparator);
  AppendNumber(out, second, true);
  if (locale.twelveHourClock) {
    out.push_back(' ');
    out += hour < 12 ? locale.amDesignator : locale.pmDesignator;
  }
}

}  // namespace tessel
