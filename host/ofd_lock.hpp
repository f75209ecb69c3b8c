// Open-file-description locks, the one means of coordination between the
// openers of a file on Linux: between handles of one process and between
// processes alike, and gone with the descriptor when its holder dies.
//
// The data of a file lies below kLockBase; above it lie single bytes whose
// locks say who holds the file and how, far beyond any real file length, so
// they never touch the data.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>

namespace tessel::host::ofd {

constexpr off_t kLockBase = off_t{1} << 62;
// Share modes (posix_env.cc).
constexpr off_t kPresenceByte = kLockBase;
constexpr off_t kWriteAccessByte = kLockBase + 1;
constexpr off_t kDenyWriteByte = kLockBase + 2;
// The read gate (read_gate.cc).
constexpr off_t kGateLifeByte = kLockBase + 3;
constexpr off_t kOffGateWriterByte = kLockBase + 4;
// Take-backs (posix_env.cc).
constexpr off_t kTakeBackByte = kLockBase + 5;
constexpr off_t kGateIdBase = kLockBase + (off_t{1} << 20);
constexpr off_t kGateIdSpan = off_t{1} << 40;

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
