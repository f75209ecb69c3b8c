// The table's operations as sequences of the object's members, written once
// for any object with the interface's members: the engine in process
// (tessel::Tessel) and a proxy of an instance on the bus
// (tessel::client::Tessel) have the same signatures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/backend.hpp"
#include "api/convert.hpp"
#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "automation/variant/iso_date.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/repeated_name.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/inexact_real.hpp"
#include "engine/errors/inexact_text.hpp"
#include "engine/errors/outside_text.hpp"
#include "engine/errors/refused_value.hpp"
#include "engine/errors/text_width.hpp"

namespace tessel::api {

template <typename Db>
class ObjectBackend : public detail::TableBackend {
 public:
  // Takes an object with the database open.
  explicit ObjectBackend(std::unique_ptr<Db> db) : object_(std::move(db)), db_(*object_) {
    ReadSchema();
  }

  // Defines and creates the file on `db`, then opens it.
  template <typename Backend = ObjectBackend>
  static std::unique_ptr<Backend> Create(std::unique_ptr<Db> object, std::string_view path,
                                               std::span<const Field> fields, bool overwrite) {
    // The object would write a file of one typeless field, which every
    // reader of the format then refuses as no database.
    if (fields.empty()) throw std::invalid_argument("a table needs at least one field besides Deleted");
    std::string file = ExactText(path, TextUse::kFileName);
    Db& db = *object;
    std::vector<std::string> names;
    for (const Field& f : fields) names.push_back(ExactText(f.name, TextUse::kFieldName));
    if (const std::optional<std::string> why = RepeatedFieldName(names)) {
      throw std::invalid_argument(Cp1252ToUtf8(*why));
    }
    db.StartCreate();
    for (size_t i = 0; i < fields.size(); ++i) {
      int16_t type = static_cast<int16_t>(fields[i].type), length = fields[i].length;
      db.AddField(names[i], type, length);
    }
    int16_t replace = overwrite ? 1 : 0;
    db.CreateDataBase(file, replace);
    db.OpenDataBase(file);
    return std::make_unique<Backend>(std::move(object));
  }
  template <typename Backend = ObjectBackend>
  static std::unique_ptr<Backend> Open(std::unique_ptr<Db> object, std::string_view path) {
    std::string file = ExactText(path, TextUse::kFileName);
    object->OpenDataBase(file);
    return std::make_unique<Backend>(std::move(object));
  }

  const std::shared_ptr<const detail::Schema>& schema() const override { return schema_; }
  std::string Path() override { return Cp1252ToUtf8(db_.DatabaseName()); }

  // RecordCount is 16-bit and overflows past 32,767 records; beyond that the
  // count is the highest record number the cursor accepts.
  int32_t Count() override {
    try {
      return db_.get_RecordCount();
    } catch (const Error& e) {
      if (e.number() != static_cast<int32_t>(RuntimeErrc::kOverflow)) throw;
    }
    int32_t known = 32767, beyond = 65536;
    while (Accepts(beyond)) {
      known = beyond;
      if (beyond > INT32_MAX / 2) return HighestAccepted(known, INT32_MAX);
      beyond *= 2;
    }
    return HighestAccepted(known, beyond - 1);
  }

  int32_t ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) override {
    if (limit < 1) return 0;
    db_.put_Record(first);
    int32_t read = 0;
    for (;;) {
      AppendCurrent(out);
      if (++read == limit || db_.get_EOF()) break;
      db_.MoveNext();
    }
    return read;
  }

  int32_t Append(std::span<const NamedValue> values) override {
    AssignNew(values);
    try {
      db_.Update();
    } catch (...) {
      EndPendingAppend();
      throw;
    }
    return db_.get_Record();
  }

  // An object on the bus has no way to check a record but to append it:
  // each record is appended as it is kept.
  void Keep(std::span<const NamedValue> values) override { lastKept_ = Append(values); }
  int32_t AppendKept() override { return std::exchange(lastKept_, 0); }
  void DropKept() noexcept override { lastKept_ = 0; }

  void Update(int32_t number, std::span<const NamedValue> values) override {
    db_.put_Record(number);
    Assign(values);
    db_.Update();
  }

  int32_t FindFirst(std::string_view field, std::string_view comparison,
                    const Value& item) override {
    std::string name = ExactText(field, TextUse::kFieldName);
    std::string how = ExactText(comparison, TextUse::kComparison);
    Variant what = ToVariant(item);
    db_.FindFirst(name, how, what);
    return Match();
  }
  int32_t FindNext() override {
    db_.FindNext();
    return Match();
  }
  // Through the backend's own FindFirst and FindNext.
  int32_t FindAfter(std::string_view field, std::string_view comparison, const Value& item,
                    int32_t after) override {
    int32_t match = FindFirst(field, comparison, item);
    while (match != 0 && match <= after) match = FindNext();
    return match;
  }

  std::vector<Value> CurrentValues() override {
    std::vector<Value> values;
    values.reserve(schema_->fields.size());
    AppendCurrent(values);
    return values;
  }

  void Close() override {
    closed_ = true;
    db_.CloseDataBase();
  }
  bool Closed() const override { return closed_; }

 protected:
  Db& object() { return db_; }

  // Append's steps before its Update: a new record of `values`, pending, its
  // fields checked as the table checks them; nothing pending on a failure.
  void AssignNew(std::span<const NamedValue> values) {
    db_.AddNew();
    try {
      named_.assign(schema_->fields.size(), 0);
      Assign(values, &named_);
      RequireNumbersAndDates(named_);
    } catch (...) {
      EndPendingAppend();
      throw;
    }
  }

  // Reading Record ends an append that did not happen, so that a later
  // Update changes a record rather than appending one.
  void EndPendingAppend() noexcept {
    try {
      db_.get_Record();
    } catch (...) {
    }
  }

 private:
  void ReadSchema() {
    auto schema = std::make_shared<detail::Schema>();
    const int16_t n = db_.FieldCount();
    // A wider counter than the 16-bit index: a file may hold 32,767 fields.
    for (int32_t i = 1; i <= n; ++i) {
      // Each by-reference parameter gets its own copy of the index.
      const auto index = static_cast<int16_t>(i);
      int16_t forName = index, forType = index, forLength = index;
      std::string name = db_.FieldName(forName);
      name.erase(name.find_last_not_of(' ') + 1);
      name.erase(0, name.find_first_not_of(' '));
      const auto type = static_cast<FieldType>(db_.FieldType(forType));
      schema->fields.push_back(Field{Cp1252ToUtf8(name), type, db_.FieldLength(forLength)});
      schema->stored.push_back(std::move(name));
    }
    schema_ = std::move(schema);
  }

  void AppendCurrent(std::vector<Value>& out) {
    const auto n = static_cast<int16_t>(schema_->fields.size());
    for (int32_t i = 1; i <= n; ++i)
      out.push_back(FromVariant(db_.get_Field(Variant(static_cast<int16_t>(i)))));
  }

  // Each field by its index, so that the name is matched once, here, by the
  // object's rule.
  void Assign(std::span<const NamedValue> values, std::vector<uint8_t>* named = nullptr) {
    for (size_t place = 0; place < values.size(); ++place) {
      const NamedValue& nv = values[place];
      std::string reason;  // why the value is refused, when it is
      try {
        const size_t at = IndexOf(nv.first, place);
        if (named) (*named)[at] = 1;
        const Field& f = schema_->fields[at];
        const Variant index(static_cast<int16_t>(at + 1));
        Variant value = ValueFor(f, nv.second, reason);
        try {
          db_.put_Field(index, value);
        } catch (const Error& e) {
          // Why the field refused the value takes work of its own, done
          // only when it has: a number or date field's conversion made
          // again, a text field's width.
          if (e.number() == static_cast<int32_t>(DbErrorCode::InvalidFieldInformation)) {
            reason = f.type == FieldType::kText && value.isText()
                         ? WidthReason(f, value.text())
                         : Cp1252ToUtf8(RefusedValueReason(static_cast<int16_t>(f.type), value));
          }
          throw;
        }
      } catch (const Error& e) {
        throw FieldError(e, std::string(nv.first), reason);
      }
    }
  }

  // The value given for field `f` as the object takes it, or a refusal
  // (310, or the error of a text the code page cannot hold) with `reason`
  // set: text is code page 1252, read as an ISO date for a date field; a
  // text or real a number field would read as another number is refused.
  static Variant ValueFor(const Field& f, const Value& given, std::string& reason) {
    const auto* text = std::get_if<std::string>(&given);
    if (!text) {
      if (std::string why = InexactReason(f.type, given); !why.empty()) {
        reason = std::move(why);
        RaiseDbError(DbErrorCode::InvalidFieldInformation);
      }
      return ToVariant(given);
    }
    Variant value = IsAscii(*text) ? Variant(std::string_view(*text)) : Cp1252Value(*text, reason);
    if (f.type == FieldType::kText) return value;  // a text field refuses only a text wider than it
    const std::string& stored = value.text();
    if (f.type == FieldType::kDate) {
      const IsoDate iso = ReadIsoDate(stored);
      if (std::string why = IsoDateRefusal(iso, stored); !why.empty()) {
        reason = Cp1252ToUtf8(why);
        RaiseDbError(DbErrorCode::InvalidFieldInformation);
      }
      if (iso.serial) value = Variant::Date(*iso.serial);
    } else if (std::string why = InexactNumberTextReason(static_cast<int16_t>(f.type), stored, CurrentLocale());
               !why.empty()) {
      reason = std::move(why);
      RaiseDbError(DbErrorCode::InvalidFieldInformation);
    }
    return value;
  }

  // UTF-8 text as code page 1252, or refused with why.
  static Variant Cp1252Value(const std::string& text, std::string& reason) {
    TextRefusal why;
    std::optional<std::string> stored = Utf8ToCp1252Exact(text, &why);
    if (!stored) {
      reason = DescribeRefusal(why);
      RaiseUnrepresentableText(TextUse::kValue);
    }
    return Variant(std::move(*stored));
  }

  // A new record's fields not named read as empty text, which a number or
  // date field refuses in Update with only its check's code ("Not Date"):
  // the first such field is named, and why, before that.
  void RequireNumbersAndDates(const std::vector<uint8_t>& named) {
    for (size_t i = 1; i < named.size(); ++i) {
      const Field& f = schema_->fields[i];
      if (named[i] || f.type == FieldType::kText) continue;
      const auto code = static_cast<int16_t>(f.type);
      if (code < static_cast<int16_t>(FieldType::kInteger) || code > static_cast<int16_t>(FieldType::kDate)) {
        continue;  // a code outside the table: no stored form, nothing to check
      }
      try {
        RaiseDbError(DbErrorCode::InvalidFieldInformation);
      } catch (const Error& e) {
        throw FieldError(e, f.name,
                         "not given: a number or date field has no empty value, so an append names it");
      }
    }
  }

  // Why a number field would store another real than it is given (empty
  // when it stores the value as given): one it would round, or one that is
  // no finite number, which the assignment takes and Update's check refuses
  // without naming the field. The table refuses it rather than store it.
  static std::string InexactReason(FieldType type, const Value& value) {
    const auto code = static_cast<int16_t>(type);
    if (const auto* d = std::get_if<double>(&value)) {
      return std::isfinite(*d) ? InexactRealReason(code, *d) : NotFiniteRealReason(code, *d);
    }
    if (const auto* f = std::get_if<float>(&value)) {
      return std::isfinite(*f) ? InexactRealReason(code, *f) : NotFiniteRealReason(code, *f);
    }
    return {};
  }

  // Why a text field may refuse `text`: more characters than its width, spaces
  // at the ends counted as the assignment counts them (empty when it fits).
  static std::string WidthReason(const Field& field, std::string_view text) {
    if (field.type != FieldType::kText) return {};
    return TextWidthReason(std::max<int16_t>(field.length, 0), text);
  }

  // Schema::IndexOf, remembered: appends name the same fields again and
  // again, mostly in the same order, so the name last seen at the same place
  // of the list is tried first.
  size_t IndexOf(std::string_view name, size_t place) {
    if (place < byPlace_.size() && byPlace_[place].first == name) return byPlace_[place].second;
    const auto known = indexes_.find(name);
    const size_t index = known != indexes_.end() ? known->second : schema_->IndexOf(name);
    if (known == indexes_.end() && indexes_.size() < 1024) indexes_.emplace(std::string(name), index);
    if (place < 256) {
      if (byPlace_.size() <= place) byPlace_.resize(place + 1);
      byPlace_[place] = {std::string(name), index};
    }
    return index;
  }

  int32_t Match() { return db_.get_NoMatch() ? 0 : db_.get_Record(); }

  bool Accepts(int32_t number) {
    try {
      db_.put_Record(number);
      return true;
    } catch (const Error& e) {
      if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidRecordNumber)) throw;
      return false;
    }
  }
  // REQUIRES: Accepts(lo); the count lies in lo..hi.
  int32_t HighestAccepted(int32_t lo, int32_t hi) {
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo + 1) / 2;
      if (Accepts(mid)) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  std::unique_ptr<Db> object_;
  Db& db_;
  std::shared_ptr<const detail::Schema> schema_;
  std::map<std::string, size_t, std::less<>> indexes_;
  std::vector<std::pair<std::string, size_t>> byPlace_;  // name and index at each place of a list
  // 1 for each field an Append names: kept between appends so that each one
  // allocates nothing for it, and bytes, cheaper to set and clear than bits.
  std::vector<uint8_t> named_;
  bool closed_ = false;
  int32_t lastKept_ = 0;  // the record Keep appended last, over the bus
};

}  // namespace tessel::api
