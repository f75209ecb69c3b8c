// EditBuffer: the value of each field of the open catalogue, and whether an
// append is pending. The values live in the catalogue's entries (FieldDef's
// Value); the buffer keeps the record read last as its bytes and decodes a
// field's value from them when it is first asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel {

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
  // A value of the field's own subtype is stored as it is: a conversion
  // would be a copy. A text is copied over the old text, reusing its room.
  // These, the values a client usually assigns, are taken inline.
  void SetField(const Variant& whatfield, const Variant& value) {
    const int16_t index = AddressField(whatfield);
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

  // Makes the first record of `read` (`present` of its bytes inside the
  // file) the buffer's content, taking the bytes over: `read` gets the
  // buffer's old bytes back, to be reused. The values are decoded when first
  // asked for: a move that nobody reads a field after builds no value.
  void DecodeRecord(std::vector<std::byte>& read, size_t present, int32_t recordLen);
  // Brings the buffered value of one field, or of all, up to date with the
  // record read last.
  void DecodeBufferedField(int16_t index);
  void DecodeBuffer();
  // The catalogue now describes a newly opened file: the record read last
  // belonged to the catalogue before and is forgotten, and AddNew's state of
  // each field is taken from the new one.
  void CatalogueOpened();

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

  Catalogue& FieldDefs;
  bool addingNew_ = false;  // an append is pending

  // The record read last, as read, and for each catalogue index where its
  // value stands while anyUndecoded_: the buffer's own (kOwnValue), still to
  // be decoded from loaded_ (kFromLoaded), or the empty text AddNew gives,
  // not yet made (kBlankText).
  static constexpr uint8_t kOwnValue = 0;
  static constexpr uint8_t kFromLoaded = 1;
  static constexpr uint8_t kBlankText = 2;
  std::vector<std::byte> loaded_;
  size_t loadedPresent_ = 0;
  std::vector<uint8_t> undecoded_;
  bool anyUndecoded_ = false;
  // AddNew's states for the open catalogue: kBlankText for a field with a
  // stored form, kOwnValue for one without (which AddNew gives its empty
  // text at once, if the catalogue has any).
  std::vector<uint8_t> blank_;
  bool anyUnstored_ = false;
};

}  // namespace tessel
