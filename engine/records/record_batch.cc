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
  if (pending_ == 0) return;
  host::Env& env = db_.env_;
  const host::Handle h = db_.nFileNum;
  const int64_t cursor = env.Tell(h);
  // Every spilled run is full: runBytes_ rounded down to whole records.
  const auto length = static_cast<size_t>(db_.lRecordLen);
  const size_t fullRun = runBytes_ < length ? length : runBytes_ / length * length;
  Landing landing;
  bool spent = false;  // a run read back from the spill is appended: its bytes are gone from here
  try {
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
      AppendRun(readBack_, landing);
      spent = true;
      readBack_.clear();
      landing.inRun = 0;
    }
    AppendRun(bytes_, landing);
    bytes_.clear();
  } catch (...) {
    // What this Flush appended goes back while nothing follows it, so the
    // records are appended whole or not at all; what cannot go back is
    // appended, and is forgotten with the part of the run before it.
    bool takenBack = landing.bytes == 0;
    if (!takenBack && landing.backToBack) {
      try {
        takenBack = env.TakeBack(h, landing.first, landing.bytes, {});
      } catch (...) {
      }
    }
    if (!takenBack) {
      const int64_t records = landing.bytes / db_.lRecordLen;
      appended_ += records;
      pending_ -= records;
      std::vector<std::byte>& run = readBack_.empty() ? bytes_ : readBack_;
      run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(landing.inRun));
    } else if (spent) {
      // Taken back, but the runs read back are gone: nothing is kept, and
      // the runs not yet read must not come back as a later run's.
      pending_ = 0;
      spilledRuns_ = 0;
      spill_->Clear();
      bytes_.clear();
      readBack_.clear();
    }
    db_.cursor_.RestoreCursor(cursor);
    throw;
  }
  const int64_t records = landing.bytes / db_.lRecordLen;
  appended_ += records;
  pending_ -= records;
  env.Seek(h, landing.end - db_.lRecordLen);
}

void RecordBatch::AppendRun(const std::vector<std::byte>& run, Landing& landing) {
  host::Env& env = db_.env_;
  const host::Handle h = db_.nFileNum;
  const auto length = static_cast<size_t>(db_.lRecordLen);
  const size_t most = std::max(length, mostBytesPerAppend_ / length * length);
  // Each piece one atomic append at the true end, as Update makes for one
  // record; a piece that lands off the record grid is taken back again.
  landing.inRun = 0;
  while (landing.inRun < run.size()) {
    const std::span<const std::byte> piece(run.data() + landing.inRun,
                                           std::min(most, run.size() - landing.inRun));
    const int64_t at = env.AppendAbove(h, piece, db_.lHeaderLen);
    if (!OnRecordGrid(db_.lHeaderLen, db_.lRecordLen, at)) {
      TakeBackOffGrid(env, h, at, piece, db_.lHeaderLen, db_.lRecordLen);
      RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
    }
    if (landing.bytes == 0) landing.first = at;
    landing.backToBack = landing.backToBack && (landing.bytes == 0 || at == landing.end);
    landing.end = at + static_cast<int64_t>(piece.size());
    landing.bytes += static_cast<int64_t>(piece.size());
    landing.inRun += piece.size();
  }
}

}  // namespace tessel
