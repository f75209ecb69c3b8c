// The one byte codec: every little-endian read and write of the file format
// and of the other byte forms the system writes (type library, resources).
//
// Each function reads or writes exactly its bytes, at any alignment, and the
// bytes are little-endian whatever the machine. On a little-endian machine a
// value is one unaligned load or store (std::memcpy of its size), which is
// what the record scans need in their inner loops; elsewhere the bytes are
// assembled one by one. Reals go through std::bit_cast, so every bit pattern
// (a NaN's payload too) survives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessel {
namespace coding_internal {

template <typename U>
inline void StoreLittle(std::byte* dst, U v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, &v, sizeof v);
  } else {
    for (size_t i = 0; i < sizeof v; ++i) dst[i] = static_cast<std::byte>(v >> (8 * i));
  }
}

template <typename U>
inline U LoadLittle(const std::byte* src) {
  U v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, src, sizeof v);
  } else {
    for (size_t i = 0; i < sizeof v; ++i) v |= static_cast<U>(static_cast<U>(src[i]) << (8 * i));
  }
  return v;
}

}  // namespace coding_internal

inline void EncodeFixed16(std::byte* dst, int16_t value) {
  coding_internal::StoreLittle(dst, static_cast<uint16_t>(value));
}
inline void EncodeFixed32(std::byte* dst, int32_t value) {
  coding_internal::StoreLittle(dst, static_cast<uint32_t>(value));
}
inline void EncodeFixed64(std::byte* dst, int64_t value) {
  coding_internal::StoreLittle(dst, static_cast<uint64_t>(value));
}
inline void EncodeFloat(std::byte* dst, float value) {
  coding_internal::StoreLittle(dst, std::bit_cast<uint32_t>(value));
}
inline void EncodeDouble(std::byte* dst, double value) {
  coding_internal::StoreLittle(dst, std::bit_cast<uint64_t>(value));
}

inline int16_t DecodeFixed16(const std::byte* src) {
  return static_cast<int16_t>(coding_internal::LoadLittle<uint16_t>(src));
}
inline int32_t DecodeFixed32(const std::byte* src) {
  return static_cast<int32_t>(coding_internal::LoadLittle<uint32_t>(src));
}
inline int64_t DecodeFixed64(const std::byte* src) {
  return static_cast<int64_t>(coding_internal::LoadLittle<uint64_t>(src));
}
inline float DecodeFloat(const std::byte* src) {
  return std::bit_cast<float>(coding_internal::LoadLittle<uint32_t>(src));
}
inline double DecodeDouble(const std::byte* src) {
  return std::bit_cast<double>(coding_internal::LoadLittle<uint64_t>(src));
}

}  // namespace tessel
