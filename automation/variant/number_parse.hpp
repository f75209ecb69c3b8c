// Reading a number from text under a locale.
//
// Accepted: white space around the number (space, no-break space, tab, line
// feed, vertical tab, form feed, carriage return); one sign in front or
// behind, with blanks allowed between it and the digits; parentheses for a
// negative number; the locale's currency symbol once in front and any number
// of times behind; thousands separators anywhere after the first digit of the
// whole part; one decimal separator; an exponent E or e with an optional sign,
// right after the digits; or &H (hexadecimal) / &O (octal) and digits alone.
// "D" is no exponent letter. Empty text and blanks are no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

struct Locale;

struct ParsedNumber {
  bool negative = false;
  // &H / &O: the digits' unsigned value; radixOverflow when it exceeds 64 bits.
  bool radix = false;
  bool radixOverflow = false;
  uint64_t radixValue = 0;
  // Decimal: the value is digits x 10^exponent. digits holds no leading or
  // trailing zeros and is empty for zero.
  std::string digits;
  int64_t exponent = 0;
};

std::optional<ParsedNumber> ParseNumber(std::string_view text, const Locale& locale);

// The nearest double; +-infinity beyond its range (and for a radix value
// beyond 64 bits), 0 below it.
double ToDouble(const ParsedNumber& n);
// The nearest single, read from the decimal digits directly.
float ToSingle(const ParsedNumber& n);
// The value times 10^scale rounded half to even to a whole number, or nullopt
// when that lies outside the 64-bit range. Radix values are whole already.
std::optional<int64_t> ToScaledInteger(const ParsedNumber& n, int scale);

}  // namespace tessel
