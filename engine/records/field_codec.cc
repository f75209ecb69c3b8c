#include "engine/records/field_codec.hpp"

#include <algorithm>
#include <string>

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

std::string_view TrimSpaces(std::string_view text) noexcept {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string TextForm(const Variant& value) {
  if (value.isText()) return value.text();
  return value.ToText();
}

Variant DecodeField(int16_t type, int16_t length, const std::byte* src, size_t present) {
  switch (type) {
    case kTypeInteger: return Variant(DecodeFixed16(src));
    case kTypeLong: return Variant(DecodeFixed32(src));
    case kTypeCurrency: return Variant::Currency(DecodeFixed64(src));
    case kTypeSingle: return Variant(DecodeFloat(src));
    case kTypeDouble: return Variant(DecodeDouble(src));
    case kTypeDate: return Variant::Date(DecodeDouble(src));
    default: {
      const size_t n = std::min(present, static_cast<size_t>(std::max<int16_t>(length, 0)));
      return Variant(TrimSpaces(std::string_view(reinterpret_cast<const char*>(src), n)));
    }
  }
}

void EncodeField(int16_t type, int16_t length, const Variant& value, std::byte* dst) {
  switch (type) {
    // A value of the field's own subtype (every value the edit buffer
    // holds but AddNew's empty text) is written as it is.
    case kTypeInteger: EncodeFixed16(dst, value.type() == VarType::kI2 ? value.i2() : value.ToI2()); return;
    case kTypeLong: EncodeFixed32(dst, value.type() == VarType::kI4 ? value.i4() : value.ToI4()); return;
    case kTypeCurrency: EncodeFixed64(dst, value.type() == VarType::kCy ? value.cy() : value.ToCy()); return;
    case kTypeSingle: EncodeFloat(dst, value.type() == VarType::kR4 ? value.r4() : value.ToR4()); return;
    case kTypeDouble: EncodeDouble(dst, value.type() == VarType::kR8 ? value.r8() : value.ToR8()); return;
    case kTypeDate: EncodeDouble(dst, value.type() == VarType::kDate ? value.date() : value.ToDate()); return;
    default: {
      // Trimmed, then filled with spaces and cut to exactly length bytes.
      const auto width = static_cast<size_t>(length);
      const auto put = [&](std::string_view form) {
        const std::string_view text = TrimSpaces(form);
        const size_t n = std::min(text.size(), width);
        std::copy_n(reinterpret_cast<const std::byte*>(text.data()), n, dst);
        std::fill_n(dst + n, width - n, std::byte{' '});
      };
      if (value.isText()) {
        put(value.text());
      } else {
        put(value.ToText());
      }
      return;
    }
  }
}

}  // namespace tessel
