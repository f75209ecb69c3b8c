#include "tools/tessel/machine_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/iso_date.hpp"
#include "automation/variant/number_parse.hpp"
#include "automation/variant/text_form.hpp"
#include "engine/errors/refused_value.hpp"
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
  const IsoDate iso = ReadIsoDate(text);
  std::string refusal = IsoDateRefusal(iso, text);
  if (!refusal.empty()) throw CliFailure(std::move(refusal));
  return iso.serial;
}

}  // namespace tessel::cli
