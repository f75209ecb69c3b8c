// What a person wants to know about a database file's layout, as the object
// that has it open reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/path_refusal.hpp"
#include "tessel/error.hpp"
#include "tessel/tessel.hpp"

namespace tessel::cli {

struct FieldInfo {
  int16_t index = 0;
  std::string name;  // trailing fill removed, code page 1252
  int16_t type = 0;
  int16_t length = 0;
  int32_t offset = 0;
  int32_t size = 0;
};

struct SchemaInfo {
  std::vector<FieldInfo> fields;
  int32_t headerLength = 0;
  int32_t recordLength = 0;
  int64_t fileLength = 0;
  int64_t recordCount = 0;     // whole records (0 when the layout is unusable)
  int64_t trailingBytes = 0;   // bytes after the last whole record

  // True when records can be read at all: a positive record length and no
  // field of negative size.
  bool recordsReadable = false;
  // The warnings a person should see; empty for a tidy file.
  std::vector<std::string> Warnings() const;
  // The field the object finds by `name` (code page 1252), its case ignored
  // as the object ignores it; null for none.
  const FieldInfo* Find(std::string_view name) const;
  // Why `name` (code page 1252) names no field: the fields there are.
  std::string NoSuchField(std::string_view name) const;
};

// REQUIRES: db has a database open.
SchemaInfo ReadSchema(Tessel& db);

// The name of the database file `path` (UTF-8, as given on the command line)
// as the engine and the host take it (code page 1252; error 64 for a name the
// code page cannot hold), after checking that its header describes a
// database of this format: any other file is refused (a CliFailure that
// lists the reasons, exit status 1) before a record of it is read or written.
std::string CheckedDatabaseName(const std::string& path);

// Opens `path` (UTF-8, as given on the command line) on db, which must
// outlive the call's use of it, refusing what CheckedDatabaseName refuses.
// The reading commands open for reading only, so a file one may read but
// not write can be inspected; the writing ones ask for write access.
enum class Access { kReadWrite, kReading };
void OpenExisting(Tessel& db, const std::string& path, Access access = Access::kReadWrite);

// The same, but a damaged header that can still be opened is opened, for
// showing its warnings (`schema`); only a file that cannot be opened at all is
// refused with the reasons.
void OpenEvenIfDamaged(Tessel& db, const std::string& path, Access access = Access::kReadWrite);

// When the file system shows why `path` (UTF-8, as given) could not serve
// `use` (a folder, no such file or folder, no permission), fails with the
// error `e` and that reason (a CliFailure, exit status 1); else returns, for
// the caller to throw `e` itself.
void ExplainPathRefusal(const Error& e, const std::string& path, host::PathUse use);

}  // namespace tessel::cli
