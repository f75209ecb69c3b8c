// The bytes far beyond any real file length whose locks say who holds a
// file and how, the same on every system (ofd_lock.hpp on Linux,
// win32_lock.hpp on Windows). The data of a file lies below kLockBase, so
// these locks never touch it.
#pragma once

#include <cstdint>

namespace tessel::host::lock_bytes {

constexpr int64_t kLockBase = int64_t{1} << 62;
// Share modes (posix_env.cc; Windows keeps them with the system's own).
constexpr int64_t kPresenceByte = kLockBase;
constexpr int64_t kWriteAccessByte = kLockBase + 1;
constexpr int64_t kDenyWriteByte = kLockBase + 2;
// The read gate (read_gate.cc, win32_read_gate.cc). kGateLifeByte told
// the last user of a Linux gate in earlier builds, whose openers still take
// it: it stays theirs.
constexpr int64_t kGateLifeByte = kLockBase + 3;
constexpr int64_t kOffGateWriterByte = kLockBase + 4;
// Take-backs.
constexpr int64_t kTakeBackByte = kLockBase + 5;
// One byte per gate identity, 1 to kGateIdSpan - 1.
constexpr int64_t kGateIdBase = kLockBase + (int64_t{1} << 20);
constexpr int64_t kGateIdSpan = int64_t{1} << 40;

}  // namespace tessel::host::lock_bytes
