#include "tools/tessel/schema_info.hpp"

#include <fmt/core.h>
#include <fmt/format.h>

#include <filesystem>

#include "tessel/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/catalogue/header_check.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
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
  Catalogue defs;
  defs.Reset(static_cast<int32_t>(fields.size()));
  for (const FieldInfo& f : fields) {
    defs[f.index].Name = FixedName(f.name);
    defs[f.index].Type = f.type;
    defs[f.index].Length = f.length;
  }
  std::vector<std::string> out = HeaderProblems(defs, fileLength);
  if (recordLength < 1) {
    out.push_back(fmt::format("record length is {}: no record can be read", recordLength));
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
  // A wider counter than the 16-bit index: a file may hold 32,767 fields.
  for (int32_t i = 1; i <= n; ++i) {
    FieldInfo f;
    f.index = static_cast<int16_t>(i);
    int16_t index = f.index;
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

namespace {

// The reasons the file is no database, or none. A file that cannot be read
// here is left to the open, which reports it with the object's own error.
std::vector<std::string> FormatProblems(const std::string& name) {
  try {
    return FileHeaderProblems(host::DefaultEnv(), name);
  } catch (const Error&) {
    return {};
  }
}

[[noreturn]] void RefuseFile(const std::string& path, const std::vector<std::string>& problems) {
  throw CliFailure(fmt::format("'{}' is not a Tessel database: {}", path, fmt::join(problems, "; ")));
}

}  // namespace

namespace {

void Open(Tessel& db, std::string& name, Access access) {
  if (access == Access::kReading) {
    db.OpenDataBaseForReading(name);
  } else {
    db.OpenDataBase(name);
  }
}

}  // namespace

std::string CheckedDatabaseName(const std::string& path) {
  std::string name = FromTerminal(path, TextUse::kFileName);
  const std::vector<std::string> problems = FormatProblems(name);
  if (!problems.empty()) RefuseFile(path, problems);
  return name;
}

void OpenExisting(Tessel& db, const std::string& path, Access access) {
  std::string name = CheckedDatabaseName(path);
  Open(db, name, access);
}

void OpenEvenIfDamaged(Tessel& db, const std::string& path, Access access) {
  std::string name = FromTerminal(path, TextUse::kFileName);
  try {
    Open(db, name, access);
  } catch (const Error&) {
    const std::vector<std::string> problems = FormatProblems(name);
    if (!problems.empty()) RefuseFile(path, problems);
    throw;
  }
}

}  // namespace tessel::cli
