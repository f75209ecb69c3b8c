// Byte-range locks on Windows (LockFileEx), the means of coordination
// between the openers of a file beside the system's share modes. They bind
// every handle, of this process and of others: a read or write that meets
// another handle's conflicting lock fails instead of waiting, and an
// exclusive lock cannot be taken over any lock, even one of its own handle.
// They go with the handle, or with the process when it dies. The bytes
// above the data (lock_bytes.hpp) carry locks that say who holds the file.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tessel::host::win32 {

inline OVERLAPPED At(int64_t pos) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
  return at;
}

// Takes a lock on [pos, pos + size), waiting for conflicting ones to go
// (`wait`) or failing at once; false with the system's error set.
inline bool Lock(HANDLE f, bool exclusive, int64_t pos, uint64_t size, bool wait) {
  OVERLAPPED at = At(pos);
  const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(f, flags, 0, static_cast<DWORD>(size), static_cast<DWORD>(size >> 32), &at) != 0;
}

inline void Unlock(HANDLE f, int64_t pos, uint64_t size) noexcept {
  OVERLAPPED at = At(pos);
  UnlockFileEx(f, 0, static_cast<DWORD>(size), static_cast<DWORD>(size >> 32), &at);
}

// Whether another handle holds a lock on a byte of [pos, pos + size), where
// f holds none. There is no asking, only trying: the range is locked and let
// go again. Another opener's look at the same bytes holds them for as long
// as this one does, so a refusal is tried again a few times before it
// counts; a lock held for longer is a holder's.
inline bool OthersHold(HANDLE f, int64_t pos, uint64_t size) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (Lock(f, true, pos, size, false)) {
      Unlock(f, pos, size);
      return false;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return true;
    Sleep(attempt < 4 ? 0 : 1);
  }
  return true;
}

}  // namespace tessel::host::win32
