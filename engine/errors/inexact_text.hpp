// Whether a number field would store another number than the text it is
// given says, read under a locale.
//
// The Field assignment reads text by the locale's rules, which take a
// thousands separator anywhere after the first digit: under en-US "1,5"
// reads as 15, under de-DE "1.5" reads as 15, and "2.5" into an integer is
// rounded to 2. The people-facing layers (the command line's values and
// search items, the table API and so the Python module) store what the text
// says or nothing, so they ask here first and refuse with this reason; the
// object's own members keep the assignment's reading.
//
// Refused, for a text the locale reads as a decimal number:
//   - a thousands separator that does not group the whole part in threes
//     ("1,5", "12,34", "1,000.5,0");
//   - under a locale whose decimal separator is not the point, a text
//     without a comma that a reader of the point would take for another
//     number ("1.500" is 1500 under de-DE, 1.5 with a decimal point);
//   - a fraction for an integer or long field, a fifth decimal for currency,
//     a number too near 0 for a single field to keep (1e-50 would be 0).
// Text that is no number, and &H/&O numbers, are left to the assignment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/inexact_real.hpp"

namespace tessel {

namespace inexact_text_detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether every thousands separator among the digits groups the whole part
// in threes, with the first group one to three digits.
inline bool GroupsInThrees(std::string_view text, char separator, char decimal) {
  const size_t first = text.find_first_of("0123456789");
  const size_t last = text.find_last_of("0123456789");
  if (first == std::string_view::npos || separator == '\0') return true;
  const std::string_view digits = text.substr(first, last - first + 1);
  const size_t point = digits.find(decimal);
  if (digits.find(separator, point == std::string_view::npos ? digits.size() : point) !=
      std::string_view::npos) {
    return false;  // a separator after the decimal separator
  }
  const std::string_view whole = digits.substr(0, point);
  size_t group = 0;
  bool grouped = false;
  for (size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (IsDigit(c)) {
      ++group;
      continue;
    }
    if (c != separator) break;  // an exponent or a sign ends the whole part
    if (group == 0 || group > 3 || (grouped && group != 3)) return false;
    grouped = true;
    group = 0;
  }
  return !grouped || group == 3;
}

inline bool SameNumber(const ParsedNumber& a, const ParsedNumber& b) {
  return a.negative == b.negative && a.digits == b.digits && a.exponent == b.exponent;
}

inline std::string Quoted(char c) { return std::string("'") + c + "'"; }

}  // namespace inexact_text_detail

// Why a field of `type` would store another number than `text` says under
// `locale`; empty when it stores that number, when the field holds no number,
// or when the assignment refuses the text anyway. `text` is code page 1252.
inline std::string InexactNumberTextReason(int16_t type, std::string_view text, const Locale& locale) {
  using namespace inexact_text_detail;
  if (!IsNumericType(type)) return {};
  const std::optional<ParsedNumber> n = ParseNumber(text, locale);
  if (!n || n->radix) return {};
  const std::string shown(text);
  if (!GroupsInThrees(text, locale.thousandsSeparator, locale.decimalSeparator)) {
    return "'" + shown + "' has a thousands separator " + Quoted(locale.thousandsSeparator) +
           " that does not group digits in threes (the decimal separator is " +
           Quoted(locale.decimalSeparator) + ")";
  }
  if (locale.decimalSeparator != '.' && text.find(',') == std::string_view::npos) {
    const std::optional<ParsedNumber> pointed = ParseNumber(text, *EnUsLocale());
    if (pointed && !pointed->radix && !SameNumber(*n, *pointed)) {
      return "'" + shown + "' is ambiguous: the locale's " + Quoted(locale.thousandsSeparator) +
             " separates thousands, but a reader of the decimal point reads another number; write "
             "it without " + Quoted(locale.thousandsSeparator);
    }
  }
  const int64_t decimals = n->digits.empty() || n->exponent >= 0 ? 0 : -n->exponent;
  if ((type == kTypeInteger || type == kTypeLong) && decimals > 0) {
    return "'" + shown + "' is not a whole number; the field holds whole numbers only";
  }
  if (type == kTypeCurrency && decimals > 4) {
    return "'" + shown + "' has more than four decimal places; the field holds ten-thousandths";
  }
  if (type == kTypeSingle) {
    const std::string tooNear = InexactRealReason(kTypeSingle, ToDouble(*n));
    if (!tooNear.empty()) return "'" + shown + "': " + tooNear;
  }
  return {};
}

}  // namespace tessel
