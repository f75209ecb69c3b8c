/*
 * Wraps fcntl's open-file-description locks on byte ranges. They belong to the open file, not the
 * process, so two opens within one process conflict as two processes would.
 */
#include "host/ofd_lock.hpp"

#include <cerrno>

#include "host/errno_map.hpp"

namespace tessel::host::ofd {
namespace {

// Zeroed first, because these commands require l_pid to be 0.
int Set(int fd, int command, short type, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return fcntl(fd, command, &fl);
}

}  // namespace

bool TryLock(int fd, short type, off_t start, off_t length) {
  if (Set(fd, F_OFD_SETLK, type, start, length) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  RaiseErrno(errno);
}

void WaitLock(int fd, short type, off_t start, off_t length) {
  // A signal can interrupt the wait, which then starts again.
  while (Set(fd, F_OFD_SETLKW, type, start, length) != 0) {
    if (errno != EINTR) RaiseErrno(errno);
  }
}

void Unlock(int fd, off_t start, off_t length) noexcept {
  // Unlocking a range cannot fail for want of anything; were it to, the
  // lock would still go with the descriptor.
  Set(fd, F_OFD_SETLK, F_UNLCK, start, length);
}

// Asks as a writer, whom read and write locks both block.
bool OthersHold(int fd, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) RaiseErrno(errno);
  return fl.l_type != F_UNLCK;
}

RangeLock::RangeLock(int fd, short type, int64_t pos, size_t size) : fd_(fd) {
  start_ = static_cast<off_t>(pos);
  if (start_ >= kLockBase) return;
  // Stops short of kLockBase: 100 bytes starting 10 below it lock 10. Length 0 is skipped, as
  // fcntl would lock everything from start on.
  length_ = static_cast<off_t>(size) < kLockBase - start_ ? static_cast<off_t>(size) : kLockBase - start_;
  if (length_ > 0) WaitLock(fd, type, start_, length_);
}

}  // namespace tessel::host::ofd
