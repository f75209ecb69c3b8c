/*
 * Carries each kind of value across by its own accessor, with currency passed as its scaled number
 * and dates as their serial.
 */
#include "api/convert.hpp"

#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "engine/errors/outside_text.hpp"

namespace tessel::api {

Variant ToVariant(const Value& value) {
  // The case numbers are positions in Value's list of alternatives; reordering that list would
  // make std::get throw here.
  switch (value.index()) {
    case 0: return Variant(std::get<int16_t>(value));
    case 1: return Variant(std::get<int32_t>(value));
    case 2: return Variant(std::get<float>(value));
    case 3: return Variant(std::get<double>(value));
    case 4: return Variant::Currency(std::get<Currency>(value).scaled());
    case 5: return Variant::Date(std::get<Date>(value).serial());
    default: return Variant(ExactText(std::get<std::string>(value), TextUse::kValue));
  }
}

Value FromVariant(const Variant& v) {
  switch (v.type()) {
    case VarType::kI2: return v.i2();
    case VarType::kI4: return v.i4();
    case VarType::kR4: return v.r4();
    case VarType::kR8: return v.r8();
    case VarType::kCy: return Currency::FromScaled(v.cy());
    case VarType::kDate: return Date::FromSerial(v.date());
    case VarType::kBool: return v.boolean();
    case VarType::kText: {
      const std::string& text = v.text();
      // Text of nothing but spaces gives npos and so an empty string; "AB  " gives end 1 and keeps
      // two characters. Leading spaces stay.
      const size_t end = text.find_last_not_of(' ');
      return Cp1252ToUtf8(std::string_view(text).substr(0, end == std::string::npos ? 0 : end + 1));
    }
    case VarType::kEmpty: return std::string();
    case VarType::kNull: break;
  }
  // Null ends up here, since Value has no alternative for it.
  RaiseRuntimeError(RuntimeErrc::kInvalidUseOfNull);
}

}  // namespace tessel::api
