// The executable's interface-identifier resource (_IID_TESSEL): a 32-bit
// length holding 16, the identifier's 16 bytes in its in-memory order, then
// 12 zero bytes; 32 bytes in all. Both builds carry it, the Linux server in its
// resource section and the Windows one through its resource script, so it
// depends on the base layer alone.
#pragma once

#include <cstddef>

#include "base/bytes.hpp"
#include "base/guid.hpp"

namespace tessel::resources {

inline constexpr size_t kInterfaceIdResourceSize = 4 + kGuidSize + 12;

// The 32 bytes of the resource for `iid`.
Bytes InterfaceIdResource(const Guid& iid);

}  // namespace tessel::resources
