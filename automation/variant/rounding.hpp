// Rounding to whole numbers with halves to the even neighbour, independent of
// the floating-point rounding mode.
#pragma once

#include <cmath>
#include <cstdint>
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

// A real as currency, in ten-thousandths: rounded half to even at the fifth
// decimal; nullopt outside the currency range and for NaN.
inline std::optional<int64_t> RealToCurrency(double d) {
  const double r = RoundHalfEven(d * 10000.0);
  // 2^63 is exact in a double; the range is [-2^63, 2^63).
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(r);
}

}  // namespace tessel
