// Compare: the value comparison rules of the automation variant.
#include <cmath>
#include <optional>

#include "automation/variant/collation.hpp"
#include "automation/variant/rounding.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

CompareResult FromSign(int s) {
  return s < 0 ? CompareResult::kLess : (s > 0 ? CompareResult::kGreater : CompareResult::kEqual);
}

template <typename T>
CompareResult Order(T a, T b) {
  return a < b ? CompareResult::kLess : (b < a ? CompareResult::kGreater : CompareResult::kEqual);
}

// NaN is ordered after every number and equal to itself, so that a stored
// NaN compares without failing.
CompareResult OrderReals(double a, double b) {
  const bool an = std::isnan(a);
  const bool bn = std::isnan(b);
  if (an || bn) return an && bn ? CompareResult::kEqual : (an ? CompareResult::kGreater : CompareResult::kLess);
  return Order(a, b);
}

bool IsReal(VarType t) { return t == VarType::kR4 || t == VarType::kR8 || t == VarType::kDate; }

double RealOf(const Variant& v) { return v.type() == VarType::kR4 ? static_cast<double>(v.r4()) : v.r8(); }

// Numbers and dates: both hold a value ToR8 gives without failing.
CompareResult CompareNumbers(const Variant& a, const Variant& b) {
  const VarType ta = a.type();
  const VarType tb = b.type();
  if (ta == VarType::kCy || tb == VarType::kCy) {
    // Currency against a real: the real becomes currency first. A real
    // beyond the currency range is beyond every currency value.
    auto scaled = [](const Variant& v) -> std::optional<int64_t> {
      if (v.type() == VarType::kCy) return v.cy();
      if (!IsReal(v.type())) return static_cast<int64_t>(v.ToR8()) * 10000;
      return RealToCurrency(RealOf(v));
    };
    auto sa = scaled(a);
    auto sb = scaled(b);
    if (sa && sb) return Order(*sa, *sb);
    // One side is a real beyond the range (NaN after every number).
    const double beyond = RealOf(sa ? b : a);
    const bool above = std::isnan(beyond) || beyond > 0;
    return above == !sa ? CompareResult::kGreater : CompareResult::kLess;
  }
  if ((ta == VarType::kR4) != (tb == VarType::kR4) && (IsReal(ta) && IsReal(tb))) {
    // A single against a double or date: the double at single precision.
    const float fa = ta == VarType::kR4 ? a.r4() : static_cast<float>(a.r8());
    const float fb = tb == VarType::kR4 ? b.r4() : static_cast<float>(b.r8());
    return OrderReals(fa, fb);
  }
  return OrderReals(a.ToR8(), b.ToR8());
}


}  // namespace

CompareResult Compare(const Variant& a, const Variant& b) {
  if (a.isNull() || b.isNull()) return CompareResult::kNull;
  if (a.isEmpty() && b.isEmpty()) return CompareResult::kEqual;
  if (a.isEmpty()) {
    if (b.isText()) return FromSign(CompareText("", b.text()));
    return CompareNumbers(Variant(int16_t{0}), b);
  }
  if (b.isEmpty()) {
    if (a.isText()) return FromSign(CompareText(a.text(), ""));
    return CompareNumbers(a, Variant(int16_t{0}));
  }
  if (a.isText() && b.isText()) return FromSign(CompareText(a.text(), b.text()));
  // A number or a date is less than every text.
  if (a.isText()) return CompareResult::kGreater;
  if (b.isText()) return CompareResult::kLess;
  return CompareNumbers(a, b);
}

}  // namespace tessel
