#include "tools/tessel/machine_text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/number_parse.hpp"
#include "automation/variant/text_form.hpp"
#include "tools/tessel/commands.hpp"

namespace tessel::cli {
namespace {

// Significant digits of the variant's usual forms of doubles and singles.
constexpr int kDoubleDigits = 15;

template <typename T>
std::string_view ShortestDigits(char (&buf)[64], T value) {
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string_view(buf, static_cast<size_t>(end - buf)) : std::string_view();
}

int SignificantDigits(std::string_view shortest) {
  int digits = 0;
  bool leading = true;
  for (char c : shortest) {
    if (c == 'e') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

void AppendWithSeparator(std::string& out, std::string_view digits, char separator) {
  const size_t start = out.size();
  out.append(digits);
  if (separator != '.') std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '.', separator);
}

// Two digits of a date or time part at text[at], or -1.
int TwoDigits(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

void Append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

const Locale& MachineLocale() {
  static const std::shared_ptr<const Locale> locale = EnUsLocale();
  return *locale;
}

bool AppendExactReal(std::string& out, double value, const Locale& locale) {
  if (!std::isfinite(value)) {
    out += FormatDouble(value, locale);
    return false;
  }
  // The usual form rounds to 15 significant digits: exact exactly when the
  // shortest digits that read back need no more than that (a double's
  // half-unit is far below half a unit of the fifteenth digit).
  char buf[64];
  const std::string_view shortest = ShortestDigits(buf, value);
  if (SignificantDigits(shortest) <= kDoubleDigits) {
    AppendDouble(out, value, locale);
  } else {
    AppendWithSeparator(out, shortest, locale.decimalSeparator);
  }
  return true;
}

bool AppendExactSingle(std::string& out, float value, const Locale& locale) {
  const std::string usual = FormatSingle(value, locale);
  if (!std::isfinite(value)) {
    out += usual;
    return false;
  }
  // A single's half-unit may come close to half a unit of the seventh digit:
  // read the usual form back to know.
  const std::optional<ParsedNumber> read = ParseNumber(usual, locale);
  if (read && ToSingle(*read) == value) {
    out += usual;
  } else {
    char buf[64];
    AppendWithSeparator(out, ShortestDigits(buf, value), locale.decimalSeparator);
  }
  return true;
}

bool AppendIsoDate(std::string& out, double serial) {
  if (!std::isfinite(serial) || !IsValidDateSerial(serial)) return false;
  const DayAndTime split = SplitSerial(serial);
  const CivilDate date = CivilFromDayNumber(split.dayNumber);
  if (date.year < 100 || date.year > 9999) return false;  // a time rounding past the last day
  Append2(out, date.year / 100);
  Append2(out, date.year % 100);
  out.push_back('-');
  Append2(out, date.month);
  out.push_back('-');
  Append2(out, date.day);
  if (split.seconds != 0) {
    out.push_back('T');
    Append2(out, split.seconds / 3600);
    out.push_back(':');
    Append2(out, split.seconds / 60 % 60);
    out.push_back(':');
    Append2(out, split.seconds % 60);
  }
  return true;
}

std::optional<double> ParseIsoDate(std::string_view text) {
  // YYYY-MM-DD
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int c = TwoDigits(text, 0), y = TwoDigits(text, 2), m = TwoDigits(text, 5),
            d = TwoDigits(text, 8);
  if (c < 0 || y < 0 || m < 0 || d < 0) return std::nullopt;
  const int year = c * 100 + y;
  int seconds = 0;
  size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    const int hh = TwoDigits(text, at + 1), mm = TwoDigits(text, at + 4);
    if (hh < 0 || mm < 0 || text.size() < at + 6 || text[at + 3] != ':') return std::nullopt;
    int ss = 0;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      ss = TwoDigits(text, at + 1);
      if (ss < 0) return std::nullopt;
      at += 3;
    }
    if (hh > 23 || mm > 59 || ss > 59) {
      throw CliFailure(fmt::format("'{}' is no time of day", text));
    }
    seconds = hh * 3600 + mm * 60 + ss;
  }
  if (at < text.size()) {
    const std::string_view rest = text.substr(at);
    if (rest == "Z" || ((rest[0] == '+' || rest[0] == '-') && rest.size() >= 3 &&
                        TwoDigits(rest, 1) >= 0)) {
      throw CliFailure(fmt::format(
          "'{}' carries a time zone, which a date field cannot keep: give the local date and time",
          text));
    }
    return std::nullopt;
  }
  if (year < 100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(year, m)) {
    throw CliFailure(fmt::format("'{}' is no day between 0100-01-01 and 9999-12-31", text));
  }
  return SerialFromDayAndSeconds(DayNumberFromCivil(year, m, d), seconds);
}

}  // namespace tessel::cli
