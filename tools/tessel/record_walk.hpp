// Reading records for listings: the edit buffer through the object's cursor
// (one record), or runs of whole records in blocks through the engine's bulk
// reader (everything else).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/record_file.hpp"
#include "tools/tessel/schema_info.hpp"

namespace tessel::cli {

// The edit buffer of the current record, field 1 to FieldCount.
std::vector<Variant> CurrentValues(Tessel& db, const SchemaInfo& schema);

// Visits records from..count in order, at most `limit` of them (0: no
// limit), with their number and values, through the cursor.
void ForEachRecord(Tessel& db, const SchemaInfo& schema, int64_t from, int64_t limit,
                   const std::function<void(int64_t, const std::vector<Variant>&)>& visit);

// The bulk reader of the database file at `path` (as given on the command
// line), beside an object that has it open.
std::unique_ptr<RecordFile> OpenRecords(const std::string& path);

// Visits records from..last in order with their number and bytes, read in
// whole blocks, while `visit` returns true.
template <typename Visit>
void ForEachRecordBytes(const RecordFile& file, int64_t from, int64_t last, Visit&& visit) {
  if (from < 1) from = 1;
  if (from > last) return;
  RecordBlocks blocks = file.Blocks(from, last, true, {}, RecordBlocks::kBulk);
  RecordBlocks::Block b;
  while (blocks.Next(b)) {
    for (int64_t i = 0; i < b.count; ++i) {
      if (!visit(b.first + i, b.data + i * b.stride)) return;
    }
  }
}

// Whether a record is marked deleted: its Deleted field (field 1) is not 0.
// Throws CliFailure (usage) when field 1 is no Deleted field.
class DeletedTest {
 public:
  DeletedTest(const SchemaInfo& schema, bool wanted);
  bool operator()(const std::byte* record) const;

 private:
  bool wanted_;
};

}  // namespace tessel::cli
