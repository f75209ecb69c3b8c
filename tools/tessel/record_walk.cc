/*
 * Two ways to read records for a listing: a cursor walk that hands decoded values to a visitor,
 * and a bulk reader opened by path for raw record bytes. DeletedTest works on those raw bytes, so
 * it checks the schema once, when built, and then costs one small read a record.
 */
#include "tools/tessel/record_walk.hpp"

#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {

std::vector<Variant> CurrentValues(Tessel& db, const SchemaInfo& schema) {
  std::vector<Variant> values;
  values.reserve(schema.fields.size());
  for (const FieldInfo& f : schema.fields) values.push_back(db.get_Field(Variant(f.index)));
  return values;
}

void ForEachRecord(Tessel& db, const SchemaInfo& schema, int64_t from, int64_t limit,
                   const std::function<void(int64_t, const std::vector<Variant>&)>& visit) {
  if (from < 1) from = 1;
  // Tested before the cursor moves, so an empty file or a start past the end visits nothing.
  if (schema.recordCount == 0 || from > schema.recordCount) return;
  int32_t n = static_cast<int32_t>(from);
  db.put_Record(n);
  for (int64_t seen = 0;; ++n) {
    visit(n, CurrentValues(db, schema));
    // The visit is counted before the comparison, so seen is at least 1 and a limit of 0 never
    // matches. Stopping here also saves a move past the last record wanted.
    if (++seen == limit || db.get_EOF()) break;
    db.MoveNext();
  }
}

DeletedTest::DeletedTest(const SchemaInfo& schema, bool wanted) : wanted_(wanted) {
  if (!wanted) return;
  if (schema.fields.empty() || schema.fields[0].name != kDeletedName ||
      schema.fields[0].type != kTypeInteger) {
    throw CliFailure("--skip-deleted: field 1 of this file is no Deleted field", 2);
  }
}

bool DeletedTest::operator()(const std::byte* record) const {
  // Reads the record's first two bytes as field 1, which the constructor has made sure is an
  // Integer. When the test is not wanted, the bytes are not touched.
  return wanted_ && DecodeFixed16(record) != 0;
}

std::unique_ptr<RecordFile> OpenRecords(const std::string& path) {
  return std::make_unique<RecordFile>(host::DefaultEnv(), FromTerminal(path, TextUse::kFileName));
}

}  // namespace tessel::cli
