/*
 * Converts a tagged value to other types, and tests and compares such values. type_ selects which
 * field of u_, or text_, holds the value. The whole-number targets share ToWhole, while ToR8 is
 * the numeric route that ToR4, ToDate and ToBool fall back on. Text is read under the locale
 * current at the time of the call, so the same text can convert differently after a locale change.
 * Values with no such form raise a mismatch and values out of range an overflow; ToText has its
 * own error for Null.
 */
#include "automation/variant/variant.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/runtime_error.hpp"
#include "automation/variant/case_fold.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/date_parse.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "automation/variant/rounding.hpp"
#include "automation/variant/text_form.hpp"

namespace tessel {
namespace {

// Being noreturn, this lets the value-returning functions below end in a call to it without a
// return statement.
[[noreturn]] void Mismatch() { RaiseRuntimeError(RuntimeErrc::kTypeMismatch); }
[[noreturn]] void Overflow() { RaiseRuntimeError(RuntimeErrc::kOverflow); }

ParsedNumber ReadNumberOrMismatch(const std::string& text) {
  auto n = ParseNumber(text, CurrentLocale());
  if (!n) Mismatch();
  return std::move(*n);
}

int64_t InRange(int64_t value, int64_t min, int64_t max) {
  if (value < min || value > max) Overflow();
  return value;
}

// The value as a whole number in [min, max] by the integer rules. Radix text
// ("&HF800") of up to radixBits (16 or 32) bits keeps its high bit as the
// sign: "&HFFFF" is -1 as a 16-bit integer and 65535 as a 32-bit one.
int64_t ToWhole(const Variant& v, int64_t min, int64_t max, int radixBits) {
  switch (v.type()) {
    case VarType::kEmpty: return 0;
    case VarType::kI2: return InRange(v.i2(), min, max);
    case VarType::kI4: return InRange(v.i4(), min, max);
    case VarType::kBool: return v.boolean();
    // Rounding comes before the range check, so 32767.4 still fits a 16-bit target.
    case VarType::kCy: return InRange(RoundScaledHalfEven(v.cy(), 10000), min, max);
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kDate: {
      const double d = v.type() == VarType::kR4 ? static_cast<double>(v.r4()) : v.r8();
      const double r = RoundHalfEven(d);
      // Written so that NaN fails too.
      if (!(r >= static_cast<double>(min) && r <= static_cast<double>(max))) Overflow();
      // Converting a double outside the range of int64_t is undefined, so the check above has to
      // come first.
      return static_cast<int64_t>(r);
    }
    case VarType::kText: {
      const ParsedNumber n = ReadNumberOrMismatch(v.text());
      if (n.radix) {
        // Radix text is limited by its width and not by min and max: for 16 bits the limit is
        // 65535, and "&HF800", which is 63488, wraps to -2048.
        if (n.radixOverflow || n.radixValue > (uint64_t{1} << radixBits) - 1) Overflow();
        if (radixBits == 16) return static_cast<int16_t>(static_cast<uint16_t>(n.radixValue));
        return static_cast<int32_t>(static_cast<uint32_t>(n.radixValue));
      }
      auto whole = ToScaledInteger(n, 0);
      if (!whole) Overflow();
      return InRange(*whole, min, max);
    }
    case VarType::kNull: break;
  }
  Mismatch();
}

// A finite value too large for a float, such as 1e39, is an overflow; an infinity or NaN already
// in the double passes through.
float DoubleToSingle(double d) {
  const auto f = static_cast<float>(d);
  if (std::isinf(f) && !std::isinf(d)) Overflow();
  return f;
}

// The English words in any locale: bare in any letter case, or between "#"
// in capitals only ("#True#" is no truth value).
bool IsTrueWord(std::string_view t) { return t == "#TRUE#" || FoldCase(t) == "true"; }
bool IsFalseWord(std::string_view t) { return t == "#FALSE#" || FoldCase(t) == "false"; }

}  // namespace

int16_t Variant::ToI2() const { return static_cast<int16_t>(ToWhole(*this, -32768, 32767, 16)); }

int32_t Variant::ToI4() const {
  return static_cast<int32_t>(ToWhole(*this, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(), 32));
}

int64_t Variant::ToCy() const {
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kI2: return int64_t{u_.i2} * 10000;
    // Widened before multiplying, since an int32_t times 10000 can exceed 32 bits.
    case VarType::kI4: return int64_t{u_.i4} * 10000;
    case VarType::kBool: return int64_t{u_.b} * 10000;
    case VarType::kCy: return u_.cy;
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kDate: {
      auto cy = RealToCurrency(type_ == VarType::kR4 ? static_cast<double>(u_.r4) : u_.r8);
      if (!cy) Overflow();
      return *cy;
    }
    case VarType::kText: {
      const ParsedNumber n = ReadNumberOrMismatch(text_);
      // The scale of 4 gives ten-thousandths straight from the parsed number; a double in between
      // could not hold all 19 digits of "922337203685477.5807".
      auto cy = ToScaledInteger(n, 4);
      if (!cy) Overflow();
      return *cy;
    }
    case VarType::kNull: break;
  }
  Mismatch();
}

double Variant::ToR8() const {
  switch (type_) {
    case VarType::kEmpty: return 0;
    case VarType::kI2: return u_.i2;
    case VarType::kI4: return u_.i4;
    case VarType::kBool: return u_.b;
    case VarType::kCy: return static_cast<double>(u_.cy) / 10000.0;
    case VarType::kR4: return u_.r4;
    case VarType::kR8:
    case VarType::kDate: return u_.r8;
    case VarType::kText: {
      const double d = ToDouble(ReadNumberOrMismatch(text_));
      // Applies to text only: an infinity already stored as a real is returned above.
      if (std::isinf(d)) Overflow();
      return d;
    }
    case VarType::kNull: break;
  }
  Mismatch();
}

float Variant::ToR4() const {
  switch (type_) {
    case VarType::kR4: return u_.r4;
    // Goes to ToSingle and not through ToR8, since rounding to double and then to single can
    // differ from rounding once.
    case VarType::kText: {
      const float f = ToSingle(ReadNumberOrMismatch(text_));
      if (std::isinf(f)) Overflow();
      return f;
    }
    default: return DoubleToSingle(ToR8());
  }
}

double Variant::ToDate() const {
  switch (type_) {
    case VarType::kDate: return u_.r8;
    case VarType::kText: {
      auto serial = ParseDate(text_, CurrentLocale());
      if (!serial) Mismatch();
      return *serial;
    }
    case VarType::kNull: Mismatch();
    // Other values are converted by ToR8 and taken as serials, so Empty gives day 0.
    default: {
      const double d = ToR8();
      if (!IsValidDateSerial(d)) Overflow();
      return d;
    }
  }
}

int16_t Variant::ToBool() const {
  switch (type_) {
    case VarType::kText: {
      // The truth words are tried first because ToR8 raises a mismatch for text that is no number.
      if (IsTrueWord(text_)) return -1;
      if (IsFalseWord(text_)) return 0;
      return ToR8() != 0 ? -1 : 0;
    }
    case VarType::kBool: return u_.b;
    case VarType::kNull: Mismatch();
    case VarType::kCy: return u_.cy != 0 ? -1 : 0;
    default: return ToR8() != 0 ? -1 : 0;
  }
}

std::string Variant::ToText() const {
  const Locale& locale = CurrentLocale();
  switch (type_) {
    case VarType::kEmpty: return {};
    case VarType::kI2: return std::to_string(u_.i2);
    case VarType::kI4: return std::to_string(u_.i4);
    case VarType::kR4: return FormatSingle(u_.r4, locale);
    case VarType::kR8: return FormatDouble(u_.r8, locale);
    case VarType::kCy: return FormatCurrency(u_.cy, locale);
    case VarType::kDate: return FormatDate(u_.r8, locale);
    case VarType::kText: return text_;
    case VarType::kBool: return FormatBool(u_.b != 0);
    case VarType::kNull: break;
  }
  RaiseRuntimeError(RuntimeErrc::kInvalidUseOfNull);
}

Variant Variant::ChangeType(VarType target) const {
  // Comes before the check below so that Null to Null and Empty to Empty give a copy instead of an
  // error.
  if (target == type_) return *this;
  // Rejecting Null here makes Null to text a mismatch, where a direct call of ToText raises the
  // invalid-use-of-Null error.
  if (target == VarType::kEmpty || target == VarType::kNull || type_ == VarType::kNull) Mismatch();
  switch (target) {
    case VarType::kI2: return Variant(ToI2());
    case VarType::kI4: return Variant(ToI4());
    case VarType::kR4: return Variant(ToR4());
    case VarType::kR8: return Variant(ToR8());
    case VarType::kCy: return Currency(ToCy());
    case VarType::kDate: return Date(ToDate());
    case VarType::kText: return Variant(ToText());
    case VarType::kBool: return Bool(ToBool() != 0);
    default: Mismatch();
  }
}

bool Variant::IsNumeric() const {
  if (isEmpty() || isNumber()) return true;
  if (!isText()) return false;
  auto n = ParseNumber(text_, CurrentLocale());
  // Text too large for a double is not numeric, in step with ToR8, which raises overflow for it.
  return n && !std::isinf(ToDouble(*n));
}

bool Variant::IsDate() const {
  if (type_ == VarType::kDate) return true;
  return isText() && ParseDate(text_, CurrentLocale()).has_value();
}

// No conversion takes place: 1 as kI2 and 1 as kI4 differ. Reals are compared bit by bit, so a NaN
// equals one with the same bits, while 0.0 and -0.0 differ.
bool operator==(const Variant& a, const Variant& b) noexcept {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VarType::kEmpty:
    case VarType::kNull: return true;
    case VarType::kI2: return a.u_.i2 == b.u_.i2;
    case VarType::kI4: return a.u_.i4 == b.u_.i4;
    case VarType::kBool: return a.u_.b == b.u_.b;
    case VarType::kR4: return std::bit_cast<uint32_t>(a.u_.r4) == std::bit_cast<uint32_t>(b.u_.r4);
    case VarType::kR8:
    case VarType::kDate: return std::bit_cast<uint64_t>(a.u_.r8) == std::bit_cast<uint64_t>(b.u_.r8);
    case VarType::kCy: return a.u_.cy == b.u_.cy;
    case VarType::kText: return a.text_ == b.text_;
  }
  return false;
}

}  // namespace tessel
