// The bounds checks every reader of the resource layer uses, over the one
// byte buffer (base/bytes.hpp); all multi-byte values go through the byte
// codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/coding.hpp"
#include "server/resources/resource_error.hpp"

namespace tessel::resources {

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

inline void PadTo4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(std::byte{0});
}

}  // namespace tessel::resources
