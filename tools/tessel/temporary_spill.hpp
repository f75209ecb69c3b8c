// A RecordSpill in an unnamed temporary file (in TMPDIR, else /tmp), made
// on the first run kept and gone when closed, even after a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/records/record_batch.hpp"

namespace tessel::cli {

class TemporarySpill final : public RecordSpill {
 public:
  // `what` names what is kept, in the failures.
  explicit TemporarySpill(std::string what = "the checked records") : what_(std::move(what)) {}
  ~TemporarySpill() override;
  TemporarySpill(const TemporarySpill&) = delete;
  TemporarySpill& operator=(const TemporarySpill&) = delete;

  // Throw CliFailure naming the folder and the system's reason.
  void Write(std::span<const std::byte> bytes) override;
  void Read(std::span<std::byte> bytes) override;

 private:
  [[noreturn]] void Fail(const char* what, int error) const;

  std::string what_;
  int fd_ = -1;
  std::string folder_;
  int64_t written_ = 0;
  int64_t read_ = 0;
};

}  // namespace tessel::cli
