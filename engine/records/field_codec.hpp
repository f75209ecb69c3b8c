// The stored form of one field value, and back.
//
// Each type code has one encode/decode pair, so the writer and the reader of
// a record share one definition. Integers and reals go through the byte codec
// (little-endian whatever the machine). Text is stored as exactly Length
// bytes, space-filled, with no terminator: so a stored text never reads back
// with leading or trailing spaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "automation/variant/variant.hpp"
#include "base/coding.hpp"
#include "base/trim_spaces.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

// True for the codes that have a stored form (3 to 8 and 10). A field of any
// other code takes no bytes: nothing is read or written for it.
inline bool HasStoredForm(int16_t type) noexcept { return IsDefinableType(type); }

// The subtype a value of the field takes in the edit buffer.
// REQUIRES: HasStoredForm(type).
inline VarType BufferSubtype(int16_t type) noexcept {
  switch (type) {
    case kTypeInteger: return VarType::kI2;
    case kTypeLong: return VarType::kI4;
    case kTypeCurrency: return VarType::kCy;
    case kTypeSingle: return VarType::kR4;
    case kTypeDouble: return VarType::kR8;
    case kTypeDate: return VarType::kDate;
    default: return VarType::kText;
  }
}

// The value's text form: the text itself for text, else the variant's own.
// Throws for null, which has none.
std::string TextForm(const Variant& value);

// Decodes the FieldSize(type, length) bytes at src. `present` is how many of
// them lay inside the file; the host gives the missing ones as 0, so a number
// beyond the end reads as 0, and a text keeps only its present bytes (empty
// text beyond the end). REQUIRES: HasStoredForm(type).
Variant DecodeField(int16_t type, int16_t length, const std::byte* src, size_t present);

// Converts value to the field's type and writes its FieldSize(type, length)
// bytes at dst. Text is trimmed, filled with spaces and cut to length bytes.
// Throws the conversion's error when the value does not convert; dst may then
// be partly written. REQUIRES: HasStoredForm(type), length >= 0 for text.
// Inline, as Update encodes every field of every record with it.
void EncodeText(int16_t length, const Variant& value, std::byte* dst);
// The stored form of a text field from the text itself (its text form).
inline void EncodeTextForm(int16_t length, std::string_view form, std::byte* dst) {
  const auto width = static_cast<size_t>(length);
  const std::string_view text = TrimSpaces(form);
  const size_t n = std::min(text.size(), width);
  std::copy_n(reinterpret_cast<const std::byte*>(text.data()), n, dst);
  std::fill_n(dst + n, width - n, std::byte{' '});
}
inline void EncodeField(int16_t type, int16_t length, const Variant& value, std::byte* dst) {
  switch (type) {
    // A value of the field's own subtype (every value the edit buffer
    // holds but AddNew's empty text) is written as it is.
    case kTypeInteger: EncodeFixed16(dst, value.type() == VarType::kI2 ? value.i2() : value.ToI2()); return;
    case kTypeLong: EncodeFixed32(dst, value.type() == VarType::kI4 ? value.i4() : value.ToI4()); return;
    case kTypeCurrency: EncodeFixed64(dst, value.type() == VarType::kCy ? value.cy() : value.ToCy()); return;
    case kTypeSingle: EncodeFloat(dst, value.type() == VarType::kR4 ? value.r4() : value.ToR4()); return;
    case kTypeDouble: EncodeDouble(dst, value.type() == VarType::kR8 ? value.r8() : value.ToR8()); return;
    case kTypeDate: EncodeDouble(dst, value.type() == VarType::kDate ? value.date() : value.ToDate()); return;
    default: EncodeText(length, value, dst); return;
  }
}

}  // namespace tessel
