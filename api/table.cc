// tessel::Table, Record and RecordRange over a TableBackend, and the
// in-process tables: the engine's object behind ObjectBackend.
#include "tessel/table.hpp"

#include "api/backend.hpp"
#include "api/engine_backend.hpp"
#include "api/object_backend.hpp"
#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "tessel/tessel.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/outside_text.hpp"
#include "engine/records/field_name.hpp"
#include "engine/search/search_item.hpp"

namespace tessel {

namespace detail {

size_t Schema::IndexOf(std::string_view utf8Name) const {
  if (const std::optional<size_t> at = Find(ExactText(utf8Name, TextUse::kFieldName))) return *at;
  RaiseDbError(DbErrorCode::InvalidFieldName);
}

std::optional<size_t> Schema::Find(std::string_view name) const {
  for (size_t i = 0; i < stored.size(); ++i) {
    if (FieldNameMatches(stored[i], name)) return i;
  }
  return std::nullopt;
}

}  // namespace detail

FieldError::FieldError(const Error& error, std::string field, std::string reason)
    : Error(error.record()), field_(std::move(field)), reason_(std::move(reason)) {
  what_ = field_ + ": " + description();
  if (!reason_.empty()) what_ += " (" + reason_ + ")";
}

// ---- Record ----

Record::Record(std::shared_ptr<const detail::Schema> schema, int32_t number,
               std::vector<Value> values)
    : schema_(std::move(schema)), number_(number), values_(std::move(values)) {}

const std::vector<Field>& Record::fields() const noexcept {
  static const std::vector<Field> kNone;
  return schema_ ? schema_->fields : kNone;
}

const Value& Record::operator[](size_t index) const {
  if (index >= values_.size()) RaiseDbError(DbErrorCode::InvalidFieldIndex);
  return values_[index];
}

const Value& Record::operator[](std::string_view name) const {
  if (!schema_) RaiseDbError(DbErrorCode::InvalidFieldName);
  return values_[schema_->IndexOf(name)];
}

void Record::ThrowTypeMismatch(std::string_view name, const Value& value) {
  static constexpr const char* kHeld[] = {"int16_t", "int32_t", "float", "double",
                                          "tessel::Currency", "tessel::Date", "std::string"};
  try {
    RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
  } catch (const Error& e) {
    throw FieldError(e, std::string(name), std::string("the field holds ") + kHeld[value.index()]);
  }
}

// ---- RecordRange ----

// Where a range's records come from: all of them in batches, or the matches
// of one find.
struct RecordRange::Source {
  virtual ~Source() = default;
  // The next record, or false at the end.
  virtual bool Next(Record& record) = 0;
};

namespace {

// Records are read a batch at a time, each batch from its first record's
// number, so that the object's cursor may be used by other calls between
// steps.
class AllRecords final : public RecordRange::Source {
 public:
  explicit AllRecords(std::shared_ptr<detail::TableBackend> backend)
      : backend_(std::move(backend)) {}

  bool Next(Record& record) override {
    // Records read before the table closed are not handed out after it.
    if (backend_->Closed()) RaiseDbError(DbErrorCode::DatabaseNotOpen);
    const size_t width = backend_->schema()->fields.size();
    if (at_ == batch_) {
      if (ended_) return false;
      values_.clear();
      first_ = next_;
      at_ = 0;
      try {
        batch_ = static_cast<size_t>(backend_->ReadRecords(next_, kBatch, values_));
      } catch (const Error& e) {
        // No record `next_`: the last batch ended exactly at the last record.
        if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidRecordNumber)) throw;
        batch_ = 0;
      }
      ended_ = batch_ < static_cast<size_t>(kBatch);
      next_ += static_cast<int32_t>(batch_);
      if (batch_ == 0) return false;
    }
    auto begin = values_.begin() + static_cast<std::ptrdiff_t>(at_ * width);
    record = Record(backend_->schema(), first_ + static_cast<int32_t>(at_),
                    std::vector<Value>(std::make_move_iterator(begin),
                                       std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(width))));
    ++at_;
    return true;
  }

 private:
  static constexpr int32_t kBatch = 1024;
  std::shared_ptr<detail::TableBackend> backend_;
  std::vector<Value> values_;
  int32_t next_ = 1, first_ = 1;
  size_t at_ = 0, batch_ = 0;
  bool ended_ = false;
};

// The search item as the find compares it (ReadSearchItem): a text for a
// number or date field is the number or date it reads as, or refused with
// 13 and why.
Value SearchItemFor(const detail::Schema& schema, std::string_view field, const Value& item) {
  const auto* text = std::get_if<std::string>(&item);
  if (text == nullptr) return item;
  const std::optional<std::string> stored = Utf8ToCp1252Exact(*text);
  const std::optional<std::string> name = Utf8ToCp1252Exact(field);
  if (!stored || !name) return item;  // the object's find refuses it
  const std::optional<size_t> at = schema.Find(*name);
  if (!at) return item;  // no such field: the object's find says so
  SearchItem read = ReadSearchItem(static_cast<int16_t>(schema.fields[*at].type), *stored);
  if (read.refusal.empty()) return read.item.type() == VarType::kText ? item : api::FromVariant(read.item);
  try {
    RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
  } catch (const Error& e) {
    throw FieldError(e, std::string(field), "the search item " + Cp1252ToUtf8(read.refusal));
  }
}

class Matches final : public RecordRange::Source {
 public:
  Matches(std::shared_ptr<detail::TableBackend> backend, std::string field,
          std::string comparison, Value item)
      : backend_(std::move(backend)), field_(std::move(field)), comparison_(std::move(comparison)),
        item_(std::move(item)) {}

  // The object has one find going on: a range whose find another one
  // interrupted starts its own again after its last match, so that it goes
  // on with its own matches, not the other's.
  bool Next(Record& record) override {
    if (backend_->Closed()) RaiseDbError(DbErrorCode::DatabaseNotOpen);
    if (!started_) item_ = SearchItemFor(*backend_->schema(), field_, item_);
    int32_t match = 0;
    if (started_ && mine_ == backend_->findsStarted) {
      match = backend_->FindNext();
    } else {
      match = started_ ? backend_->FindAfter(field_, comparison_, item_, last_)
                       : backend_->FindFirst(field_, comparison_, item_);
      mine_ = ++backend_->findsStarted;
    }
    started_ = true;
    if (match == 0) return false;
    last_ = match;
    record = Record(backend_->schema(), match, backend_->CurrentValues());
    return true;
  }

 private:
  std::shared_ptr<detail::TableBackend> backend_;
  std::string field_, comparison_;
  Value item_;
  bool started_ = false;
  uint64_t mine_ = 0;   // this find's start among the object's
  int32_t last_ = 0;    // its last match
};

}  // namespace

RecordRange::RecordRange(std::unique_ptr<Source> source) : source_(std::move(source)) {}
RecordRange::RecordRange(RecordRange&&) noexcept = default;
RecordRange& RecordRange::operator=(RecordRange&&) noexcept = default;
RecordRange::~RecordRange() = default;

RecordRange::Iterator RecordRange::begin() {
  if (!started_) {
    started_ = true;
    Advance();
  }
  return Iterator(this);
}

void RecordRange::Advance() {
  if (!done_ && !source_->Next(current_)) done_ = true;
}

// ---- Table ----

namespace {

using api::EngineBackend;

}  // namespace

Table::Table(std::unique_ptr<detail::TableBackend> backend) : backend_(std::move(backend)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::Create(std::string_view path, std::span<const Field> fields, Overwrite overwrite) {
  return Table(EngineBackend::Create<EngineBackend>(std::make_unique<Tessel>(), path, fields,
                                                   overwrite == Overwrite::kReplace));
}

Table Table::Open(std::string_view path, Access access) {
  std::unique_ptr<EngineBackend> backend;
  try {
    backend = access == Access::kReadOnly
                  ? EngineBackend::OpenForReading(std::make_unique<Tessel>(), path)
                  : EngineBackend::Open<EngineBackend>(std::make_unique<Tessel>(), path);
  } catch (const Error& e) {
    // A header the object cannot read: say why it is no database.
    const std::string why = e.number() == static_cast<int32_t>(DbErrorCode::DatabaseDoesNotExist)
                                ? std::string()
                                : EngineBackend::NotADatabase(path);
    if (why.empty()) throw;
    ErrorRecord record = e.record();
    record.description += ": " + why;
    throw Error(std::move(record));
  }
  backend->RequireDatabase();
  return Table(std::move(backend));
}

detail::TableBackend& Table::backend() const {
  if (!backend_) RaiseDbError(DbErrorCode::DatabaseNotOpen);
  return *backend_;
}

std::string Table::path() const { return backend().Path(); }
const std::vector<Field>& Table::fields() const { return backend().schema()->fields; }
int32_t Table::size() const { return backend().Count(); }

Record Table::Read(int32_t number) {
  std::vector<Value> values;
  backend().ReadRecords(number, 1, values);
  return Record(backend().schema(), number, std::move(values));
}

int32_t Table::Append(std::span<const NamedValue> values) { return backend().Append(values); }

void Table::Keep(std::span<const NamedValue> values) { backend().Keep(values); }
int32_t Table::AppendKept() { return backend().AppendKept(); }
void Table::DropKept() noexcept {
  if (backend_) backend_->DropKept();
}

void Table::Update(int32_t number, std::span<const NamedValue> values) {
  backend().Update(number, values);
}

RecordRange Table::Records() {
  backend();  // refuses a closed table now, not at the first step
  return RecordRange(std::make_unique<AllRecords>(backend_));
}

RecordRange::Iterator Table::begin() {
  all_ = std::make_unique<RecordRange>(Records());
  return all_->begin();
}

RecordRange Table::Find(std::string_view field, std::string_view comparison, const Value& item) {
  backend();
  return RecordRange(std::make_unique<Matches>(backend_, std::string(field),
                                               std::string(comparison), item));
}

void Table::Close() {
  if (!backend_) return;
  all_.reset();
  auto backend = std::move(backend_);
  backend->Close();
}

}  // namespace tessel
