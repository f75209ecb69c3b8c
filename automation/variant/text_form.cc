#include "automation/variant/text_form.hpp"

#include <charconv>
#include <cmath>

#include "base/runtime_error.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

// Extra digits read past the kept ones. Only the first of them decides the
// rounding (5 or more rounds up: a tie rounds away from zero), so they need
// not be exact beyond it; 40 keeps a near-tie from being misread.
constexpr int kGuardDigits = 40;

template <typename T>
std::string FormatReal(T value, int precision, const Locale& locale) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0) return "0";

  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), std::fabs(value), std::chars_format::scientific,
                                 precision - 1 + kGuardDigits);
  // buf: "d.ddd...e+XX"
  std::string digits;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  int exponent = 0;
  const char* e = p + 1;
  if (e < end && *e == '+') ++e;  // from_chars takes a minus sign only
  std::from_chars(e, end, exponent);

  if (digits.size() <= static_cast<size_t>(precision)) digits.resize(precision + 1, '0');
  const bool roundUp = digits[precision] >= '5';
  digits.resize(precision);
  if (roundUp) {
    int i = precision - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  std::string out;
  if (value < 0) out.push_back('-');
  const bool exponentForm = exponent >= precision || (exponent < 0 && count - 1 - exponent > precision);
  if (exponentForm) {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back(locale.decimalSeparator);
      out.append(digits, 1);
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out += '0';
    out.push_back(locale.decimalSeparator);
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else if (count <= exponent + 1) {
    out += digits;
    out.append(static_cast<size_t>(exponent + 1 - count), '0');
  } else {
    out.append(digits, 0, exponent + 1);
    out.push_back(locale.decimalSeparator);
    out.append(digits, exponent + 1);
  }
  return out;
}

void AppendNumber(std::string& out, int value, bool pad) {
  if (pad && value < 10) out.push_back('0');
  out += std::to_string(value);
}

}  // namespace

std::string FormatDouble(double value, const Locale& locale) { return FormatReal(value, 15, locale); }

std::string FormatSingle(float value, const Locale& locale) { return FormatReal(value, 7, locale); }

std::string FormatCurrency(int64_t scaled, const Locale& locale) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[5] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                      static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
    int len = 4;
    while (digits[len - 1] == '0') --len;
    out.push_back(locale.decimalSeparator);
    out.append(digits, len);
  }
  return out;
}

std::string FormatDate(double serial, const Locale& locale) {
  if (!IsValidDateSerial(serial)) RaiseRuntimeError(RuntimeErrc::kOverflow);
  const DayAndTime split = SplitSerial(serial);
  std::string out;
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
    if (split.seconds == 0) return out;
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
  return out;
}

}  // namespace tessel
