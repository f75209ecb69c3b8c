// Whether a whole-number, currency or single field would change a real it is
// given.
//
// The Field assignment rounds a real into these fields (2.5 into an integer
// stores 2, 0.12345 into currency 0.1234). The people-facing layers (the
// table API, the Python module, the SQL table) store what they are given or
// nothing, so they ask here first and refuse with 310 and this reason; the
// object's own members keep the assignment's rounding.
//
// A single field takes a real to single precision, but none so near 0 that
// it would be stored as 0 (1e-50). A whole-number field
// takes only a real that is a whole number. Currency
// takes a real that is, to the double's own precision, a number of
// ten-thousandths: 0.1 and 19.99 have no exact binary value, and a sum such
// as 0.1 + 0.2 misses 0.3 in its last bit, so a real within a few units in
// its last place of the double nearest to a four-decimal number is taken as
// that number; 0.12345 is refused.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "automation/variant/rounding.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

namespace inexact_real_detail {

// How far, in units in the last place, a real may sit from the double
// nearest its four-decimal value: the rounding of a few operations.
inline constexpr int kUlps = 4;

template <typename Real>
std::string Shortest(Real value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

template <typename Real>
bool NearTenThousandths(Real value) {
  const std::optional<int64_t> scaled = RealToCurrency(static_cast<double>(value));
  if (!scaled) return true;  // out of range or not finite: the assignment refuses it
  const auto nearest = static_cast<Real>(static_cast<double>(*scaled) / 10000.0);
  const Real magnitude = std::fabs(value);
  const Real ulp = std::nextafter(magnitude, std::numeric_limits<Real>::infinity()) - magnitude;
  return std::fabs(value - nearest) <= kUlps * ulp;
}

template <typename Real>
std::string Reason(int16_t type, Real value) {
  if (!std::isfinite(value)) return {};
  switch (type) {
    case kTypeInteger:
    case kTypeLong:
      if (value == std::trunc(value)) return {};
      return Shortest(value) + " is not a whole number; the field holds whole numbers only";
    case kTypeCurrency:
      if (NearTenThousandths(value)) return {};
      return Shortest(value) + " has more than four decimal places; the field holds ten-thousandths";
    case kTypeSingle:
      // A single keeps a real to its own precision, fewer digits of it near
      // its smallest numbers, but nothing of one nearer 0 than half its
      // smallest: that would be stored as 0. (The text of any single reads
      // back as that single, so what export writes imports again.)
      if constexpr (std::is_same_v<Real, double>) {
        if (value != 0 && static_cast<float>(value) == 0) {
          return Shortest(value) + " is nearer 0 than a single field keeps any number but 0 (" +
                 Shortest(std::numeric_limits<float>::denorm_min()) + "); a double field holds it";
        }
      }
      return {};
    default:
      return {};
  }
}

}  // namespace inexact_real_detail

// Why a number or date field refuses a real that is no finite number: a
// number field's assignment takes one and Update's check refuses it, naming
// no field, so a layer above asks here first; a date field's assignment
// refuses it. Empty for a finite real, or for another field.
inline std::string NotFiniteRealReason(int16_t type, double value) {
  if (std::isfinite(value) || !(IsNumericType(type) || type == kTypeDate)) return {};
  return inexact_real_detail::Shortest(value) + " is not a finite number; no " +
         (type == kTypeDate ? "date" : "number") + " field holds it";
}

// Why a field of `type` would store a real other than `value`; empty when it
// stores the value as given, or when the assignment refuses it anyway (not
// finite, out of the field's range).
inline std::string InexactRealReason(int16_t type, double value) {
  return inexact_real_detail::Reason(type, value);
}
inline std::string InexactRealReason(int16_t type, float value) {
  return inexact_real_detail::Reason(type, value);
}

}  // namespace tessel
