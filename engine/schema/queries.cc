// The schema queries of an open database and the record count.
#include <limits>

#include "base/runtime_error.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/record_layout.hpp"

namespace tessel {

std::string TesselImpl::DatabaseName() {
  RequireOpen();
  return sDatabaseName;
}

int16_t TesselImpl::FieldCount() {
  RequireOpen();
  return static_cast<int16_t>(FieldDefs.highest());
}

namespace {

// The shared checks of FieldName, FieldType and FieldLength, after the guard.
void RequireFieldIndex(const Catalogue& defs, int16_t index) {
  if (index > defs.highest()) RaiseDbError(DbErrorCode::InvalidFieldIndex);
  if (index < 1) RaiseDbError(DbErrorCode::InvalidFieldIndex);
}

}  // namespace

std::string TesselImpl::FieldName(int16_t& Index) {
  RequireOpen();
  RequireFieldIndex(FieldDefs, Index);
  return FieldDefs[Index].Name;
}

int16_t TesselImpl::FieldType(int16_t& Index) {
  RequireOpen();
  RequireFieldIndex(FieldDefs, Index);
  return FieldDefs[Index].Type;
}

int16_t TesselImpl::FieldLength(int16_t& Index) {
  RequireOpen();
  RequireFieldIndex(FieldDefs, Index);
  return FieldDefs[Index].Length;
}

int16_t TesselImpl::get_RecordCount() {
  RequireOpen();
  const int32_t count = CountRecords();
  if (count > std::numeric_limits<int16_t>::max() || count < std::numeric_limits<int16_t>::min())
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  return static_cast<int16_t>(count);
}

// The count is never stored: it is taken from the file's length on every
// call, so records appended by any other opener count at once. Bytes after
// the last whole record are not a record.
int32_t TesselImpl::CountRecords() {
  const int64_t length = env_.Length(nFileNum);
  if (lRecordLen == 0) RaiseRuntimeError(RuntimeErrc::kDivisionByZero);
  const int64_t count = WholeRecords(lHeaderLen, lRecordLen, length);  // rounds toward zero
  if (count > std::numeric_limits<int32_t>::max() || count < std::numeric_limits<int32_t>::min())
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  return static_cast<int32_t>(count);
}

}  // namespace tessel
