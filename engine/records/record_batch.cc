#include "engine/records/record_batch.hpp"

#include "engine/records/off_grid.hpp"

#include "base/runtime_error.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/record_layout.hpp"

namespace tessel {

RecordBatch::RecordBatch(Tessel& db) : db_(TesselImpl::Of(db)) {}

RecordBatch::RecordBatch(Tessel& db, RecordSpill& spill, size_t runBytes)
    : db_(TesselImpl::Of(db)), spill_(&spill), runBytes_(runBytes) {}

void RecordBatch::Add() {
  db_.RequireOpen();
  db_.RequireRecordLayout();
  const auto length = static_cast<size_t>(db_.lRecordLen);
  if (spill_ != nullptr && !bytes_.empty() && bytes_.size() + length > runBytes_) {
    spill_->Write(bytes_);  // throws with bytes_ still kept in memory
    ++spilledRuns_;
    bytes_.clear();
  }
  const size_t at = bytes_.size();
  bytes_.resize(at + length);
  try {
    db_.buffer_.EncodeRecord(bytes_.data() + at);
  } catch (...) {
    bytes_.resize(at);
    throw;
  }
  ++pending_;
  db_.buffer_.EndAppend();
}

void RecordBatch::Flush() {
  // Every spilled run is full: runBytes_ rounded down to whole records.
  const auto length = static_cast<size_t>(db_.lRecordLen);
  const size_t fullRun = runBytes_ < length ? length : runBytes_ / length * length;
  while (!readBack_.empty() || spilledRuns_ > 0) {
    if (readBack_.empty()) {
      readBack_.resize(fullRun);
      try {
        spill_->Read(readBack_);
      } catch (...) {
        readBack_.clear();
        throw;
      }
      --spilledRuns_;
    }
    AppendRun(readBack_);
  }
  AppendRun(bytes_);
}

void RecordBatch::AppendRun(std::vector<std::byte>& run) {
  if (run.empty()) return;
  host::Env& env = db_.env_;
  const host::Handle h = db_.nFileNum;
  const int64_t cursor = env.Tell(h);
  // One atomic append at the true end, as Update makes for one record; a
  // run that lands off the record grid is taken back again.
  const int64_t at = env.AppendAbove(h, run, db_.lHeaderLen);
  if (!OnRecordGrid(db_.lHeaderLen, db_.lRecordLen, at)) {
    TakeBackOffGrid(env, h, at, run, db_.lHeaderLen, db_.lRecordLen);
    db_.cursor_.RestoreCursor(cursor);
    RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  }
  const int64_t records = static_cast<int64_t>(run.size()) / db_.lRecordLen;
  appended_ += records;
  pending_ -= records;
  const int64_t last = at + static_cast<int64_t>(run.size()) - db_.lRecordLen;
  run.clear();
  env.Seek(h, last);
}

}  // namespace tessel
