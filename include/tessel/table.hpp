// tessel::Table: a database file as C++ code uses it.
//
//   std::vector<tessel::Field> fields{{"City", tessel::FieldType::kText, 30},
//                                     {"Age", tessel::FieldType::kInteger}};
//   tessel::Table t = tessel::Table::Create("cities.tdb", fields);
//   t.Append({{"City", "Zürich"}, {"Age", int16_t{42}}});
//   for (const tessel::Record& r : t) std::cout << r.get<std::string>("City") << '\n';
//   for (const tessel::Record& r : t.Find("City", "STARTLIKE", "zü")) ...
//
// A thin layer over the same object that clients drive (the engine in
// process, or an instance on the bus: clients/cpp makes that kind of Table):
// values are converted, compared and checked by the object's own rules, and
// every failure throws the object's tessel::Error. Text is UTF-8 in and out;
// text that code page 1252 cannot hold exactly is refused, never replaced,
// and so is a real that a whole-number or currency field would round.
// Counts and record numbers are 32-bit; records are numbered from 1.
//
// A table is used by one thread at a time. Every file has the 16-bit integer
// field "Deleted" first, as the object makes it; it is a field like any
// other here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/error.hpp"
#include "tessel/value.hpp"

namespace tessel {

// One field of a table: its name (UTF-8, without the file's padding), kind,
// and for text its width in characters (0 for other kinds).
struct Field {
  std::string name;
  FieldType type = FieldType::kText;
  int16_t length = 0;

  friend bool operator==(const Field&, const Field&) = default;
};

// A value for the field of that name.
using NamedValue = std::pair<std::string_view, Value>;

// The failure of one named value of an Append or Update: the object's error
// record as it is, the field as the caller named it, and where one is known
// a reason for people ("the character U+0141 at byte 0 has no code page
// 1252 form"). what() says all three.
class FieldError : public Error {
 public:
  FieldError(const Error& error, std::string field, std::string reason = {});

  const std::string& field() const noexcept { return field_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string field_;
  std::string reason_;
  std::string what_;
};

namespace detail {
class TableBackend;
struct Schema;
}  // namespace detail

// One record's values, in field order, with its number.
class Record {
 public:
  int32_t number() const noexcept { return number_; }
  size_t size() const noexcept { return values_.size(); }
  const std::vector<Field>& fields() const noexcept;

  // By position: 0 is the first field. Out of range throws 300 "Invalid
  // Field Index".
  const Value& operator[](size_t index) const;
  // By name, letter case ignored as the object matches names; an unknown
  // name throws 240 "Invalid Field Name".
  const Value& operator[](std::string_view name) const;
  // The value as type T; another kind of value throws FieldError 13 "Type
  // mismatch", saying which type the field holds.
  template <typename T>
  const T& get(std::string_view name) const {
    const Value& value = (*this)[name];
    const T* v = std::get_if<T>(&value);
    if (v == nullptr) ThrowTypeMismatch(name, value);
    return *v;
  }

  auto begin() const noexcept { return values_.begin(); }
  auto end() const noexcept { return values_.end(); }
  const std::vector<Value>& values() const noexcept { return values_; }

  // Filled by the tables that read it.
  Record(std::shared_ptr<const detail::Schema> schema, int32_t number, std::vector<Value> values);
  Record() = default;

 private:
  [[noreturn]] static void ThrowTypeMismatch(std::string_view name, const Value& value);

  std::shared_ptr<const detail::Schema> schema_;
  int32_t number_ = 0;
  std::vector<Value> values_;
};

// The records of a table in order, or the matches of a find: an input range
// (one pass; the view it yields stays valid until the next step). A range
// keeps its table's file open while it lives, so it may outlive the Table
// it came from; once the table is closed, its next step throws 220
// "Database Not Open".
class RecordRange {
 public:
  class Iterator {
   public:
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = const Record&;
    using iterator_category = std::input_iterator_tag;

    Iterator() = default;
    explicit Iterator(RecordRange* range) : range_(range) {}
    const Record& operator*() const { return range_->current_; }
    const Record* operator->() const { return &range_->current_; }
    Iterator& operator++() {
      range_->Advance();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept {
      return it.AtEnd();
    }

   private:
    bool AtEnd() const noexcept { return range_ == nullptr || range_->done_; }
    RecordRange* range_ = nullptr;
  };

  // begin() may be called once; it reads the first record.
  Iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }

  // Where the records come from (a table's implementation).
  struct Source;

  RecordRange(RecordRange&&) noexcept;
  RecordRange& operator=(RecordRange&&) noexcept;
  ~RecordRange();

 private:
  friend class Table;
  explicit RecordRange(std::unique_ptr<Source> source);
  void Advance();

  std::unique_ptr<Source> source_;
  Record current_;
  bool started_ = false;
  bool done_ = false;
};

class Table {
 public:
  enum class Overwrite : bool { kRefuse = false, kReplace = true };
  enum class Access : bool { kReadWrite = false, kReadOnly = true };

  // Creates the file (refused with 160 when it exists, unless kReplace) with
  // the Deleted field and then `fields`, and opens it. No fields at all
  // throws std::invalid_argument.
  static Table Create(std::string_view path, std::span<const Field> fields,
                      Overwrite overwrite = Overwrite::kRefuse);
  static Table Create(std::string_view path, std::initializer_list<Field> fields,
                      Overwrite overwrite = Overwrite::kRefuse) {
    return Create(path, std::span<const Field>(fields.begin(), fields.size()), overwrite);
  }
  // Opens an existing file for reading and writing, or for reading only: the
  // host is asked for read access alone (a file the caller may not write
  // opens), and every Append or Update fails with 70 "Permission denied"
  // and changes nothing. A file whose header describes no database is
  // refused with 62, its description giving the reasons.
  static Table Open(std::string_view path, Access access = Access::kReadWrite);

  // A table over a backend; made by Create and Open here and by the bus
  // client's tables.
  explicit Table(std::unique_ptr<detail::TableBackend> backend);
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  // The file's name as the object holds it (UTF-8).
  std::string path() const;
  const std::vector<Field>& fields() const;
  // The number of whole records in the file now (records other openers
  // appended included).
  int32_t size() const;

  // Record `number` (1 to size()); another number throws 210 "Invalid Record
  // Number".
  Record Read(int32_t number);
  // Appends one record: the named fields take the values given, converted by
  // the field assignment's rules, except that a real is never rounded into
  // an integer, long or currency field: 1.5 there, or 0.12345 in currency,
  // throws FieldError 310 saying so (2.0, and a double such as 0.1 or 19.99
  // that is a number of ten-thousandths to its own precision, are stored),
  // and a text is never read as another number than it says ("2.5" into an
  // integer, "1,5" that the locale's grouping would read as 15: FieldError
  // 310 with why). Text fields not named stay empty, and
  // every other field must be named (else FieldError 310 naming the first
  // left out, as the object's Update refuses a number it was not given). Returns the record's number. A
  // failure appends nothing; a value the field refuses, or a name no field
  // has, throws FieldError.
  int32_t Append(std::span<const NamedValue> values);
  int32_t Append(std::initializer_list<NamedValue> values) {
    return Append(std::span<const NamedValue>(values.begin(), values.end()));
  }
  // Many appends, all or none. Keep checks a new record of `values` as Append
  // does and keeps it, writing nothing (a refused one throws as Append does
  // and is not kept); AppendKept then appends every record kept, in order,
  // and returns the last one's number (0 when none was kept); DropKept
  // forgets them, as Close does. Records kept are not in the file: size(),
  // reads and finds do not see them. In process they are kept encoded, a
  // run of 1 MiB in memory and the full runs in a nameless temporary file in
  // TMPDIR (a full disk there throws as Keep's refusal, 61), so memory stays
  // bounded for any number of records; AppendKept appends them a run at a
  // time (other readers may see the first runs before the last is in), and
  // a host failure part way takes back those appended while nothing follows
  // them. Over the bus each record is appended as it is kept, since the
  // object has no way to check a record but to append it.
  void Keep(std::span<const NamedValue> values);
  void Keep(std::initializer_list<NamedValue> values) {
    Keep(std::span<const NamedValue>(values.begin(), values.end()));
  }
  int32_t AppendKept();
  void DropKept() noexcept;

  // Changes the named fields of record `number`, keeping the others; all or
  // nothing.
  void Update(int32_t number, std::span<const NamedValue> values);
  void Update(int32_t number, std::initializer_list<NamedValue> values) {
    Update(number, std::span<const NamedValue>(values.begin(), values.end()));
  }

  // Every record, first to last.
  RecordRange Records();
  RecordRange::Iterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }
  // The records whose field `field` compares with `item` as `comparison`
  // says ("=", "<>", "<", ">", "<=", ">="; for text also "HASLIKE",
  // "STARTLIKE", "ENDLIKE", "STARTGREATER" ...: the object's find), first to
  // last. A text item for a number or date field
  // is compared as the number or date it reads as ("42", "1931-01-01"), or
  // refused at the first step with FieldError 13 and why. Finds may take
  // turns: each gives its own matches, a find another one interrupted
  // starting again after its last match (the object has one find going on).
  RecordRange Find(std::string_view field, std::string_view comparison, const Value& item);

  // Closes the file; the table, and every range it gave, can do nothing more.
  void Close();

 private:
  detail::TableBackend& backend() const;

  // Shared with the ranges: a range's source must not outlive its object.
  std::shared_ptr<detail::TableBackend> backend_;
  std::unique_ptr<RecordRange> all_;  // the range begin() walks
};

}  // namespace tessel
