#include "engine/records/record_batch.hpp"

#include "engine/records/off_grid.hpp"

#include "base/runtime_error.hpp"
#include "engine/database/tessel.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel {

RecordBatch::RecordBatch(Tessel& db) : db_(db) {}

void RecordBatch::Add() {
  db_.RequireOpen();
  db_.RequireRecordLayout();
  const size_t at = bytes_.size();
  bytes_.resize(at + static_cast<size_t>(db_.lRecordLen));
  try {
    db_.EncodeRecord(bytes_.data() + at);
  } catch (...) {
    bytes_.resize(at);
    throw;
  }
  ++pending_;
  db_.vAddingNew = Variant(false);
}

void RecordBatch::Flush() {
  if (pending_ == 0) return;
  host::Env& env = db_.env_;
  const host::Handle h = db_.nFileNum;
  const int64_t cursor = env.Tell(h);
  // One atomic append at the true end, as Update makes for one record; a
  // run that lands off the record grid is taken back again.
  const int64_t at = env.AppendAbove(h, bytes_, db_.lHeaderLen);
  if ((at - db_.lHeaderLen) % db_.lRecordLen != 0) {
    TakeBackOffGrid(env, h, at, static_cast<int64_t>(bytes_.size()), db_.lRecordLen);
    db_.RestoreCursor(cursor);
    RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  }
  appended_ += pending_;
  const int64_t last = at + static_cast<int64_t>(bytes_.size()) - db_.lRecordLen;
  Discard();
  env.Seek(h, last);
}

void RecordBatch::Discard() noexcept {
  bytes_.clear();
  pending_ = 0;
}

}  // namespace tessel
