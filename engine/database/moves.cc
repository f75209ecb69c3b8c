// Record, BOF and EOF: the object's guards around its cursor
// (engine/records/cursor); the moves are inline in tessel_impl.hpp.
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel {

int32_t TesselImpl::get_Record() {
  RequireOpen();
  RequireRecordLayout();
  return cursor_.Record();
}

void TesselImpl::put_Record(int32_t& n) {
  RequireOpen();
  RequireRecordLayout();
  const int32_t count = CountRecords();
  if (n < 1 || n > count) RaiseDbError(DbErrorCode::InvalidRecordNumber);
  cursor_.GoTo(n, count);
}

int16_t TesselImpl::get_BOF() {
  RequireOpen();
  return cursor_.bof();
}

int16_t TesselImpl::get_EOF() {
  RequireOpen();
  return cursor_.eof();
}

}  // namespace tessel
