// A second description of an open file, opened for appending (O_APPEND), made
// at the handle's first append. A write() through it lands at the end as the
// kernel sees it, atomically against every other appender, as pwritev2 with
// RWF_APPEND does on the handle's own description; it is the cheaper call of
// the two (no vector to copy in and check), about an eighth of an append's
// time. Its offset ends past the bytes each append wrote.
//
// It holds no locks: every lock is the handle's own description's (OFD
// locks), so closing this one releases none, and writes need none.
#pragma once

#include <sys/types.h>

namespace tessel::host {

class AppendDescription {
 public:
  AppendDescription() = default;
  AppendDescription(AppendDescription&& other) noexcept;
  AppendDescription& operator=(AppendDescription&& other) noexcept;
  AppendDescription(const AppendDescription&) = delete;
  AppendDescription& operator=(const AppendDescription&) = delete;
  ~AppendDescription();

  // The descriptor to append through: this description, made on first use
  // from `fd`, the file (device `dev`, inode `ino`) opened for writing; or
  // -1 where it is not made (no /proc, a mode that no longer lets this
  // user write the file, no descriptor to spare) or was given up, and the
  // caller appends through `fd` with RWF_APPEND. Never raises; it is not
  // tried again.
  int For(int fd, dev_t dev, ino_t ino) noexcept;
  // Closes the description, if made, for good: an open that found no
  // descriptor free gets this one. Whether there was one to close.
  bool GiveUp() noexcept;

 private:
  static constexpr int kNotMade = -1;
  static constexpr int kUnavailable = -2;
  int fd_ = kNotMade;
};

}  // namespace tessel::host
