#include "engine/records/field_codec.hpp"

#include <algorithm>
#include <string>

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

std::string_view TrimSpaces(std::string_view text) noexcept {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  return text.substr(first, end - first);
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

void EncodeText(int16_t length, const Variant& value, std::byte* dst) {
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
}

}  // namespace tessel
