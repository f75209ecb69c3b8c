// The one byte codec: every little-endian read and write of the file format.
// Written byte by byte, so the file is little-endian whatever the machine;
// reals go through std::bit_cast.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessel {

// The value is shifted as unsigned, so a negative number is stored as its two's complement: -3
// becomes the bytes FD FF. The cast to std::byte keeps only the low eight bits. dst must have room
// for two bytes.
inline void EncodeFixed16(std::byte* dst, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  dst[0] = static_cast<std::byte>(v);
  dst[1] = static_cast<std::byte>(v >> 8);
}
inline void EncodeFixed32(std::byte* dst, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<std::byte>(v >> (8 * i));
}
inline void EncodeFixed64(std::byte* dst, int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<std::byte>(v >> (8 * i));
}
// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00 00 80
// 3F.
inline void EncodeFloat(std::byte* dst, float value) {
  EncodeFixed32(dst, std::bit_cast<int32_t>(value));
}
inline void EncodeDouble(std::byte* dst, double value) {
  EncodeFixed64(dst, std::bit_cast<int64_t>(value));
}

inline int16_t DecodeFixed16(const std::byte* src) {
  return static_cast<int16_t>(static_cast<uint16_t>(src[0]) |
                              static_cast<uint16_t>(static_cast<uint16_t>(src[1]) << 8));
}
inline int32_t DecodeFixed32(const std::byte* src) {
  uint32_t v = 0;
  // Each byte is widened before the shift, because shifting a std::byte would drop the bits that
  // leave its eight.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(src[i]) << (8 * i);
  return static_cast<int32_t>(v);
}
inline int64_t DecodeFixed64(const std::byte* src) {
  uint64_t v = 0;
  // The widening has to be to 64 bits here: the last byte moves up by 56, and shifting a 32-bit
  // value that far is undefined.
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(src[i]) << (8 * i);
  return static_cast<int64_t>(v);
}
inline float DecodeFloat(const std::byte* src) { return std::bit_cast<float>(DecodeFixed32(src)); }
inline double DecodeDouble(const std::byte* src) {
  return std::bit_cast<double>(DecodeFixed64(src));
}

}  // namespace tessel
