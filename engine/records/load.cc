// Reading records and fields from the file, checking values against a
// field's type, and finding fields by name.
#include <optional>
#include <span>

#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/field_name.hpp"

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

size_t TesselImpl::ReadRecordAt(int64_t pos, int64_t from, int32_t records) {
  recordBytes_.resize(static_cast<size_t>(lRecordLen) * static_cast<size_t>(records));
  try {
    return env_.SeekAndRead(nFileNum, pos, recordBytes_);
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
}

// The record's bytes change places with the read buffer (no copy, nothing
// that can fail once the flags are sized), and each field is decoded from
// them when a member first needs its value.
// Records longer than this are decoded as soon as they are read.
constexpr int64_t kEagerDecodeBytes = int64_t{1} << 20;

void TesselImpl::DecodeRecord(size_t present) {
  undecoded_.assign(static_cast<size_t>(FieldDefs.highest()) + 1, kFromLoaded);
  std::swap(recordBytes_, loaded_);
  loadedPresent_ = present;
  anyUndecoded_ = true;
  // A large record is decoded at once and its bytes let go: otherwise the
  // record read last and the one read before it would both stay in memory.
  if (static_cast<int64_t>(lRecordLen) > kEagerDecodeBytes) {
    DecodeBuffer();
    std::vector<std::byte>().swap(loaded_);
    std::vector<std::byte>().swap(recordBytes_);
  }
}

void TesselImpl::DecodeBufferedField(int16_t index) {
  const auto i = static_cast<size_t>(index);
  if (!anyUndecoded_ || i >= undecoded_.size() || undecoded_[i] == kOwnValue) return;
  FieldDef& f = FieldDefs[index];
  if (undecoded_[i] == kBlankText) {
    f.Value = Variant(std::string());
  } else if (HasStoredForm(f.Type)) {
    // A code outside the table takes no bytes and keeps its old value.
    const auto offset = static_cast<size_t>(f.Offset);
    const size_t inside = loadedPresent_ > offset ? loadedPresent_ - offset : 0;
    f.Value = tessel::DecodeField(f.Type, f.Length, loaded_.data() + offset, inside);
  }
  undecoded_[i] = kOwnValue;
}

void TesselImpl::DecodeBuffer() {
  if (!anyUndecoded_) return;
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) DecodeBufferedField(static_cast<int16_t>(i));
  anyUndecoded_ = false;
}

void TesselImpl::DropUndecoded() noexcept { anyUndecoded_ = false; }

void TesselImpl::LoadRecord(int64_t pos, int64_t from) {
  const size_t present = ReadRecordAt(pos, from);
  RequireWholeRecord(present, from);
  DecodeRecord(present);
}

// A record that was counted as whole is no longer all there when another
// process cut the file between the count and the read: loading the zeros in
// its place would show the client a record nobody wrote.
void TesselImpl::RequireWholeRecord(size_t present, int64_t from) {
  if (present >= static_cast<size_t>(lRecordLen)) return;
  RestoreCursor(from);
  RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
}

std::optional<Variant> TesselImpl::ConvertForField(int16_t index, const Variant& value) {
  const FieldDef& f = FieldDefs[index];
  try {
    if (IsNumericType(f.Type)) {
      if (!value.IsNumeric()) return std::nullopt;
    } else if (f.Type == kTypeDate) {
      if (!value.IsDate()) return std::nullopt;
    } else {
      return std::nullopt;  // no conversion: text and other codes are not numeric
    }
    return value.ChangeType(BufferSubtype(f.Type));
  } catch (...) {
    // Every failure is the answer False, out of memory included: the
    // assignment that asked raises its own 310.
    return std::nullopt;
  }
}

bool TesselImpl::ValidateFieldValue(int16_t index, const Variant& value) {
  const FieldDef& f = FieldDefs[index];
  if (IsNumericType(f.Type) || f.Type == kTypeDate) return ConvertForField(index, value).has_value();
  if (f.Type != kTypeText) return true;  // a field of any other code accepts every value
  try {
    // Null has no text form, and no length greater than any width.
    return value.isNull() || static_cast<int64_t>(TextForm(value).size()) <= f.Length;
  } catch (...) {
    return false;
  }
}

int16_t TesselImpl::FindFieldIndex(const std::string& name) const {
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
    if (FieldNameMatches(FieldDefs[i].Name, name)) return static_cast<int16_t>(i);
  }
  return 0;
}

}  // namespace tessel
