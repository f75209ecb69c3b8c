// The automation variant: one value of empty, null, 16-bit integer, 32-bit
// integer, single, double, currency, date, text (8-bit, code page 1252) or
// truth value. Conversions and comparisons follow the automation rules under
// the current locale.
//
// Numeric subtypes live inline; only text may allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// The automation subtype numbers. DO NOT CHANGE: they cross the interface and
// the bus wire form.
enum class VarType : uint16_t {
  kEmpty = 0,
  kNull = 1,
  kI2 = 2,
  kI4 = 3,
  kR4 = 4,
  kR8 = 5,
  kCy = 6,
  kDate = 7,
  kText = 8,
  kBool = 11,
};

class Variant {
 public:
  Variant() noexcept = default;  // empty
  Variant(int16_t v) noexcept : type_(VarType::kI2) { u_.i2 = v; }
  Variant(int32_t v) noexcept : type_(VarType::kI4) { u_.i4 = v; }
  Variant(float v) noexcept : type_(VarType::kR4) { u_.r4 = v; }
  Variant(double v) noexcept : type_(VarType::kR8) { u_.r8 = v; }
  Variant(bool v) noexcept : type_(VarType::kBool) { u_.b = v ? -1 : 0; }
  Variant(const char* text) : type_(VarType::kText), text_(text) {}
  Variant(std::string text) noexcept : type_(VarType::kText), text_(std::move(text)) {}
  Variant(std::string_view text) : type_(VarType::kText), text_(text) {}

  Variant(const Variant&) = default;
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  // Two values without text (every subtype but text keeps it empty) copy no
  // text. The text is copied first: a copy that runs out of memory leaves
  // the value as it was.
  Variant& operator=(const Variant& other) {
    if (!other.text_.empty() || !text_.empty()) text_ = other.text_;
    type_ = other.type_;
    u_ = other.u_;
    return *this;
  }

  static Variant Empty() noexcept { return Variant(); }
  static Variant Null() noexcept {
    Variant v;
    v.type_ = VarType::kNull;
    return v;
  }
  // Currency: the value times 10,000.
  static Variant Currency(int64_t scaled) noexcept {
    Variant v;
    v.type_ = VarType::kCy;
    v.u_.cy = scaled;
    return v;
  }
  // Date: days from 30 December 1899, the fraction the time of day.
  static Variant Date(double serial) noexcept {
    Variant v;
    v.type_ = VarType::kDate;
    v.u_.r8 = serial;
    return v;
  }
  static Variant Bool(bool b) noexcept { return Variant(b); }

  VarType type() const noexcept { return type_; }
  bool isEmpty() const noexcept { return type_ == VarType::kEmpty; }
  bool isNull() const noexcept { return type_ == VarType::kNull; }
  bool isText() const noexcept { return type_ == VarType::kText; }
  // A number of any numeric subtype: integers, reals, currency, truth value.
  bool isNumber() const noexcept {
    switch (type_) {
      case VarType::kI2: case VarType::kI4: case VarType::kR4: case VarType::kR8:
      case VarType::kCy: case VarType::kBool:
        return true;
      default:
        return false;
    }
  }

  // Raw payloads. REQUIRES: type() is the matching subtype.
  int16_t i2() const noexcept { return u_.i2; }
  int32_t i4() const noexcept { return u_.i4; }
  float r4() const noexcept { return u_.r4; }
  double r8() const noexcept { return u_.r8; }
  int64_t cy() const noexcept { return u_.cy; }
  double date() const noexcept { return u_.r8; }
  int16_t boolean() const noexcept { return u_.b; }  // -1 True, 0 False
  const std::string& text() const noexcept { return text_; }

  // Conversions by the automation rules. Integers round half to even and
  // check the range after rounding; currency rounds half to even at the fifth
  // decimal; text reads as a number or date under the current locale.
  // Empty converts to 0 (or empty text). Failures throw tessel::Error:
  // 6 Overflow for a value out of range, 13 Type mismatch for text that does
  // not read as the target type and for null.
  int16_t ToI2() const;
  int32_t ToI4() const;
  int64_t ToCy() const;  // scaled by 10,000
  float ToR4() const;
  double ToR8() const;
  double ToDate() const;
  int16_t ToBool() const;  // -1 or 0
  // The text form under the current locale ("True"/"False", 15 significant
  // digits for doubles, 7 for singles, the locale's short date...). Null has
  // no text form: it throws 94 Invalid use of Null.
  std::string ToText() const;
  // Converts to any subtype; kEmpty and kNull are accepted only from
  // themselves.
  Variant ChangeType(VarType target) const;

  // "Numeric": a number of any numeric subtype, empty, or text that reads as
  // a number (spaces around it allowed). Empty text, null and dates are not.
  bool IsNumeric() const;
  // "Date": a date, or text that reads as a date or a time.
  bool IsDate() const;

  // Identity: same subtype and same payload (not the automation comparison).
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  VarType type_ = VarType::kEmpty;
  union Payload {
    int16_t i2;
    int32_t i4;
    float r4;
    double r8;  // also the date serial
    int64_t cy;
    int16_t b;
  } u_{.cy = 0};
  std::string text_;
};

// The automation comparison of two values: null on either side gives kNull,
// in which no relation holds.
enum class CompareResult : int8_t { kLess = -1, kEqual = 0, kGreater = 1, kNull = 2 };

// Compares by the value comparison rules: empty as 0 or empty text; numbers by
// value (single against double at single precision, currency against a real
// at currency precision); dates by serial; a number is less than any text;
// texts by the locale's order, letter case ignored.
CompareResult Compare(const Variant& a, const Variant& b);

}  // namespace tessel
