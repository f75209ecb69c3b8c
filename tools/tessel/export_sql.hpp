// Exports into SQL engines: a typed table in a SQLite database file
// (export --sqlite) and SQL text that loads one (export --sql), for
// PostgreSQL with COPY or for SQLite with INSERTs.
#pragma once

#include <string>

namespace tessel::cli {

// Writes every record of `file` into a new table of the SQLite database
// `outDb` (created when missing), the record number as rowid, in one
// transaction. `table` empty: named after the file.
void ExportSqlite(const std::string& file, const std::string& outDb, const std::string& table);

enum class SqlDialect { kPostgresql, kSqlite };

// Writes a CREATE TABLE with the fields' column types and every record in
// the dialect's bulk form, inside one transaction, to outPath (- for
// standard output).
void ExportSql(const std::string& file, SqlDialect dialect, const std::string& outPath,
               const std::string& table);

}  // namespace tessel::cli
