// A 128-bit identifier of a library, class or interface, in the automation
// layout: one 32-bit, two 16-bit and eight single-byte parts. Its text form is
// the braced, upper-case "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; its byte
// form is the 16 bytes of its in-memory layout: the 32-bit and the two 16-bit
// parts little-endian, then the eight single bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/coding.hpp"

namespace tessel {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

// "{EC7C1404-816D-4CF3-B77A-973F3D633760}".
std::string ToString(const Guid& guid);
// Reads the text form, braces optional, letters of either case; nullopt for
// anything else.
std::optional<Guid> ParseGuid(std::string_view text);

inline constexpr size_t kGuidSize = 16;

inline void EncodeGuid(std::byte* dst, const Guid& g) {
  EncodeFixed32(dst, static_cast<int32_t>(g.data1));
  EncodeFixed16(dst + 4, static_cast<int16_t>(g.data2));
  EncodeFixed16(dst + 6, static_cast<int16_t>(g.data3));
  for (size_t i = 0; i < g.data4.size(); ++i) dst[8 + i] = static_cast<std::byte>(g.data4[i]);
}
inline Guid DecodeGuid(const std::byte* src) {
  Guid g;
  g.data1 = static_cast<uint32_t>(DecodeFixed32(src));
  g.data2 = static_cast<uint16_t>(DecodeFixed16(src + 4));
  g.data3 = static_cast<uint16_t>(DecodeFixed16(src + 6));
  for (size_t i = 0; i < g.data4.size(); ++i) g.data4[i] = static_cast<uint8_t>(src[8 + i]);
  return g;
}
inline void PutGuid(Bytes& out, const Guid& g) {
  out.resize(out.size() + kGuidSize);
  EncodeGuid(out.data() + out.size() - kGuidSize, g);
}

}  // namespace tessel
