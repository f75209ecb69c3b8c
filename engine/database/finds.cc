// FindFirst, FindLast, FindNext, FindPrevious and NoMatch: the checks, the
// record count and the cursor around the finder's scan (engine/search/finder).
#include <algorithm>
#include <cstdint>

#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/search/keywords.hpp"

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
  const int16_t k = buffer_.FindFieldIndex(FieldName);
  if (k == 0) RaiseDbError(DbErrorCode::InvalidFieldName);
  if (!search::ValidateComparison(Comparison, FieldDefs[k].Type)) {
    RaiseDbError(DbErrorCode::InvalidComparisonType);
  }
  // The new context is stored before anything can fail after the checks.
  finder_.Start(k, Comparison, SearchItem);
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();  // ends a pending append
  finder_.Find(Records(), FieldDefs, 1, count, forward);
  FinishFind(saved);
}

void TesselImpl::FindNext() {
  RequireOpen();
  finder_.RequireContext(FieldDefs);
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();
  finder_.Find(Records(), FieldDefs, finder_.found() + 1, count, /*forward=*/true);
  FinishFind(saved);
}

void TesselImpl::FindPrevious() {
  RequireOpen();
  finder_.RequireContext(FieldDefs);
  // The count only bounds a context carried over from a longer file: records
  // beyond the end are not there to be found.
  const int32_t count = CountRecords();
  const int32_t saved = get_Record();
  const int32_t start = std::min(finder_.found() - 1, count);
  finder_.Find(Records(), FieldDefs, 1, start, /*forward=*/false);
  FinishFind(saved);
}

int16_t TesselImpl::get_NoMatch() {
  RequireOpen();
  return finder_.noMatch();
}

void TesselImpl::FinishFind(int32_t saved) {
  int32_t target = finder_.found();
  finder_.SetNoMatch(target == 0);
  if (target == 0) target = saved;
  put_Record(target);
}

OpenRecords TesselImpl::Records() noexcept { return {env_, nFileNum, lHeaderLen, lRecordLen}; }

}  // namespace tessel
