// The field catalogue entry and the file-format constants of the header.
//
// File layout (all integers little-endian two's complement):
//
//   OFFSET          SIZE          CONTENT
//   0               2             N, the descriptor count (Deleted included)
//   2               29 * N        N descriptors, back to back:
//                                   +0  25  name, space-filled, no terminator
//                                   +25  2  type code
//                                   +27  2  length (text width; 0 otherwise)
//   2 + 29 * N      R * count     the records, back to back
//
// The file has no signature and no stored record count: the count follows
// from the file length, so that appends by any opener are seen at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/variant/variant.hpp"

namespace tessel {

// DO NOT CHANGE: these sizes and codes are embedded in every database file.
inline constexpr int32_t kCountSize = 2;
inline constexpr int32_t kNameSize = 25;
inline constexpr int32_t kDescriptorSize = kNameSize + 2 + 2;

constexpr int32_t HeaderLength(int32_t n) { return kCountSize + kDescriptorSize * n; }

// Field type codes. DO NOT CHANGE.
inline constexpr int16_t kTypeInteger = 3;   // 16-bit, 2 bytes
inline constexpr int16_t kTypeLong = 4;      // 32-bit, 4 bytes
inline constexpr int16_t kTypeCurrency = 5;  // 64-bit ten-thousandths, 8 bytes
inline constexpr int16_t kTypeSingle = 6;    // IEEE single, 4 bytes
inline constexpr int16_t kTypeDouble = 7;    // IEEE double, 8 bytes
inline constexpr int16_t kTypeDate = 8;      // IEEE double day serial, 8 bytes
inline constexpr int16_t kTypeText = 10;     // Length bytes, space-filled

// The size rule beside the codes: any other code takes no bytes.
constexpr int32_t FieldSize(int16_t type, int16_t length) {
  switch (type) {
    case kTypeInteger: return 2;
    case kTypeLong: return 4;
    case kTypeCurrency: return 8;
    case kTypeSingle: return 4;
    case kTypeDouble: return 8;
    case kTypeDate: return 8;
    case kTypeText: return length;
    default: return 0;
  }
}

constexpr bool IsDefinableType(int16_t type) {
  return (type >= kTypeInteger && type <= kTypeDate) || type == kTypeText;
}
constexpr bool IsNumericType(int16_t type) { return type >= kTypeInteger && type <= kTypeDouble; }

// The Deleted field: descriptor 1 of every file the system writes.
inline constexpr std::string_view kDeletedName = "Deleted";

struct FieldDef {
  std::string Name;  // 25 bytes, space-filled
  int16_t Type = 0;
  int16_t Length = 0;
  Variant Value;       // this field's value in the edit buffer
  int32_t Offset = 0;  // byte offset within a record
};

}  // namespace tessel
