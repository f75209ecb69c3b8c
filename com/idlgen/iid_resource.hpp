// The executable's interface-identifier resource: a 32-bit length that holds
// 16, the 16 bytes of the identifier in its in-memory order (the 32-bit and
// two 16-bit parts little-endian, then the eight single bytes), then 12 zero
// bytes. 32 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "automation/dispatch/guid.hpp"

namespace tessel::com {

inline constexpr size_t kIidResourceSize = 4 + 16 + 12;

std::vector<uint8_t> IidResource(const dispatch::Guid& iid);

}  // namespace tessel::com
