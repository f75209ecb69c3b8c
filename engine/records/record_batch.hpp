// Appending many records at once, for bulk loads.
//
// A batch takes the pending append of an object (AddNew, then its Field
// assignments), checks and encodes it exactly as Update does, and keeps the
// bytes; Flush() then appends every record kept in one atomic host append,
// at the true end of the file, as Update appends one. So a load writes a
// large run per host call instead of a record, and a record that fails its
// checks is refused before anything of the run is written.
//
// What the object shows afterwards is what the same Updates would have left:
// no append pending, the cursor on the last record appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel {

class Tessel;

class RecordBatch {
 public:
  // REQUIRES: db has a database open, and outlives the batch.
  explicit RecordBatch(Tessel& db);

  // Checks and encodes db's pending append, keeps its bytes and ends the
  // pending append. Raises what Update's checks raise (220 when no database
  // is open, 59 for a layout without records, 310 for a value that does not
  // read as its type) and then keeps nothing and leaves the append pending.
  // REQUIRES: an append is pending (AddNew was called since the last
  // Update or Add).
  void Add();

  // The records kept and not yet appended, and their bytes.
  int64_t pending() const noexcept { return pending_; }
  size_t pendingBytes() const noexcept { return bytes_.size(); }

  // Appends the records kept, in one host append; nothing when none are
  // kept. A run that lands off the record grid (after a foreign writer's
  // damage) is taken back and raises 59, as Update does. On any failure the
  // records stay kept, so the caller decides what follows.
  void Flush();

  // Forgets the records kept without writing them.
  void Discard() noexcept;

  // Records appended by Flush() since the batch was made (counted as soon
  // as the host append returns, even when something after it fails).
  int64_t appended() const noexcept { return appended_; }

 private:
  Tessel& db_;
  std::vector<std::byte> bytes_;
  int64_t pending_ = 0;
  int64_t appended_ = 0;
};

}  // namespace tessel
