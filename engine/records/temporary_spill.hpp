// A RecordSpill in a nameless temporary file in TMPDIR (else /tmp): made on
// the first write, and gone when the spill is destroyed or the process ends
// in any way, a crash or a kill included. Bytes read back are given back to
// the file system at once, where it can free part of a file, so a spill
// that is read while it is still being written (or read once, as a batch's
// Flush reads it) holds only what is yet to be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tessel/error.hpp"
#include "engine/records/record_batch.hpp"

namespace tessel {

// What a TemporarySpill throws: the run-time error of the system's refusal
// (61 for a full disk), its description naming what was kept, the folder,
// the system's reason and TMPDIR. Distinct from the checks' errors a
// batch's Add raises, which name a record.
class SpillFailure : public Error {
 public:
  using Error::Error;
};

class TemporarySpill final : public RecordSpill {
 public:
  // `what` names what is kept, in the failures.
  explicit TemporarySpill(std::string what = "the checked records") : what_(std::move(what)) {}
  ~TemporarySpill() override;
  TemporarySpill(const TemporarySpill&) = delete;
  TemporarySpill& operator=(const TemporarySpill&) = delete;

  // Throw SpillFailure.
  void Write(std::span<const std::byte> bytes) override;
  void Read(std::span<std::byte> bytes) override;
  void Clear() noexcept override;

  // The bytes written and not yet read back: what the spill holds.
  int64_t held() const noexcept { return written_ - read_; }

 private:
  [[noreturn]] void Fail(const char* what, int error) const;
  // Frees the bytes read back so far where the file system can.
  void GiveBackRead() noexcept;

  std::string what_;
  int fd_ = -1;
  std::string folder_;
  int64_t written_ = 0;
  int64_t read_ = 0;
  int64_t givenBack_ = 0;
  bool canGiveBack_ = true;
};

}  // namespace tessel
