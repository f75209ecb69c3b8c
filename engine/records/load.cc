// Whether the open layout holds records, and the cursor's reads of records
// from the file into the edit buffer.
#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/records/cursor.hpp"

namespace tessel {

// A header the system did not write may give a text field a negative width,
// and so a record length that does not cover the fields, or none at all.
// Such a layout has no records to read or write.
bool TesselImpl::LayoutHoldsRecords() const noexcept {
  if (lRecordLen < 1) return false;
  for (const FieldDef& f : FieldDefs) {
    if (FieldSize(f.Type, f.Length) < 0) return false;
  }
  return true;
}

// The catalogue of an open database does not change until it is closed, so
// the answer is the one taken when it was opened.
void TesselImpl::RequireRecordLayout() const {
  if (!layoutHoldsRecords_) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
}

size_t Cursor::ReadRecordAt(int64_t pos, int64_t from, int32_t records) {
  recordBytes_.resize(static_cast<size_t>(lRecordLen) * static_cast<size_t>(records));
  try {
    return env_.SeekAndRead(nFileNum, pos, recordBytes_);
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
}

void Cursor::LoadRecord(int64_t pos, int64_t from) {
  const size_t present = ReadRecordAt(pos, from);
  RequireWholeRecord(present, from);
  DecodeRecord(present);
}

// A record that was counted as whole is no longer all there when another
// process cut the file between the count and the read: loading the zeros in
// its place would show the client a record nobody wrote.
void Cursor::RequireWholeRecord(size_t present, int64_t from) {
  if (present >= static_cast<size_t>(lRecordLen)) return;
  RestoreCursor(from);
  RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
}

}  // namespace tessel
