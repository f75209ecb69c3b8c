// Rounding to whole numbers with halves to the even neighbour, independent of
// the floating-point rounding mode.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace tessel {

inline double RoundHalfEven(double d) {
  const double r = std::round(d);  // halves away from zero
  if (std::fabs(d - std::trunc(d)) == 0.5) return 2.0 * std::round(d / 2.0);
  return r;
}

// scaled / unit rounded half to even (unit > 0).
inline int64_t RoundScaledHalfEven(int64_t scaled, int64_t unit) {
  int64_t q = scaled / unit;
  const int64_t r = scaled % unit;  // same sign as scaled
  const int64_t twice = 2 * (r < 0 ? -r : r);
  if (twice > unit || (twice == unit && (q & 1) != 0)) q += scaled < 0 ? -1 : 1;
  return q;
}

// The exact products below need 67 bits.
__extension__ typedef unsigned __int128 Uint128;

// A real as currency, in ten-thousandths: the exact product of the double's
// binary value and 10,000 (not the product rounded to a double), rounded
// half to even; nullopt outside the currency range and for NaN and the
// infinities. The one rule wherever a real becomes currency.
inline std::optional<int64_t> RealToCurrency(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  if (d == 0) return 0;
  // d = mantissa * 2^exponent with a 53-bit whole mantissa.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(d), &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const Uint128 product = static_cast<Uint128>(mantissa) * 10000;  // < 2^67
  // No fraction bits left: |d| >= 2^52, far beyond the currency range.
  if (exponent >= 0) return std::nullopt;
  Uint128 whole = 0;
  if (exponent > -70) {
    const int shift = -exponent;
    whole = product >> shift;
    const Uint128 rest = product - (whole << shift);
    const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }  // else the product is below 2^-2: 0
  const Uint128 limit = static_cast<Uint128>(1) << 63;
  if (d < 0) {
    if (whole > limit) return std::nullopt;
    return whole == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(whole);
  }
  if (whole >= limit) return std::nullopt;
  return static_cast<int64_t>(whole);
}

}  // namespace tessel
