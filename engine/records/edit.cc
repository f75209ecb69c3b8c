// The edit buffer: Field, AddNew and Update.
//
// The buffer is the Value of each catalogue entry. Field reads and sets one
// value; AddNew resets the buffer and marks an append as pending; Update
// checks every value, encodes the whole record into one buffer and writes it
// with one host call, so a record is never half written by this object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/off_grid.hpp"
#include "engine/records/record_layout.hpp"
#include "engine/records/update_check.hpp"

namespace tessel {

bool TesselImpl::AppendPending() const noexcept {
  return vAddingNew.type() == VarType::kBool && vAddingNew.boolean() != 0;
}

// A numeric whatfield is an index: the number its text form reads as. A
// fractional number names no field and is refused like an index out of
// range. Anything else is a name; null is neither and names no field.
int16_t TesselImpl::AddressAnyField(const Variant& whatfield) const {
  // The common case first: an index given as a 16-bit integer.
  if (whatfield.type() == VarType::kI2) {
    const int16_t index = whatfield.i2();
    if (index < 1 || index > FieldDefs.highest()) RaiseDbError(DbErrorCode::InvalidFieldIndex);
    return index;
  }
  double number = 0;
  switch (whatfield.type()) {
    case VarType::kEmpty: break;  // reads as 0
    case VarType::kI2: number = whatfield.i2(); break;
    case VarType::kI4: number = whatfield.i4(); break;
    case VarType::kBool: number = whatfield.boolean(); break;
    case VarType::kNull: RaiseDbError(DbErrorCode::InvalidFieldName);
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kCy: number = Variant(whatfield.ToText()).ToR8(); break;
    default: {  // text, and dates, which are never numeric
      if (!whatfield.IsNumeric()) {
        const int16_t index = FindFieldIndex(TextForm(whatfield));
        if (index == 0) RaiseDbError(DbErrorCode::InvalidFieldName);
        return index;
      }
      number = whatfield.ToR8();
      break;
    }
  }
  if (!(number >= 1 && number <= FieldDefs.highest()) || number != std::floor(number)) {
    RaiseDbError(DbErrorCode::InvalidFieldIndex);
  }
  return static_cast<int16_t>(number);
}

Variant TesselImpl::get_Field(const Variant& whatfield) {
  RequireOpen();
  RequireRecordLayout();
  const int16_t index = AddressField(whatfield);
  DecodeBufferedField(index);
  return FieldDefs[index].Value;
}

void TesselImpl::put_Field(const Variant& whatfield, Variant& value) {
  RequireOpen();
  RequireRecordLayout();
  const int16_t index = AddressField(whatfield);
  FieldDef& f = FieldDefs[index];
  // A value of the field's own subtype is stored as it is: the conversion
  // below would be a copy. A text is copied over the old text, reusing its
  // room; a copy that finds no memory leaves the old one and, like the
  // check's own failures, answers 310.
  if (value.type() == BufferSubtype(f.Type) && HasStoredForm(f.Type)) {
    if (f.Type != kTypeText) {
      f.Value = value;
      FieldAssigned(index);
      return;
    }
    if (f.Value.isText()) {
      if (static_cast<int64_t>(value.text().size()) > f.Length) {
        RaiseDbError(DbErrorCode::InvalidFieldInformation);
      }
      try {
        f.Value = value;
      } catch (const std::bad_alloc&) {
        RaiseDbError(DbErrorCode::InvalidFieldInformation);
      }
      FieldAssigned(index);
      return;
    }
  }
  if (IsNumericType(f.Type) || f.Type == kTypeDate) {
    // The conversion that validates the value is the one stored.
    std::optional<Variant> converted = ConvertForField(index, value);
    if (!converted) RaiseDbError(DbErrorCode::InvalidFieldInformation);
    f.Value = std::move(*converted);
    FieldAssigned(index);
    return;
  }
  if (!ValidateFieldValue(index, value)) RaiseDbError(DbErrorCode::InvalidFieldInformation);
  if (f.Type != kTypeText) return;  // nothing is stored for an unknown code
  // Null passes the length test but has no text to store.
  if (value.isNull()) RaiseDbError(DbErrorCode::InvalidFieldInformation);
  f.Value = Variant(TextForm(value));  // exactly, spaces included
  FieldAssigned(index);
}

void TesselImpl::AddNew() {
  RequireOpen();
  RequireRecordLayout();
  // Every field reads as empty text, made only when a member asks for it
  // (most are assigned before anyone reads them); a field of a code outside
  // the table keeps no state of its own to be made later, so it gets its
  // value now.
  undecoded_.resize(static_cast<size_t>(FieldDefs.highest()) + 1);
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
    FieldDef& f = FieldDefs[i];
    if (HasStoredForm(f.Type)) {
      undecoded_[static_cast<size_t>(i)] = kBlankText;
    } else {
      f.Value = Variant(std::string());
      undecoded_[static_cast<size_t>(i)] = kOwnValue;
    }
  }
  anyUndecoded_ = true;
  FieldDefs[1].Value = Variant(int16_t{0});  // the Deleted field
  FieldAssigned(1);
  vAddingNew = Variant(true);
}

// One field's stored form straight from a value the check is known to pass
// (a value of the field's own subtype, or AddNew's empty text in a text
// field); false leaves the field to the full check and encoding.
bool TesselImpl::EncodeKnownField(int16_t index, std::byte* dst) const {
  const FieldDef& f = FieldDefs[index];
  const auto state = anyUndecoded_ ? undecoded_[static_cast<size_t>(index)] : kOwnValue;
  if (state == kBlankText && f.Type == kTypeText) {
    std::fill_n(dst + f.Offset, static_cast<size_t>(f.Length), std::byte{' '});
    return true;
  }
  if (state != kOwnValue || f.Value.type() != BufferSubtype(f.Type)) return false;
  if (f.Type != kTypeText && !KnownToReadAs(f.Value, IsNumericType(f.Type)).value_or(false)) {
    return false;
  }
  EncodeField(f.Type, f.Length, f.Value, dst + f.Offset);
  return true;
}

void TesselImpl::EncodeRecord(std::byte* dst) {
  // The usual record holds only values that need no check: one pass. Any
  // other value sends the record through the whole check first, so the
  // first value that fails is the one reported, as always.
  bool known = true;
  for (int32_t i = 1; i <= FieldDefs.highest() && known; ++i) {
    if (!HasStoredForm(FieldDefs[i].Type)) continue;
    known = EncodeKnownField(static_cast<int16_t>(i), dst);
  }
  if (known) return;
  DecodeBuffer();
  CheckRecordValues(FieldDefs);
  for (const FieldDef& f : FieldDefs) {
    if (HasStoredForm(f.Type)) EncodeField(f.Type, f.Length, f.Value, dst + f.Offset);
  }
}

int16_t TesselImpl::Update() {
  RequireOpen();
  RequireRecordLayout();

  // Every value is checked, and the whole record encoded, before the one
  // write.
  recordBytes_.resize(static_cast<size_t>(lRecordLen));
  EncodeRecord(recordBytes_.data());

  // An append lands at the true end of the file even while other objects or
  // processes append: one atomic host append of the whole record, never
  // "take the length, then write there", which lets two writers pick the
  // same offset. With no record at the cursor (a file without records) the
  // write lengthens the file, so it is an append too.
  //
  // The length seen beforehand cannot tell a file damaged by a foreign
  // writer (part of a record at its end) from another opener's append in
  // progress, which the file system may show half done, so the append is not
  // refused for it. Where the record landed is exact, though: one that lands
  // off the record grid, after such damage, can never be read back as itself,
  // so it is taken back again (while nothing was appended after it) and the
  // write is reported as failed (59), with the cursor and the pending append
  // as they were: a failed append never grows the file. `tessel check
  // --repair` cuts such a torn tail off.
  //
  // A file cut below its header takes no record (the host refuses it, 62):
  // it would land where the header was.
  //
  // The append is the one host call of a pending append's Update that
  // reaches the file: the cursor is the host's own record of the position,
  // kept in memory, and the length is not asked.
  const auto append = [this] {
    const int64_t cursor = env_.Tell(nFileNum);
    const int64_t at = env_.AppendAbove(nFileNum, recordBytes_, lHeaderLen);
    if (!OnRecordGrid(lHeaderLen, lRecordLen, at)) {
      TakeBackOffGrid(env_, nFileNum, at, lRecordLen, lHeaderLen, lRecordLen);
      RestoreCursor(cursor);
      RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
    }
    // Record numbers are 32-bit: a record beyond 2,147,483,647 could never be
    // named, so it is refused (6) and taken back, and a retrying caller adds
    // no copy. Where it landed is the exact count, whatever other appenders
    // do; asking the length first would cost every append a host call.
    if (RecordNumberAt(lHeaderLen, lRecordLen, at) > INT32_MAX) {
      try {
        env_.TakeBack(nFileNum, at, lRecordLen);
      } catch (...) {
        // Not taken back; the refusal still says why.
      }
      RestoreCursor(cursor);
      RaiseRuntimeError(RuntimeErrc::kOverflow);
    }
    return at;
  };
  int64_t written;
  if (AppendPending()) {
    written = append();
  } else {
    const int64_t cursor = env_.Tell(nFileNum);
    if (cursor + lRecordLen > env_.Length(nFileNum)) {
      written = append();
    } else {
      env_.WriteAt(nFileNum, cursor, recordBytes_);
      written = cursor;
    }
  }
  // The record is in the file: the append is made, whatever follows.
  vAddingNew = Variant(false);
  env_.Seek(nFileNum, written);
  return 0;
}

}  // namespace tessel
