// Byte buffers of the resource layer and the bounds checks every reader uses.
// All multi-byte values go through base/coding.hpp (little-endian
// whatever the machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.hpp"
#include "server/resources/resource_error.hpp"

namespace tessel::resources {

using Bytes = std::vector<std::byte>;
using ByteView = std::span<const std::byte>;

inline Bytes ToBytes(std::string_view text) {
  Bytes out(text.size());
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::byte>(text[i]);
  return out;
}

// The `size` bytes at `offset` of `data`; throws when any of them lies
// outside. Written so that no sum can wrap.
inline ByteView Slice(ByteView data, uint64_t offset, uint64_t size, const char* what) {
  if (offset > data.size() || size > data.size() - offset) {
    throw ResourceError(std::string(what) + " lies outside the data");
  }
  return data.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}

inline uint16_t ReadU16(ByteView data, uint64_t offset, const char* what) {
  return static_cast<uint16_t>(DecodeFixed16(Slice(data, offset, 2, what).data()));
}
inline uint32_t ReadU32(ByteView data, uint64_t offset, const char* what) {
  return static_cast<uint32_t>(DecodeFixed32(Slice(data, offset, 4, what).data()));
}
inline uint64_t ReadU64(ByteView data, uint64_t offset, const char* what) {
  return static_cast<uint64_t>(DecodeFixed64(Slice(data, offset, 8, what).data()));
}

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
inline void PadTo4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(std::byte{0});
}

}  // namespace tessel::resources
