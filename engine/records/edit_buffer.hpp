// EditBuffer: the value of each field of the open catalogue, and whether an
// append is pending. A value lives in one of three places: the catalogue's
// entry (FieldDef's Value), the record read last (kept as its bytes and
// decoded when a member first asks for the field), or the record being
// built, which holds the stored form of each value assigned that is sure to
// pass Update's check and to decode back to itself. A record built entirely
// that way is written as it stands, with no encoding at Update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/update_check.hpp"

namespace tessel {

// A number or date field's stored form straight from its value, when the
// value has the field's own subtype and is known to pass Update's check.
// Inline with a constant type, so each case reduces to its own test and
// store.
inline bool EncodeKnownNumber(int16_t type, const Variant& value, std::byte* dst) {
  if (value.type() != BufferSubtype(type) || !KnownToReadAs(value, IsNumericType(type)).value_or(false)) {
    return false;
  }
  EncodeField(type, 0, value, dst);
  return true;
}
// The same for a field of any code: false for text and the codes without a
// stored form.
inline bool EncodeKnownNumberField(int16_t type, const Variant& value, std::byte* dst) {
  switch (type) {
    case kTypeInteger: return EncodeKnownNumber(kTypeInteger, value, dst);
    case kTypeLong: return EncodeKnownNumber(kTypeLong, value, dst);
    case kTypeCurrency: return EncodeKnownNumber(kTypeCurrency, value, dst);
    case kTypeSingle: return EncodeKnownNumber(kTypeSingle, value, dst);
    case kTypeDouble: return EncodeKnownNumber(kTypeDouble, value, dst);
    case kTypeDate: return EncodeKnownNumber(kTypeDate, value, dst);
    default: return false;
  }
}

class EditBuffer {
 public:
  // The buffer of the values in defs, which must outlive it.
  explicit EditBuffer(Catalogue& defs) noexcept : FieldDefs(defs) {}
  EditBuffer(const EditBuffer&) = delete;
  EditBuffer& operator=(const EditBuffer&) = delete;

  // The catalogue index of the field of that name (letter case ignored), or
  // 0 when there is none.
  int16_t FindFieldIndex(const std::string& name) const;
  // The catalogue index that whatfield addresses: a number is an index, any
  // other value a name (raises 240 or 300). The common case, a 16-bit index
  // in range, is taken inline.
  int16_t AddressField(const Variant& whatfield) const {
    if (whatfield.type() == VarType::kI2 && whatfield.i2() >= 1 && whatfield.i2() <= FieldDefs.highest()) {
      return whatfield.i2();
    }
    return AddressAnyField(whatfield);
  }

  // Field: the value of the field whatfield addresses, and its assignment,
  // which stores the value converted to the field's type (raises 310 for a
  // value that does not read as that type or is too long).
  Variant Field(const Variant& whatfield);
  // The assignment of a value that the record being built takes as it
  // stands (a field addressed by a 16-bit index, a value of the field's own
  // subtype that passes the check and reads back as itself), made with no
  // other test: it answers false for every other assignment, and whenever no
  // database whose records are built is open, leaving the assignment to the
  // object's guards and SetField. The assignment clients make most often.
  bool TryBuildField(const Variant& whatfield, const Variant& value) noexcept {
    if (!builds_ || whatfield.type() != VarType::kI2) return false;
    const int16_t index = whatfield.i2();
    if (index < 1 || static_cast<size_t>(index) >= slots_.size()) return false;
    return BuildField(index, value);
  }
  // A value of the field's own subtype is stored as it is: a conversion
  // would be a copy. A text is copied over the old text, reusing its room.
  // These, the values a client usually assigns, are taken inline.
  void SetField(const Variant& whatfield, const Variant& value) {
    const int16_t index = AddressField(whatfield);
    if (builds_ && BuildField(index, value)) return;
    FieldDef& f = FieldDefs[index];
    const VarType subtype = BufferSubtype(f.Type);
    if (value.type() == subtype && subtype != VarType::kText) {
      f.Value = value;  // a number or date field: the code has a stored form
    } else if (value.type() == subtype && f.Type == kTypeText && f.Value.isText()) {
      SetText(f, value);
    } else {
      SetConvertedField(index, value);
      return;
    }
    FieldAssigned(index);
  }
  // Every field empty, Deleted 0, and an append pending.
  void AddNew();

  bool AppendPending() const noexcept { return addingNew_; }
  void EndAppend() noexcept { addingNew_ = false; }
  void SetAppendPending(bool pending) noexcept { addingNew_ = pending; }

  // Update's check pass and encoding: every value checked (raising 310 for
  // the first that fails), then the whole record encoded at dst, which holds
  // a record's bytes. Nothing is written to the file.
  void EncodeRecord(std::byte* dst);
  // The same record for Update: the record being built as it stands, when
  // every value is in it, else EncodeRecord's into scratch (made recordLen
  // bytes long). Valid until the buffer next changes.
  // Inline: Update takes it for every record.
  std::span<const std::byte> EncodedRecord(std::vector<std::byte>& scratch, size_t recordLen) {
    if (WhollyBuilt()) return built_;
    scratch.resize(recordLen);
    EncodeValues(scratch.data());
    return scratch;
  }

  // Makes the first record of `read` (`present` of its bytes inside the
  // file) the buffer's content, taking the bytes over: `read` gets the
  // buffer's old bytes back, to be reused. The values are decoded when first
  // asked for: a move that nobody reads a field after builds no value.
  void DecodeRecord(std::vector<std::byte>& read, size_t present, int32_t recordLen);
  // Brings the buffered value of one field, or of all, up to date with the
  // record read last.
  void DecodeBufferedField(int16_t index);
  void DecodeBuffer();
  // The catalogue now describes a newly opened file, whose records are
  // recordLen bytes long (0 when its layout holds none): the record read
  // last belonged to the catalogue before and is forgotten, and AddNew's
  // state of each field is taken from the new one.
  void CatalogueOpened(int32_t recordLen);
  // No database is open any more: nothing is built until the next opens.
  void CatalogueClosed() noexcept { builds_ = false; }

  // For a numeric or date field: the value in the field's buffer subtype,
  // the conversion ValidateFieldValue tries; nothing where it answers False.
  std::optional<Variant> ConvertForField(int16_t index, const Variant& value);
  bool ValidateFieldValue(int16_t index, const Variant& value);

 private:
  int16_t AddressAnyField(const Variant& whatfield) const;
  // A text over the old text of a text field; 310 when it is too long or no
  // memory is left for it, the old text kept. Out of line, so the inline
  // assignment of a number needs no frame of its own.
  static void SetText(FieldDef& f, const Variant& value);
  // Every other assignment: the value converted, or refused.
  void SetConvertedField(int16_t index, const Variant& value);
  // Update's one pass over a record of values known to pass the check;
  // false leaves the record to the full check and encoding.
  bool EncodeKnownRecord(std::byte* dst) const;
  // The field's value was just assigned: it is the buffer's own now.
  void FieldAssigned(int16_t index) noexcept {
    const auto i = static_cast<size_t>(index);
    if (i < undecoded_.size()) undecoded_[i] = kOwnValue;
  }
  // Puts the value's stored form into the record being built, when the
  // value has the field's own subtype, passes the check and decodes back to
  // itself (a text without outer spaces that fits); false leaves the
  // assignment to the other paths, with nothing changed.
  // REQUIRES: builds_, 1 <= index < slots_.size().
  [[gnu::always_inline]] bool BuildField(int16_t index, const Variant& value) noexcept {
    const Slot slot = slots_[static_cast<size_t>(index)];
    std::byte* at = built_.data() + slot.offset;
    bool built = false;
    if (slot.type != kTypeText) {
      built = EncodeKnownNumberField(slot.type, value, at);
    } else if (value.isText()) {
      // A text reads back as itself when its stored form loses nothing: it
      // fits, and the trim a stored text reads back through takes nothing.
      const std::string& text = value.text();
      if (text.size() <= static_cast<size_t>(slot.length) && TrimSpaces(text).size() == text.size()) {
        EncodeTextForm(slot.length, text, at);
        built = true;
      }
    }
    if (!built) return false;
    undecoded_[static_cast<size_t>(index)] = kBuilt;
    anyUndecoded_ = true;
    return true;
  }
  // Whether every field's value stands in the record being built.
  bool WhollyBuilt() const noexcept {
    if (!builds_ || !anyUndecoded_) return false;
    for (size_t i = 1; i < undecoded_.size(); ++i) {
      if (undecoded_[i] != kBuilt) return false;
    }
    return true;
  }
  // EncodeRecord's work for a record not wholly built.
  void EncodeValues(std::byte* dst);
  // The value of a field in the record being built.
  Variant DecodeBuilt(const FieldDef& f) const {
    return tessel::DecodeField(f.Type, f.Length, built_.data() + f.Offset, built_.size() - f.Offset);
  }

  Catalogue& FieldDefs;
  bool addingNew_ = false;  // an append is pending

  // The record read last, as read, and for each catalogue index where its
  // value stands while anyUndecoded_: the buffer's own (kOwnValue), still to
  // be decoded from loaded_ (kFromLoaded), the empty text AddNew gives, not
  // yet made (kBlankText), or in built_ (kBuilt).
  static constexpr uint8_t kOwnValue = 0;
  static constexpr uint8_t kFromLoaded = 1;
  static constexpr uint8_t kBlankText = 2;
  static constexpr uint8_t kBuilt = 3;
  std::vector<std::byte> loaded_;
  size_t loadedPresent_ = 0;
  std::vector<uint8_t> undecoded_;
  bool anyUndecoded_ = false;
  // AddNew's states for the open catalogue: kBlankText for a field with a
  // stored form, kOwnValue for one without (which AddNew gives its empty
  // text at once, if the catalogue has any). Where records are built,
  // text fields and an Integer Deleted field start as kBuilt, from the
  // bytes of blankRecord_.
  std::vector<uint8_t> blank_;
  bool anyUnstored_ = false;
  // The record being built, and AddNew's record. No record is built (builds_
  // false) for a catalogue with codes that have no stored form, for records
  // too long to keep two more copies of, or where no record can be held.
  // builds_ holds only while such a database is open. slots_ gives each
  // catalogue index its field's code, width and place, packed for the
  // assignments.
  struct Slot {
    int32_t offset = 0;
    int16_t type = 0;
    int16_t length = 0;
  };
  bool builds_ = false;
  std::vector<Slot> slots_;
  std::vector<std::byte> built_;
  std::vector<std::byte> blankRecord_;
};

}  // namespace tessel
