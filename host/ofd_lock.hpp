// Open-file-description locks, the one means of coordination between the
// openers of a file on Linux: between handles of one process and between
// processes alike, and gone with the descriptor when its holder dies.
//
// The data of a file lies below kLockBase; above it lie the lock bytes
// (lock_bytes.hpp).
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>

#include "host/lock_bytes.hpp"

namespace tessel::host::ofd {

using lock_bytes::kDenyWriteByte;
using lock_bytes::kGateIdBase;
using lock_bytes::kGateIdSpan;
using lock_bytes::kLockBase;
using lock_bytes::kOffGateWriterByte;
using lock_bytes::kPresenceByte;
using lock_bytes::kTakeBackByte;
using lock_bytes::kWriteAccessByte;

// Takes a lock of `type` on [start, start + length); false when another open
// file description holds a conflicting one.
bool TryLock(int fd, short type, off_t start, off_t length = 1);
// As TryLock, waiting until the conflicting locks are gone.
void WaitLock(int fd, short type, off_t start, off_t length);
void Unlock(int fd, off_t start, off_t length = 1) noexcept;
// True when another open file description holds any lock on a byte of
// [start, start + length) (our own description's locks never conflict with
// themselves).
bool OthersHold(int fd, off_t start, off_t length = 1);

// Holds a lock of `type` on the data bytes [pos, pos + size) for its
// lifetime, waiting for a conflicting one to go. A range never reaches the
// lock bytes.
class RangeLock {
 public:
  RangeLock(int fd, short type, int64_t pos, size_t size);
  ~RangeLock() {
    if (length_ > 0) Unlock(fd_, start_, length_);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  int fd_;
  off_t start_ = 0;
  off_t length_ = 0;
};

}  // namespace tessel::host::ofd
