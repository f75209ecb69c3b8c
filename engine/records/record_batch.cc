#include "engine/records/record_batch.hpp"

#include <algorithm>
#include <span>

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
  const auto length = static_cast<size_t>(db_.lRecordLen);
  const size_t most = std::max(length, mostBytesPerAppend_ / length * length);
  // Each piece one atomic append at the true end, as Update makes for one
  // record; a piece that lands off the record grid is taken back again.
  int64_t first = 0;        // where the first piece landed
  int64_t end = 0;          // where the last piece appended ends
  size_t done = 0;          // the bytes of the run appended so far
  bool backToBack = true;   // no other opener's bytes between the pieces
  try {
    while (done < run.size()) {
      const std::span<const std::byte> piece(run.data() + done, std::min(most, run.size() - done));
      const int64_t at = env.AppendAbove(h, piece, db_.lHeaderLen);
      if (!OnRecordGrid(db_.lHeaderLen, db_.lRecordLen, at)) {
        TakeBackOffGrid(env, h, at, piece, db_.lHeaderLen, db_.lRecordLen);
        RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
      }
      if (done == 0) first = at;
      backToBack = backToBack && (done == 0 || at == end);
      end = at + static_cast<int64_t>(piece.size());
      done += piece.size();
    }
  } catch (...) {
    // The pieces appended so far go back while nothing follows them, so the
    // run is appended whole or not at all and stays kept for a retry; pieces
    // that cannot go back are appended, and are forgotten.
    bool takenBack = done == 0;
    if (!takenBack && backToBack) {
      try {
        takenBack = env.TakeBack(h, first, static_cast<int64_t>(done), {});
      } catch (...) {
      }
    }
    if (!takenBack) Forget(run, done);
    db_.cursor_.RestoreCursor(cursor);
    throw;
  }
  Forget(run, run.size());
  env.Seek(h, end - db_.lRecordLen);
}

// The first `bytes` of `run` (whole records) are in the file.
void RecordBatch::Forget(std::vector<std::byte>& run, size_t bytes) {
  const int64_t records = static_cast<int64_t>(bytes) / db_.lRecordLen;
  appended_ += records;
  pending_ -= records;
  run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(bytes));
}

}  // namespace tessel
