// Reading many whole records at once, straight from a database file.
//
// RecordBlocks walks the records lo..hi of an open file in blocks, each one
// host read, forwards or backwards. The caller counts the records (from the
// file's length, as every member does); the reader never reads a byte past
// the last record it was given, and never hands out a record that came back
// short: a file cut by another process between the count and the read
// raises 62 "Input past end of file", as a move does.
//
// A window picks the bytes of each record the caller needs (a find needs one
// field): a block then spans from the window of its first record to the end
// of the window of its last, and nothing else is read.
//
// Blocks start small, so that a caller that stops early (a find matching
// near the start) pays little, and double up to a size beyond which larger
// reads stop paying. Each read starts at a page boundary of the file and
// lands at one of the buffer, which keeps the copy out of the page cache at
// full speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/env.hpp"

namespace tessel {

// The bytes of each record that a block holds: `width` bytes from
// `offset`. The default window is the whole record.
struct RecordWindow {
  int32_t offset = 0;
  int32_t width = -1;  // -1: to the end of the record
};

// Block sizes in bytes: the first read, and the most any read takes (at
// least one record's window either way). A block that stays well inside the
// core's own cache is tested where the copy left it; at 1 MiB the test read
// it back from further out, and a find ran at about 0.75-0.85 of the bare
// read's rate, against 0.95-1.0 at 64-128 KiB, where the system calls are
// still too few to count.
struct BlockSizes {
  int64_t first = 16 * 1024;
  int64_t max = 128 * 1024;
};

class RecordBlocks {
 public:
  using Window = RecordWindow;
  using Sizes = BlockSizes;
  // For callers that read every record (listings, exports): full-size
  // blocks from the start.
  static constexpr Sizes kBulk{1024 * 1024, 1024 * 1024};

  // One block: `count` records (at least 1) numbered from `first` upwards.
  // The window of record first + i starts at data + i * stride. The bytes
  // stay valid until the next call of Next().
  struct Block {
    int64_t first = 0;
    int64_t count = 0;
    const std::byte* data = nullptr;
    size_t stride = 0;
  };

  // Reads records lo..hi (none when lo > hi) of the file open under `file`,
  // whose records of recordLength bytes start at headerLength. Forward
  // walks blocks upwards from lo, else downwards from hi (the records
  // inside a block stay in file order).
  // REQUIRES: recordLength >= 1; lo >= 1; 0 <= window.offset and
  // window.offset + window.width <= recordLength; records lo..hi were
  // counted as whole.
  RecordBlocks(host::Env& env, host::Handle file, int32_t headerLength, int32_t recordLength,
               int64_t lo, int64_t hi, bool forward = true, Window window = {},
               Sizes sizes = {});
  RecordBlocks(RecordBlocks&&) noexcept = default;
  RecordBlocks& operator=(RecordBlocks&&) noexcept = default;

  // Reads the next block into `out`; false when no records remain. Throws
  // the host's error when the read fails, and 62 when the block comes back
  // short; the walk may go on after neither.
  bool Next(Block& out);

  // The records not yet handed out.
  int64_t remaining() const noexcept { return hi_ >= lo_ ? hi_ - lo_ + 1 : 0; }

 private:
  host::Env* env_;
  host::Handle file_;
  int64_t headerLength_;
  int64_t stride_;
  int64_t lo_;
  int64_t hi_;
  bool forward_;
  int32_t offset_;
  int32_t width_;
  int64_t block_;     // records in the next block
  int64_t maxBlock_;  // records in the largest block
  std::unique_ptr<std::byte[]> buffer_;
  std::byte* aligned_ = nullptr;
};

}  // namespace tessel
