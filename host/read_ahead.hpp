// The bytes a run of moves reads next, read in one block: a move that
// steps onto the next record (or the one before) takes its bytes from here
// while the file's gate (gate_counts.hpp) shows that no write began since
// the block was read, so the bytes are the file's own as they are now.
// Bytes past what the block held are never served from it (records
// appended since are read).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "host/gate_counts.hpp"

namespace tessel::host {

class ReadAhead {
 public:
  static constexpr size_t kBlock = 16 * 1024;

  // Serves a move's read at pos from the block, reading the block first when
  // the move steps next to the last one and the block does not hold it;
  // false when the read is to be made as any other (a read too large, a
  // jump, a write under way, or bytes past what the block holds).
  // `readBlock(at, span)` reads without a lock, filling what lies past the
  // end with zeros, and returns the bytes inside the file, or nothing when
  // the system refused the read.
  template <class ReadBlock>
  bool Serve(const GateCounts& gate, int64_t pos, std::span<std::byte> out, size_t& real,
             ReadBlock readBlock) {
    if (out.size() > kBlock / 4) return false;
    const auto size = static_cast<int64_t>(out.size());
    const bool step = lastPos_ >= 0 && pos != lastPos_ && pos >= lastPos_ - static_cast<int64_t>(lastSize_) &&
                      pos <= lastPos_ + static_cast<int64_t>(lastSize_);
    const bool forward = pos > lastPos_;
    lastPos_ = pos;
    lastSize_ = out.size();
    auto holds = [&] { return bytes_ && pos >= at_ && pos + size <= at_ + static_cast<int64_t>(valid_); };
    if (!(holds() && gate.Unchanged(ticket_))) {
      if (!step) return false;
      const auto block = static_cast<int64_t>(kBlock);
      const int64_t at = forward ? pos : std::max<int64_t>(0, pos + size - block);
      const auto ticket = gate.Quiet();
      if (!ticket) return false;
      if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::byte[]>(kBlock);
      valid_ = 0;
      const std::optional<size_t> got = readBlock(at, std::span(bytes_.get(), kBlock));
      if (!got || !gate.Unchanged(*ticket)) return false;
      at_ = at;
      valid_ = *got;
      ticket_ = *ticket;
      if (!holds()) return false;
    }
    std::memcpy(out.data(), bytes_.get() + (pos - at_), out.size());
    real = out.size();
    return true;
  }

 private:
  std::unique_ptr<std::byte[]> bytes_;
  int64_t at_ = 0;
  size_t valid_ = 0;  // bytes of the block inside the file when it was read
  uint64_t ticket_ = 0;
  int64_t lastPos_ = -1;  // the last move's read
  size_t lastSize_ = 0;
};

// Serves a move's read from a handle's block read ahead (`ahead`, made the
// first time it is needed); false when the read is to be made as any other:
// no gate to show the block is still the file's, or one whose reads all
// take their lock.
template <class ReadBlock>
bool ReadAheadOf(std::unique_ptr<ReadAhead>& ahead, const GateCounts* gate, int64_t pos, std::span<std::byte> out,
                 size_t& real, ReadBlock readBlock) {
  if (!gate || !gate->lockFree()) return false;
  if (!ahead) ahead = std::make_unique<ReadAhead>();
  return ahead->Serve(*gate, pos, out, real, readBlock);
}

}  // namespace tessel::host
