#include "host/append_description.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tessel::host {

AppendDescription::AppendDescription(AppendDescription&& other) noexcept
    : fd_(std::exchange(other.fd_, kNotMade)) {}

AppendDescription& AppendDescription::operator=(AppendDescription&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, kNotMade);
  }
  return *this;
}

AppendDescription::~AppendDescription() {
  if (fd_ >= 0) close(fd_);
}

bool AppendDescription::GiveUp() noexcept {
  const bool made = fd_ >= 0;
  if (made) close(fd_);
  fd_ = kUnavailable;
  return made;
}

int AppendDescription::For(int fd, dev_t dev, ino_t ino) noexcept {
  if (fd_ >= 0) return fd_;
  if (fd_ == kUnavailable) return -1;
  fd_ = kUnavailable;
  // The link in /proc names the open file itself, not a path: a rename or a
  // replace of the name since the open does not change what it opens. The
  // inode is checked all the same, so a /proc that is not this process's
  // own can never make appends land in another file.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const int made = open(link.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (made < 0) return -1;
  struct stat st;
  if (fstat(made, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
    close(made);
    return -1;
  }
  fd_ = made;
  return fd_;
}

}  // namespace tessel::host
