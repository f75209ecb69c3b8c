#include "tools/tessel/schema_info.hpp"

#include <fmt/core.h>

#include <filesystem>

#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {

bool SchemaInfo::recordsReadable() const {
  if (recordLength < 1) return false;
  for (const FieldInfo& f : fields) {
    if (f.size < 0) return false;
  }
  return true;
}

std::vector<std::string> SchemaInfo::Warnings() const {
  std::vector<std::string> out;
  if (fields.empty() || fields.front().name != kDeletedName ||
      fields.front().type != kTypeInteger) {
    out.push_back("field 1 is not the Deleted field (16-bit integer named Deleted)");
  }
  for (const FieldInfo& f : fields) {
    if (FieldTypeName(f.type).empty()) {
      out.push_back(fmt::format("field {} has type code {}, which is no field type; it takes no bytes",
                                f.index, f.type));
    }
    if (f.type == kTypeText && f.length < 1) {
      out.push_back(fmt::format("field {} is text of length {}", f.index, f.length));
    }
  }
  if (recordLength < 1) {
    out.push_back(fmt::format("record length is {}: no record can be read", recordLength));
  }
  if (fileLength < headerLength) {
    out.push_back(fmt::format("the file ({} bytes) is shorter than its header ({} bytes)",
                              fileLength, headerLength));
  }
  if (trailingBytes > 0) {
    out.push_back(fmt::format("{} bytes after the last whole record", trailingBytes));
  }
  return out;
}

SchemaInfo ReadSchema(Tessel& db, const std::string& path) {
  SchemaInfo info;
  const int16_t n = db.FieldCount();
  int32_t offset = 0;
  for (int16_t i = 1; i <= n; ++i) {
    FieldInfo f;
    f.index = i;
    int16_t index = i;
    f.name = db.FieldName(index);
    f.name.erase(f.name.find_last_not_of(' ') + 1);
    f.type = db.FieldType(index);
    f.length = db.FieldLength(index);
    f.offset = offset;
    f.size = FieldSize(f.type, f.length);
    offset += f.size;
    info.fields.push_back(std::move(f));
  }
  info.headerLength = HeaderLength(n);
  info.recordLength = offset;
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  info.fileLength = ec ? 0 : static_cast<int64_t>(length);
  if (info.recordLength > 0 && info.fileLength > info.headerLength) {
    const int64_t body = info.fileLength - info.headerLength;
    info.recordCount = body / info.recordLength;
    info.trailingBytes = body % info.recordLength;
  }
  return info;
}

void OpenExisting(Tessel& db, const std::string& path) {
  std::string name = FromTerminal(path, TextUse::kFileName);
  db.OpenDataBase(name);
}

}  // namespace tessel::cli
