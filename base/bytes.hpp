// The one byte-buffer type and its appenders: every byte form the system
// builds in memory (type library, resources, identifiers) is a Bytes, read
// through a ByteView, and its multi-byte values go through the byte codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.hpp"

namespace tessel {

using Bytes = std::vector<std::byte>;
using ByteView = std::span<const std::byte>;

// The bytes of an 8-bit text, and back.
inline Bytes ToBytes(std::string_view text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(p, p + text.size());
}
inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Appenders, each writing its value little-endian at the end of `out`.
inline void PutU8(Bytes& out, uint8_t v) { out.push_back(static_cast<std::byte>(v)); }
inline void PutU16(Bytes& out, uint16_t v) {
  out.resize(out.size() + 2);
  EncodeFixed16(out.data() + out.size() - 2, static_cast<int16_t>(v));
}
inline void PutU32(Bytes& out, uint32_t v) {
  out.resize(out.size() + 4);
  EncodeFixed32(out.data() + out.size() - 4, static_cast<int32_t>(v));
}
inline void PutBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline void PutText(Bytes& out, std::string_view text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  out.insert(out.end(), p, p + text.size());
}

}  // namespace tessel
