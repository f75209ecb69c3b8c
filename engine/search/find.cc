// FindFirst, FindLast, FindNext, FindPrevious and NoMatch: the find engine.
//
// A find reads the searched field of one record after another, in blocks
// taken straight from the file (RecordBlocks), and stops at the first record
// that matches. The record count is taken once per call, so records appended by
// another opener during the call are left to the next find, and no bytes
// after the last whole record are read.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "tessel/error.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/record_blocks.hpp"
#include "engine/search/keywords.hpp"
#include "engine/search/predicate.hpp"

namespace tessel {

void TesselImpl::FindFirst(std::string& FieldName, std::string& Comparison, Variant& SearchItem) {
  FindFromEnd(FieldName, Comparison, SearchItem, /*forward=*/true);
}

int16_t TesselImpl::FindLast(std::string& FieldName, std::string& Comparison, Variant& SearchItem) {
  FindFromEnd(FieldName, Comparison, SearchItem, /*forward=*/false);
  return 0;
}

void TesselImpl::FindFromEnd(const std::string& FieldName, const std::string& Comparison,
                         const Variant& SearchItem, bool forward) {
  RequireOpen();
  const int16_t k = FindFieldIndex(FieldName);
  if (k == 0) RaiseDbError(DbErrorCode::InvalidFieldName);
  if (!search::ValidateComparison(Comparison, FieldDefs[k].Type)) {
    RaiseDbError(DbErrorCode::InvalidComparisonType);
  }
  // The new context is stored before anything can fail after the checks.
  nFindField = k;
  sFindComparison = Comparison;
  vFindItem = SearchItem;
  lFoundRecord = 0;
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();  // ends a pending append
  lFoundRecord = Scan(1, count, forward);
  FinishFind(saved);
}

void TesselImpl::FindNext() {
  RequireOpen();
  RequireFindContext();
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();
  const int32_t start = lFoundRecord + 1;
  lFoundRecord = 0;
  lFoundRecord = Scan(start, count, /*forward=*/true);
  FinishFind(saved);
}

void TesselImpl::FindPrevious() {
  RequireOpen();
  RequireFindContext();
  // The count only bounds a context carried over from a longer file: records
  // beyond the end are not there to be found.
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();
  const int32_t start = std::min(lFoundRecord - 1, count);
  lFoundRecord = 0;
  lFoundRecord = Scan(1, start, /*forward=*/false);
  FinishFind(saved);
}

int16_t TesselImpl::get_NoMatch() {
  RequireOpen();
  return bNoMatch;
}

void TesselImpl::RequireFindContext() const {
  // A context whose field the open catalogue does not have (another
  // database was opened since) cannot be continued; it stays held, so
  // reopening its own database makes it usable again.
  if (lFoundRecord == 0 || nFindField < 1 || nFindField > FieldDefs.highest()) {
    RaiseDbError(DbErrorCode::NoFindFirstOrFindLast);
  }
}

int32_t TesselImpl::Scan(int32_t lo, int32_t hi, bool forward) {
  if (lo > hi) return 0;
  const FieldDef& field = FieldDefs[nFindField];
  const std::optional<search::Keyword> keyword = search::RecogniseKeyword(sFindComparison);
  if (!keyword) RaiseDbError(DbErrorCode::InvalidComparisonType);
  const search::Predicate predicate(field.Type, field.Length, *keyword, vFindItem);

  // The reads move the file position; the cursor goes back to the record it
  // stood on, also when the scan fails.
  const int64_t cursor = env_.Tell(nFileNum);
  int32_t found = 0;
  try {
    found = ScanBlocks(predicate, lo, hi, forward, field.Offset,
                       std::max<int32_t>(0, FieldSize(field.Type, field.Length)));
  } catch (...) {
    try {
      env_.Seek(nFileNum, cursor);
    } catch (...) {
      // The scan's own error is the one to report.
    }
    throw;
  }
  try {
    env_.Seek(nFileNum, cursor);
  } catch (const Error&) {
    // The Record assignment that ends every find puts the cursor on a record
    // start again; only if it fails too does its error reach the client.
  }
  return found;
}

int32_t TesselImpl::ScanBlocks(const search::Predicate& predicate, int32_t lo, int32_t hi,
                           bool forward, int32_t offset, int32_t width) {
  RecordBlocks blocks(env_, nFileNum, lHeaderLen, lRecordLen, lo, hi, forward, {offset, width});
  RecordBlocks::Block b;
  while (blocks.Next(b)) {
    const auto n = static_cast<size_t>(b.count);
    const size_t hit = forward ? predicate.FirstMatch(b.data, b.stride, n)
                               : predicate.LastMatch(b.data, b.stride, n);
    if (hit < n) return static_cast<int32_t>(b.first + static_cast<int64_t>(hit));
  }
  return 0;
}

void TesselImpl::FinishFind(int32_t saved) {
  int32_t target = lFoundRecord;
  if (target == 0) {
    bNoMatch = -1;
    target = saved;
  } else {
    bNoMatch = 0;
  }
  put_Record(target);
}

}  // namespace tessel
