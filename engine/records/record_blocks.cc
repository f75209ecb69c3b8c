/*
 * Walks the records lo..hi by shrinking two bounds: a call of Next reads one block at the end it
 * walks from, moves that bound past the block and doubles the next block up to a cap. The buffer
 * is allocated at the first Next and reused, so a block's bytes last only until the following
 * call.
 */
#include "engine/records/record_blocks.hpp"

#include <algorithm>
#include <cassert>
#include <span>

#include "base/runtime_error.hpp"

namespace tessel {
namespace {

constexpr int64_t kPage = 4096;

}  // namespace

RecordBlocks::RecordBlocks(host::Env& env, host::Handle file, int32_t headerLength,
                           int32_t recordLength, int64_t lo, int64_t hi, bool forward,
                           Window window, Sizes sizes)
    : env_(&env),
      file_(file),
      headerLength_(headerLength),
      stride_(recordLength),
      lo_(lo),
      hi_(hi),
      forward_(forward),
      offset_(window.offset),
      width_(window.width < 0 ? recordLength - window.offset : window.width) {
  assert(recordLength >= 1 && lo >= 1);
  assert(offset_ >= 0 && offset_ + width_ <= recordLength);
  const int64_t count = std::max<int64_t>(remaining(), 1);
  // The division rounds down, and the floor of 1 still reads a record longer than the limit. With
  // 34-byte records the default sizes give 481 records first and at most 3855.
  maxBlock_ = std::min(count, std::max<int64_t>(1, sizes.max / stride_));
  block_ = std::min(maxBlock_, std::max<int64_t>(1, sizes.first / stride_));
}

bool RecordBlocks::Next(Block& out) {
  if (lo_ > hi_) return false;
  if (!buffer_) {
    // One spare page covers moving the start up to a page boundary, the other the skew of at most
    // 4095 bytes before the window.
    const auto size = static_cast<size_t>((maxBlock_ - 1) * stride_ + width_ + 2 * kPage);
    buffer_ = std::make_unique_for_overwrite<std::byte[]>(size);
    const auto address = reinterpret_cast<uintptr_t>(buffer_.get());
    aligned_ = buffer_.get() + (kPage - static_cast<int64_t>(address % kPage));
  }
  const int64_t n = std::min(block_, hi_ - lo_ + 1);
  const int64_t first = forward_ ? lo_ : hi_ - n + 1;
  // From the window of the block's first record to the end of the window in
  // its last one: never past the last whole record.
  const int64_t from = headerLength_ + (first - 1) * stride_ + offset_;
  const int64_t skew = from % kPage;
  if (width_ > 0) {
    const int64_t bytes = skew + (n - 1) * stride_ + width_;
    const size_t present =
        env_->ReadAt(file_, from - skew, std::span<std::byte>(aligned_, static_cast<size_t>(bytes)));
    if (present < static_cast<size_t>(bytes)) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  }
  // Reached only after a full read, so a throw leaves remaining() still counting this block.
  if (forward_) {
    lo_ += n;
  } else {
    hi_ -= n;
  }
  block_ = std::min(block_ * 2, maxBlock_);
  out = Block{first, n, aligned_ + skew, static_cast<size_t>(stride_)};
  return true;
}

}  // namespace tessel
