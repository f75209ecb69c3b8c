/*
 * Gathers output in a buffer and writes it to a file or standard output. A write error is only
 * remembered by Flush and is thrown by Finish, so callers must end with Finish: the destructor
 * closes the file without flushing or reporting.
 */
#include "tools/tessel/output.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {

Output::Output(const std::string& path) : path_(path) {
  buffer_.reserve(kPiece + 64 * 1024);
  if (path == "-") return;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw CliFailure(fmt::format("cannot write '{}': {}", path, std::strerror(errno)));
}

Output::~Output() {
  if (fd_ > 2) ::close(fd_);
}

// A write may take only part of the data, so the loop goes on from there. After an error, later
// data is dropped.
void Output::Flush() {
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

void Output::Finish() {
  Flush();
  if (fd_ > 2) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ != 0) {
    throw CliFailure(fmt::format("writing '{}' failed: {}", path_ == "-" ? "standard output" : path_,
                                 std::strerror(error_)));
  }
}

}  // namespace tessel::cli
