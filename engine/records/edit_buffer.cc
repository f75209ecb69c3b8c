// The edit buffer: the value of each field of the open catalogue, as the
// record read last, AddNew and the Field assignments left it.
//
// A record read is kept as its bytes, and each field is decoded from them
// when a member first asks for its value, so a move that nobody reads a
// field after builds no value. Field reads and sets one value; AddNew resets
// the buffer and marks an append as pending; EncodeRecord checks every value
// and encodes the whole record for Update, which writes it with one host
// call, so a record is never half written by this object.
#include "engine/records/edit_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/field_name.hpp"
#include "engine/records/update_check.hpp"
#include "tessel/error.hpp"

namespace tessel {

// A numeric whatfield is an index: the number its text form reads as. A
// fractional number names no field and is refused like an index out of
// range. Anything else is a name; null is neither and names no field.
int16_t EditBuffer::AddressAnyField(const Variant& whatfield) const {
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

Variant EditBuffer::Field(const Variant& whatfield) {
  const int16_t index = AddressField(whatfield);
  const FieldDef& f = FieldDefs[index];
  // A value in the record being built stays there, so that reading it back
  // does not send the record through the whole encoding at Update.
  if (anyUndecoded_ && undecoded_[static_cast<size_t>(index)] == kBuilt) return DecodeBuilt(f);
  DecodeBufferedField(index);
  return f.Value;
}

void EditBuffer::SetText(FieldDef& f, const Variant& value) {
  if (static_cast<int64_t>(value.text().size()) > f.Length) RaiseDbError(DbErrorCode::InvalidFieldInformation);
  try {
    f.Value = value;
  } catch (const std::bad_alloc&) {
    RaiseDbError(DbErrorCode::InvalidFieldInformation);
  }
}

void EditBuffer::SetConvertedField(int16_t index, const Variant& value) {
  FieldDef& f = FieldDefs[index];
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

// Records longer than this are decoded as soon as they are read, and are
// not built: a long record is kept in as few copies as may be.
constexpr int64_t kEagerDecodeBytes = int64_t{1} << 20;

void EditBuffer::CatalogueOpened(int32_t recordLen) {
  anyUndecoded_ = false;
  const auto n = static_cast<size_t>(FieldDefs.highest()) + 1;
  undecoded_.assign(n, kOwnValue);
  blank_.assign(n, kOwnValue);
  anyUnstored_ = false;
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
    if (HasStoredForm(FieldDefs[i].Type)) {
      blank_[static_cast<size_t>(i)] = kBlankText;
    } else {
      anyUnstored_ = true;
    }
  }
  builds_ = recordLen > 0 && recordLen <= kEagerDecodeBytes && !anyUnstored_;
  if (!builds_) {
    std::vector<Slot>().swap(slots_);
    std::vector<std::byte>().swap(built_);
    std::vector<std::byte>().swap(blankRecord_);
    return;
  }
  // AddNew's record: every text empty (all spaces) and Deleted 0; a number
  // or date field reads as empty text until assigned, which Update refuses,
  // so its bytes are never written as they stand here.
  slots_.assign(n, Slot{});
  blankRecord_.assign(static_cast<size_t>(recordLen), std::byte{0});
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
    const FieldDef& f = FieldDefs[i];
    slots_[static_cast<size_t>(i)] = Slot{f.Offset, f.Type, f.Length};
    if (f.Type == kTypeText) {
      EncodeTextForm(f.Length, {}, blankRecord_.data() + f.Offset);
      blank_[static_cast<size_t>(i)] = kBuilt;
    }
  }
  // The Deleted field, 0: built where it is an Integer field, else given
  // its value by AddNew as before.
  blank_[1] = FieldDefs[1].Type == kTypeInteger ? kBuilt : kOwnValue;
  built_ = blankRecord_;
}

void EditBuffer::AddNew() {
  // Every field reads as empty text, made only when a member asks for it
  // (most are assigned before anyone reads them); a field of a code outside
  // the table keeps no state of its own to be made later, so it gets its
  // value now.
  undecoded_ = blank_;
  if (builds_) {
    std::copy(blankRecord_.begin(), blankRecord_.end(), built_.begin());
    anyUndecoded_ = true;
    if (blank_[1] != kBuilt) {
      FieldDefs[1].Value = Variant(int16_t{0});  // the Deleted field
      FieldAssigned(1);
    }
    addingNew_ = true;
    return;
  }
  if (anyUnstored_) {
    for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
      FieldDef& f = FieldDefs[i];
      if (!HasStoredForm(f.Type)) f.Value = Variant(std::string());
    }
  }
  anyUndecoded_ = true;
  FieldDefs[1].Value = Variant(int16_t{0});  // the Deleted field
  FieldAssigned(1);
  addingNew_ = true;
}

// Every field's stored form from values the check is known to pass (values
// of the fields' own subtypes, and AddNew's empty text in a text field).
bool EditBuffer::EncodeKnownRecord(std::byte* dst) const {
  const int32_t n = FieldDefs.highest();
  for (int32_t i = 1; i <= n; ++i) {
    const FieldDef& f = FieldDefs[i];
    const uint8_t state = anyUndecoded_ ? undecoded_[static_cast<size_t>(i)] : kOwnValue;
    const Variant& v = f.Value;
    std::byte* at = dst + f.Offset;
    if (state == kBuilt) {
      std::copy_n(built_.data() + f.Offset, static_cast<size_t>(FieldSize(f.Type, f.Length)), at);
      continue;
    }
    const bool own = state == kOwnValue;
    bool known = true;
    if (f.Type == kTypeText) {
      if (state == kBlankText) {
        std::fill_n(at, static_cast<size_t>(f.Length), std::byte{' '});
      } else if (own && v.isText()) {
        EncodeTextForm(f.Length, v.text(), at);
      } else {
        known = false;
      }
    } else if (HasStoredForm(f.Type)) {
      known = own && EncodeKnownNumberField(f.Type, v, at);
    }
    if (!known) return false;
  }
  return true;
}

void EditBuffer::EncodeRecord(std::byte* dst) {
  if (WhollyBuilt()) {
    std::copy(built_.begin(), built_.end(), dst);
    return;
  }
  EncodeValues(dst);
}

void EditBuffer::EncodeValues(std::byte* dst) {
  // The usual record holds only values that need no check: one pass. Any
  // other value sends the record through the whole check first, so the
  // first value that fails is the one reported, as always.
  if (EncodeKnownRecord(dst)) return;
  DecodeBuffer();
  CheckRecordValues(FieldDefs);
  for (const FieldDef& f : FieldDefs) {
    if (HasStoredForm(f.Type)) EncodeField(f.Type, f.Length, f.Value, dst + f.Offset);
  }
}

// The record's bytes change places with the read buffer (no copy, nothing
// that can fail once the flags are sized), and each field is decoded from
// them when a member first needs its value.

void EditBuffer::DecodeRecord(std::vector<std::byte>& read, size_t present, int32_t recordLen) {
  undecoded_.assign(static_cast<size_t>(FieldDefs.highest()) + 1, kFromLoaded);
  std::swap(read, loaded_);
  loadedPresent_ = present;
  anyUndecoded_ = true;
  // A large record is decoded at once and its bytes let go: otherwise the
  // record read last and the one read before it would both stay in memory.
  if (static_cast<int64_t>(recordLen) > kEagerDecodeBytes) {
    DecodeBuffer();
    std::vector<std::byte>().swap(loaded_);
    std::vector<std::byte>().swap(read);
  }
}

void EditBuffer::DecodeBufferedField(int16_t index) {
  const auto i = static_cast<size_t>(index);
  if (!anyUndecoded_ || i >= undecoded_.size() || undecoded_[i] == kOwnValue) return;
  FieldDef& f = FieldDefs[index];
  if (undecoded_[i] == kBlankText) {
    f.Value = Variant(std::string());
  } else if (undecoded_[i] == kBuilt) {
    f.Value = DecodeBuilt(f);
  } else if (HasStoredForm(f.Type)) {
    // A code outside the table takes no bytes and keeps its old value.
    const auto offset = static_cast<size_t>(f.Offset);
    const size_t inside = loadedPresent_ > offset ? loadedPresent_ - offset : 0;
    f.Value = tessel::DecodeField(f.Type, f.Length, loaded_.data() + offset, inside);
  }
  undecoded_[i] = kOwnValue;
}

void EditBuffer::DecodeBuffer() {
  if (!anyUndecoded_) return;
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) DecodeBufferedField(static_cast<int16_t>(i));
  anyUndecoded_ = false;
}

std::optional<Variant> EditBuffer::ConvertForField(int16_t index, const Variant& value) {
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

bool EditBuffer::ValidateFieldValue(int16_t index, const Variant& value) {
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

int16_t EditBuffer::FindFieldIndex(const std::string& name) const {
  for (int32_t i = 1; i <= FieldDefs.highest(); ++i) {
    if (FieldNameMatches(FieldDefs[i].Name, name)) return static_cast<int16_t>(i);
  }
  return 0;
}

}  // namespace tessel
