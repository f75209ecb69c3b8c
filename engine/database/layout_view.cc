/*
 * Copies an open database's layout into a plain view: the stored lengths, one row for each field,
 * and how the present file length divides into records.
 */
#include "engine/database/layout_view.hpp"

#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/records/record_layout.hpp"

namespace tessel {

LayoutView ViewLayout(Tessel& object) {
  const TesselImpl& db = TesselImpl::Of(object);
  db.RequireOpen();
  LayoutView view;
  view.headerLength = db.lHeaderLen;
  view.recordLength = db.lRecordLen;
  view.holdsRecords = db.layoutHoldsRecords_;
  // A wider counter than the 16-bit index: a file may hold 32,767 fields.
  for (int32_t i = 1; i <= db.FieldDefs.highest(); ++i) {
    const FieldDef& f = db.FieldDefs[i];
    view.fields.push_back({static_cast<int16_t>(i), f.Name, f.Type, f.Length, f.Offset,
                           FieldSize(f.Type, f.Length)});
  }
  view.fileLength = db.env_.Length(db.nFileNum);
  // Nothing validates a header on opening, so the record length can be zero or negative and cannot
  // always divide the file. Without this branch's values, the record count and trailing bytes keep
  // their initial ones.
  if (view.recordLength > 0 && view.fileLength > view.headerLength) {
    view.wholeRecords = WholeRecords(db.lHeaderLen, db.lRecordLen, view.fileLength);
    view.trailingBytes = view.fileLength - RecordStart(db.lHeaderLen, db.lRecordLen, view.wholeRecords + 1);
  }
  return view;
}

}  // namespace tessel
