// export --sqlite: a typed table in a SQLite database, filled in one
// transaction from the tessel virtual table.
#include <fmt/core.h>
#include <sqlite3.h>


#include "sqlite/sql_values.hpp"
#include "sqlite/virtual_table.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/export_sql.hpp"
#include "tools/tessel/export_table.hpp"

namespace tessel::cli {
namespace {

class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw CliFailure(fmt::format("cannot open SQLite database '{}': {}", path, why));
    }
    path_ = path;
  }
  ~Database() { sqlite3_close(db_); }
  sqlite3* get() { return db_; }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw CliFailure(fmt::format("{}: {}", path_, why));
    }
  }
  [[noreturn]] void Fail() { throw CliFailure(fmt::format("{}: {}", path_, sqlite3_errmsg(db_))); }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

}  // namespace

void ExportSqlite(const std::string& file, const std::string& outDb, const std::string& table) {
  const std::unique_ptr<sql::TableFile> t = OpenTable(file);
  const auto& columns = t->columns();
  const std::string name = sql::QuoteIdentifier(TableName(file, table));
  std::string create = "CREATE TABLE main." + name + " (";
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string column = sql::QuoteIdentifier(columns[i].name);
    create += (i ? ", " : "") + column + " " + std::string(sql::SqliteDeclaredType(columns[i].type, false));
    names += (i ? ", " : "") + column;
  }
  create += ")";
  std::string quotedPath = "'";
  for (const char c : file) quotedPath += c == '\'' ? std::string("''") : std::string(1, c);
  quotedPath += "'";

  // The rows go through the virtual table, the path SQL users take, in one
  // statement inside one transaction.
  Database db(outDb);
  if (tessel::sql::RegisterTesselModule(db.get()) != SQLITE_OK) db.Fail();
  db.Exec("BEGIN IMMEDIATE");
  int64_t nulls = 0;
  try {
    db.Exec("CREATE VIRTUAL TABLE temp.tessel_export_source USING tessel(" + quotedPath + ")");
    db.Exec(create);
    // The new table is empty and the scan runs in record order, so each row
    // takes its record number as rowid.
    db.Exec("INSERT INTO main." + name + " (" + names + ") SELECT " + names + " FROM temp.tessel_export_source");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT tessel_values_without_form('tessel_export_source')", -1, &stmt,
                           nullptr) != SQLITE_OK) {
      db.Fail();
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) nulls = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    db.Exec("DROP TABLE temp.tessel_export_source");
    db.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  ReportValuesWithoutForm(nulls, outDb);
}

}  // namespace tessel::cli
