// MoveFirst, MoveLast, MoveNext, MovePrevious, Record, BOF and EOF: the
// object's guards around its cursor (engine/records/cursor).
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel {

void TesselImpl::MoveFirst() {
  RequireOpen();
  RequireRecordLayout();
  cursor_.MoveFirst();
}

void TesselImpl::MoveLast() {
  RequireOpen();
  RequireRecordLayout();
  cursor_.MoveLast();
}

void TesselImpl::MoveNext() {
  RequireOpen();
  RequireRecordLayout();
  cursor_.MoveNext();
}

void TesselImpl::MovePrevious() {
  RequireOpen();
  RequireRecordLayout();
  cursor_.MovePrevious();
}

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
