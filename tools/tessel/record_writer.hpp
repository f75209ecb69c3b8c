// Writes records as an aligned table, as CSV (a header row of field names,
// which `import` reads back) or as a JSON array of objects.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant/variant.hpp"
#include "tools/tessel/schema_info.hpp"

namespace tessel::cli {

enum class Format { kTable, kCsv, kJson };

// "table", "csv" or "json".
Format ParseFormat(std::string_view name);

class RecordWriter {
 public:
  // `lossless`: reals are written with as many digits as they need to read
  // back as the same bits (export), not in their usual text form (display).
  RecordWriter(std::ostream& out, Format format, const SchemaInfo& schema, bool lossless);

  void Begin();
  void Write(int64_t recordNumber, const std::vector<Variant>& values);
  void End();

 private:
  std::string CellText(size_t field, const Variant& value) const;
  std::string JsonValue(const Variant& value) const;

  std::ostream& out_;
  Format format_;
  const SchemaInfo& schema_;
  bool lossless_;
  std::vector<int> widths_;
  bool first_ = true;
  std::string line_;
};

}  // namespace tessel::cli
