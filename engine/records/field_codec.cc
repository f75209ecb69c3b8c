/*
 * Converts between a field's value and its bytes in a record. Decoding picks the value type by
 * type code; encoding here covers text.
 */
#include "engine/records/field_codec.hpp"

#include <algorithm>
#include <string>

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

std::string TextForm(const Variant& value) {
  if (value.isText()) return value.text();
  return value.ToText();
}

// Fixed-size types read their full width from src without looking at present, so the caller must
// supply those bytes.
Variant DecodeField(int16_t type, int16_t length, const std::byte* src, size_t present) {
  switch (type) {
    case kTypeInteger: return Variant(DecodeFixed16(src));
    case kTypeLong: return Variant(DecodeFixed32(src));
    case kTypeCurrency: return Variant::Currency(DecodeFixed64(src));
    case kTypeSingle: return Variant(DecodeFloat(src));
    case kTypeDouble: return Variant(DecodeDouble(src));
    case kTypeDate: return Variant::Date(DecodeDouble(src));
    default: {
      // Reads no more than is there: length 5 with 3 bytes present takes 3, and a negative length
      // counts as 0.
      const size_t n = std::min(present, static_cast<size_t>(std::max<int16_t>(length, 0)));
      return Variant(TrimSpaces(std::string_view(reinterpret_cast<const char*>(src), n)));
    }
  }
}

void EncodeText(int16_t length, const Variant& value, std::byte* dst) {
  // Trimmed, then filled with spaces and cut to exactly length bytes.
  if (value.isText()) {
    EncodeTextForm(length, value.text(), dst);
  } else {
    EncodeTextForm(length, value.ToText(), dst);
  }
}

}  // namespace tessel
