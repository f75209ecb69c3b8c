// The text forms of values under a locale.
//
// Reals: rounded to 15 significant digits (singles 7), a tie in the exact
// binary value rounding away from zero; trailing zeros dropped; "0" before a
// leading decimal separator; the locale's decimal separator and never a
// thousands separator. Exponent form ("1.2E+15", "5.6789E-12", at least two
// exponent digits) from 10^15 up (singles 10^7), and for small values that
// would need more than 15 (7) digits after the decimal separator. Negative
// zero prints as "0"; NaN and the infinities as "NaN", "Inf" and "-Inf".
// Currency: all its (up to four) decimals, without trailing zeros.
// Dates: the locale's short date, then the time in long form; midnight gives
// the date alone, day 0 the time alone ("12:00:00 AM" for serial 0).
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

struct Locale;

std::string FormatDouble(double value, const Locale& locale);
std::string FormatSingle(float value, const Locale& locale);
std::string FormatCurrency(int64_t scaled, const Locale& locale);
// Throws Overflow for a serial outside 1 January 100 to 31 December 9999.
std::string FormatDate(double serial, const Locale& locale);
// The same forms appended to `out`, for writers of many values. AppendDate
// throws as FormatDate does, having appended nothing.
void AppendDouble(std::string& out, double value, const Locale& locale);
void AppendSingle(std::string& out, float value, const Locale& locale);
void AppendCurrency(std::string& out, int64_t scaled, const Locale& locale);
void AppendDate(std::string& out, double serial, const Locale& locale);
// Truth values: "True" and "False" in every locale.
inline std::string FormatBool(bool value) { return value ? "True" : "False"; }

}  // namespace tessel
