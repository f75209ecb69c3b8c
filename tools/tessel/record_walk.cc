#include "tools/tessel/record_walk.hpp"

#include "host/env.hpp"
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
  if (schema.recordCount == 0 || from > schema.recordCount) return;
  int32_t n = static_cast<int32_t>(from);
  db.put_Record(n);
  for (int64_t seen = 0;; ++n) {
    visit(n, CurrentValues(db, schema));
    if (++seen == limit || db.get_EOF()) break;
    db.MoveNext();
  }
}

std::unique_ptr<RecordFile> OpenRecords(const std::string& path) {
  return std::make_unique<RecordFile>(host::DefaultEnv(), FromTerminal(path, TextUse::kFileName));
}

}  // namespace tessel::cli
