#include "engine/records/field_codec.hpp"

#include <algorithm>
#include <string>

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

bool HasStoredForm(int16_t type) noexcept { return IsDefinableType(type); }

VarType BufferSubtype(int16_t type) noexcept {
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
    case kTypeInteger: EncodeFixed16(dst, value.ToI2()); return;
    case kTypeLong: EncodeFixed32(dst, value.ToI4()); return;
    case kTypeCurrency: EncodeFixed64(dst, value.ToCy()); return;
    case kTypeSingle: EncodeFloat(dst, value.ToR4()); return;
    case kTypeDouble: EncodeDouble(dst, value.ToR8()); return;
    case kTypeDate: EncodeDouble(dst, value.ToDate()); return;
    default: {
      // Trimmed, then filled with spaces and cut to exactly length bytes.
      const auto width = static_cast<size_t>(length);
      std::string form;
      std::string_view text;
      if (value.isText()) {
        text = TrimSpaces(value.text());
      } else {
        form = value.ToText();
        text = TrimSpaces(form);
      }
      const size_t n = std::min(text.size(), width);
      std::copy_n(reinterpret_cast<const std::byte*>(text.data()), n, dst);
      std::fill_n(dst + n, width - n, std::byte{' '});
      return;
    }
  }
}

}  // namespace tessel
