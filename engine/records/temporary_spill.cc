#include "engine/records/temporary_spill.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/errno_map.hpp"

namespace tessel {
namespace {

// Bytes read back are given back in steps of at least this much, so the
// punches cost nothing beside the reads.
constexpr int64_t kGiveBackStep = int64_t{1} << 20;

}  // namespace

TemporarySpill::~TemporarySpill() {
  if (fd_ >= 0) ::close(fd_);
}

void TemporarySpill::Fail(const char* what, int error) const {
  const RuntimeErrc code = host::RuntimeErrcFromErrno(error);
  const std::string why = std::string("cannot ") + what + " " + what_ + " in a temporary file in " +
                          folder_ + ": " + std::strerror(error) +
                          (code == RuntimeErrc::kDiskFull ? "; give TMPDIR a folder with more room" : "");
  std::string description(RuntimeErrorDescription(code));
  description.append(" (").append(why).append(")");
  throw SpillFailure(static_cast<int32_t>(code), std::string(kErrorSource), std::move(description));
}

void TemporarySpill::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) {
    std::error_code ec;
    folder_ = std::filesystem::temp_directory_path(ec).string();
    if (ec) folder_ = "/tmp";
    // A file that never has a name: nothing is left behind, even by kill -9.
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A file system without such files: a name of its own, removed at
      // once, so only a crash in between can leave it.
      std::string pattern = (std::filesystem::path(folder_) / "tessel-spill-XXXXXX").string();
      fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0) Fail("keep", errno);
      ::unlink(pattern.c_str());
    }
    fd_ = fd;
  }
  // Written whole or not at all: a short write's part is cut again, so a
  // failed Write can be asked for again (the batch keeps the run).
  int64_t at = written_;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (::ftruncate(fd_, written_) != 0) {
        // The part stays past the end of what is read back: harmless.
      }
      Fail("keep", error);
    }
    at += n;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  written_ = at;
}

void TemporarySpill::Read(std::span<std::byte> bytes) {
  // The position moves only once the whole run is read, so a failed read
  // can be asked for again.
  int64_t at = read_;
  while (!bytes.empty()) {
    const ssize_t n = fd_ < 0 || at >= written_ ? 0 : ::pread(fd_, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("read back", n < 0 ? errno : EIO);
    at += n;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  read_ = at;
  GiveBackRead();
}

void TemporarySpill::Clear() noexcept {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
    // The bytes stay until the spill is destroyed; none is read again.
  }
  written_ = read_ = givenBack_ = 0;
}

void TemporarySpill::GiveBackRead() noexcept {
  if (read_ == written_ && ::ftruncate(fd_, 0) == 0) {  // all read: the file starts again
    written_ = read_ = givenBack_ = 0;
    return;
  }
  if (!canGiveBack_ || read_ - givenBack_ < kGiveBackStep) return;
  if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, givenBack_, read_ - givenBack_) == 0) {
    givenBack_ = read_;
  } else {
    canGiveBack_ = false;  // a file system that cannot: the bytes stay until the end
  }
}

}  // namespace tessel
