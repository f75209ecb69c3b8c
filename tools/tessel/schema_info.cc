/*
 * Copies an open database's layout into a plain SchemaInfo, which the listings and warnings then
 * use without going back to the object. The rest opens files and turns a refusal into the most
 * telling message at hand: first what is wrong with the header, then what is wrong with the path,
 * and otherwise the object's own error.
 */
#include "tools/tessel/schema_info.hpp"

#include <fmt/core.h>
#include <fmt/format.h>

#include "tessel/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/catalogue/header_check.hpp"
#include "engine/database/layout_view.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/field_name.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {

std::vector<std::string> SchemaInfo::Warnings() const {
  Catalogue defs;
  defs.Reset(static_cast<int32_t>(fields.size()));
  // Rebuilds the definitions in the engine's own form so that its header check can judge them.
  // Entries are placed by f.index, the field's own number, not by position in the vector.
  for (const FieldInfo& f : fields) {
    defs[f.index].Name = FixedName(f.name);
    defs[f.index].Type = f.type;
    defs[f.index].Length = f.length;
  }
  std::vector<std::string> out = HeaderProblems(defs, fileLength);
  // The check above is given only the definitions and the file length, so the record length and
  // the leftover bytes are judged here.
  if (recordLength < 1) {
    out.push_back(fmt::format("record length is {}: no record can be read", recordLength));
  }
  if (trailingBytes > 0) {
    out.push_back(fmt::format("{} bytes after the last whole record", trailingBytes));
  }
  return out;
}

// The first match wins when names repeat. The pointer leads into fields, so it holds only while
// this SchemaInfo lives and its vector is unchanged; null means no such field.
const FieldInfo* SchemaInfo::Find(std::string_view name) const {
  for (const FieldInfo& f : fields) {
    if (FieldNameMatches(f.name, name)) return &f;
  }
  return nullptr;
}

std::string SchemaInfo::NoSuchField(std::string_view name) const {
  std::string names;
  for (const FieldInfo& f : fields) names += (names.empty() ? "" : ", ") + f.name;
  return fmt::format("'{}' is no field of the file; its fields are {}", name, names);
}

SchemaInfo ReadSchema(Tessel& db) {
  const LayoutView layout = ViewLayout(db);
  SchemaInfo info;
  for (const FieldPlace& place : layout.fields) {
    FieldInfo f;
    f.index = place.index;
    f.name = place.name;
    // Cuts trailing blanks: in "City  " the last other character is at 3, so erasing starts at 4.
    // For an all-blank name the search gives npos, and npos + 1 wraps to 0, which empties it.
    f.name.erase(f.name.find_last_not_of(' ') + 1);
    f.type = place.type;
    f.length = place.length;
    f.offset = place.offset;
    f.size = place.size;
    info.fields.push_back(std::move(f));
  }
  info.headerLength = layout.headerLength;
  info.recordLength = layout.recordLength;
  info.fileLength = layout.fileLength;
  // Counts whole records only; a partial one at the end shows up in trailingBytes instead.
  info.recordCount = layout.wholeRecords;
  info.trailingBytes = layout.trailingBytes;
  info.recordsReadable = layout.holdsRecords;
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
  throw CliFailure(fmt::format("'{}' is not a Tessel database: {}", path, JoinHeaderProblems(problems)));
}

}  // namespace

namespace {

host::PathUse UseOf(Access access) {
  return access == Access::kReading ? host::PathUse::kRead : host::PathUse::kWrite;
}

void Open(Tessel& db, std::string& name, Access access) {
  if (access == Access::kReading) {
    db.OpenDataBaseForReading(name);
  } else {
    db.OpenDataBase(name);
  }
}

}  // namespace

// Returns the converted name, ready for the engine, while a refusal quotes the path as it was
// typed. A header that could not be read counts as no problem here, so the caller's own open must
// still be ready to fail.
std::string CheckedDatabaseName(const std::string& path) {
  std::string name = FromTerminal(path, TextUse::kFileName);
  const std::vector<std::string> problems = FormatProblems(name);
  if (!problems.empty()) RefuseFile(path, problems);
  return name;
}

// Returns normally when the host has no reason to give, so a caller must follow it with its own
// throw. Otherwise the new message keeps the error's number and description and adds the reason.
void ExplainPathRefusal(const Error& e, const std::string& path, host::PathUse use) {
  const std::string why = host::PathRefusal(path, use);
  if (why.empty()) return;
  throw CliFailure(fmt::format("error {}: {} ({})", e.number(), ToTerminal(e.description()), why));
}

// Strict: header problems refuse the file before any open is tried.
void OpenExisting(Tessel& db, const std::string& path, Access access) {
  std::string name = CheckedDatabaseName(path);
  try {
    Open(db, name, access);
  } catch (const Error& e) {
    ExplainPathRefusal(e, path, UseOf(access));
    throw;
  }
}

// Lenient: the open comes first, and the header is examined only to explain a failure.
void OpenEvenIfDamaged(Tessel& db, const std::string& path, Access access) {
  std::string name = FromTerminal(path, TextUse::kFileName);
  try {
    Open(db, name, access);
  } catch (const Error& e) {
    const std::vector<std::string> problems = FormatProblems(name);
    if (!problems.empty()) RefuseFile(path, problems);
    ExplainPathRefusal(e, path, UseOf(access));
    // Rethrows the open's error: one caught inside FormatProblems is finished with by the time it
    // returns.
    throw;
  }
}

}  // namespace tessel::cli
