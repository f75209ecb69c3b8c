/*
 * Keeps runs of bytes in a temporary file that the first write makes and unlinks at once, and
 * gives them back in the order they were written. Writing and reading share one descriptor but
 * keep an offset each, passed to pwrite and pread, so the two can alternate without a seek.
 */
#include "tools/tessel/temporary_spill.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {

TemporarySpill::~TemporarySpill() {
  if (fd_ >= 0) ::close(fd_);
}

void TemporarySpill::Fail(const char* what, int error) const {
  throw CliFailure(fmt::format("cannot {} {} in a temporary file in {}: {}", what, what_, folder_,
                               std::strerror(error)));
}

void TemporarySpill::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) {
    std::error_code ec;
    folder_ = std::filesystem::temp_directory_path(ec).string();
    if (ec) folder_ = "/tmp";
    std::string pattern = (std::filesystem::path(folder_) / "tessel-import-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) Fail("keep", errno);
    ::unlink(pattern.c_str());  // nameless from now on: nothing is left behind
    fd_ = fd;
  }
  while (!bytes.empty()) {
    // A short write only moves the offset on: if 6 of 10 bytes are taken, the next turn writes the
    // other 4.
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), written_);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("keep", errno);
    }
    written_ += n;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
}

void TemporarySpill::Read(std::span<std::byte> bytes) {
  // The position moves only once the whole run is read, so a failed read
  // can be asked for again.
  int64_t at = read_;
  while (!bytes.empty()) {
    const ssize_t n = fd_ < 0 ? 0 : ::pread(fd_, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    // Zero means no bytes are left, or no file was made yet; errno says nothing then, so EIO
    // stands in.
    if (n <= 0) Fail("read back", n < 0 ? errno : EIO);
    at += n;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  read_ = at;
}

}  // namespace tessel::cli
