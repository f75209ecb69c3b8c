// Appending many records at once, for bulk loads.
//
// A batch takes the pending append of an object (AddNew, then its Field
// assignments), checks and encodes it exactly as Update does, and keeps the
// bytes; Flush() then appends every record kept, at the true end of the
// file, as Update appends one. So a load writes a large run per host call
// instead of a record, and a record that fails its checks is refused before
// anything is written.
//
// A batch given a spill keeps at most one run of records in memory: a full
// run goes to the spill, and Flush appends the spilled runs in order, then
// the one in memory, one host append each. So a load of any size can be
// checked whole, in one reading of its input, before any of it is written.
//
// What the object shows afterwards is what the same Updates would have left:
// no append pending, the cursor on the last record appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessel {

class Tessel;
class TesselImpl;

// Where a batch keeps its full runs until Flush: written in order, then read
// back in the same order, once. A failure is thrown as the caller wants it
// reported; the batch keeps what it held.
class RecordSpill {
 public:
  virtual ~RecordSpill() = default;
  // Keeps `bytes` after those kept before.
  virtual void Write(std::span<const std::byte> bytes) = 0;
  // Fills `bytes` with the next bytes kept (exactly bytes.size() of them:
  // the batch asks only for what it wrote).
  virtual void Read(std::span<std::byte> bytes) = 0;
  // Forgets every byte kept: the next Write is the first again.
  virtual void Clear() noexcept = 0;
};

class RecordBatch {
 public:
  // Every record kept in memory, appended in one host append.
  // REQUIRES: db has a database open, and outlives the batch.
  explicit RecordBatch(Tessel& db);
  // Runs of at most `runBytes` (rounded down to whole records, at least
  // one), each full one handed to `spill`. REQUIRES: spill outlives the batch.
  RecordBatch(Tessel& db, RecordSpill& spill, size_t runBytes);

  // Checks and encodes db's pending append, keeps its bytes and ends the
  // pending append. Raises what Update's checks raise (220 when no database
  // is open, 59 for a layout without records, 310 for a value that does not
  // read as its type), or what the spill throws, and then keeps nothing of
  // it and leaves the append pending.
  // REQUIRES: an append is pending (AddNew was called since the last
  // Update or Add).
  void Add();

  // The records kept and not yet appended, and the bytes of those in memory.
  int64_t pending() const noexcept { return pending_; }
  size_t pendingBytes() const noexcept { return bytes_.size(); }

  // Appends the records kept, one host append per run (a run longer than
  // the most one append takes goes in pieces of whole records); nothing
  // when none are kept. A run that lands off the record grid (after a
  // foreign writer's damage) is taken back and raises 59, as Update does.
  // On any failure what this Flush appended is taken back while nothing
  // follows it in the file, so the records are appended whole or not at
  // all: then the records stay kept for another Flush, unless runs had been
  // read back from the spill, whose bytes are gone: then none are kept, and
  // the spill is cleared, so the batch can be filled again.
  // Where another opener's append came between, what this Flush appended
  // before the failure stays, counts as appended, and the rest stays kept.
  void Flush();

  // Records appended by Flush() since the batch was made (counted as soon
  // as the host append returns, even when something after it fails).
  int64_t appended() const noexcept { return appended_; }

  // The most bytes one host append is given: 1 GiB by default, below what
  // any system writes in one call (Linux writes at most 2 GiB less a page,
  // and reports the rest unwritten). Rounded down to whole records, at
  // least one.
  static constexpr size_t kMostBytesPerAppend = size_t{1} << 30;
  void LimitBytesPerAppend(size_t bytes) noexcept { mostBytesPerAppend_ = bytes; }

 private:
  // Where a Flush's appends landed: the first, the end of the last, the
  // bytes in all, those of the run being appended, and whether no other
  // opener's bytes came between.
  struct Landing {
    int64_t first = 0;
    int64_t end = 0;
    int64_t bytes = 0;
    size_t inRun = 0;
    bool backToBack = true;
  };
  // Appends `run` in pieces of at most mostBytesPerAppend_, noting each in
  // `landing`.
  void AppendRun(const std::vector<std::byte>& run, Landing& landing);

  TesselImpl& db_;
  RecordSpill* spill_ = nullptr;
  size_t runBytes_ = 0;
  std::vector<std::byte> bytes_;   // the run being filled
  int64_t spilledRuns_ = 0;        // full runs in the spill, not yet read back
  std::vector<std::byte> readBack_;  // a run read back from the spill, not yet appended
  int64_t pending_ = 0;
  int64_t appended_ = 0;
  size_t mostBytesPerAppend_ = kMostBytesPerAppend;
};

}  // namespace tessel
