// What a tessel::Table stands on: one object, in process or on the bus,
// behind the few operations the table is made of. Every one of them is a
// sequence of the object's own members (api/object_backend.hpp), so the
// rules are the object's whichever object it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/table.hpp"

namespace tessel::detail {

// The fields of an open table, read once when it opens.
struct Schema {
  std::vector<Field> fields;        // UTF-8 names without their fill
  std::vector<std::string> stored;  // the same names in code page 1252

  // The position of the field named `utf8Name` (letter case ignored as the
  // object ignores it); throws 240 "Invalid Field Name" when none is.
  size_t IndexOf(std::string_view utf8Name) const;
  // The same for a code page 1252 name; nullopt when no field has it.
  std::optional<size_t> Find(std::string_view name) const;
};

class TableBackend {
 public:
  virtual ~TableBackend() = default;

  virtual const std::shared_ptr<const Schema>& schema() const = 0;
  virtual std::string Path() = 0;
  virtual int32_t Count() = 0;
  // Reads up to `limit` records from record `first` on, appending each
  // one's values to `out` (fields().size() a record, in field order); returns
  // how many it read (fewer than `limit` only
  // at the end of the file). REQUIRES: 1 <= first <= the record count.
  virtual int32_t ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) = 0;
  virtual int32_t Append(std::span<const NamedValue> values) = 0;
  // Table::Keep, AppendKept and DropKept.
  virtual void Keep(std::span<const NamedValue> values) = 0;
  virtual int32_t AppendKept() = 0;
  virtual void DropKept() noexcept = 0;
  virtual void Update(int32_t number, std::span<const NamedValue> values) = 0;
  // Starts a find; the first match's number, or 0 when none. The values of
  // the match are then read by CurrentValues.
  virtual int32_t FindFirst(std::string_view field, std::string_view comparison,
                            const Value& item) = 0;
  // The next match of the find, or 0.
  virtual int32_t FindNext() = 0;
  // The first match after record `after`, the find started again (another
  // find went on meanwhile), or 0.
  virtual int32_t FindAfter(std::string_view field, std::string_view comparison, const Value& item,
                            int32_t after) = 0;
  virtual std::vector<Value> CurrentValues() = 0;
  // After Close every operation but Closed raises 220 "Database Not Open".
  virtual void Close() = 0;
  virtual bool Closed() const = 0;

  // The finds started on this object: a find whose own start is not the
  // last one was interrupted by another.
  uint64_t findsStarted = 0;
};

}  // namespace tessel::detail
