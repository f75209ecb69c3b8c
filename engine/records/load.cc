// Whether the open layout holds records.
#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel_impl.hpp"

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

}  // namespace tessel
