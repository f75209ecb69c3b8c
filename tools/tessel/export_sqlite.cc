// export --sqlite: a typed table in a SQLite database, written in one
// transaction through one prepared INSERT, from the records read in blocks.
#include <fmt/core.h>
#include <sqlite3.h>

#include <cmath>
#include <vector>

#include "sqlite/sql_values.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/export_sql.hpp"
#include "tools/tessel/export_table.hpp"
#include "tools/tessel/progress.hpp"

namespace tessel::cli {
namespace {

class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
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
  std::string create = "CREATE TABLE " + name + " (";
  std::string insert = "INSERT INTO " + name + " (rowid";
  std::string values = ") VALUES (?";
  for (size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", " : "") + sql::QuoteIdentifier(columns[i].name) + " " +
              std::string(sql::SqliteDeclaredType(columns[i].type, false));
    insert += ", " + sql::QuoteIdentifier(columns[i].name);
    values += ", ?";
  }
  create += ")";
  insert += values + ")";

  Database db(outDb);
  db.Exec("BEGIN IMMEDIATE");
  sqlite3_stmt* stmt = nullptr;
  int64_t withoutForm = 0;
  try {
    db.Exec(create);
    if (sqlite3_prepare_v2(db.get(), insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK) db.Fail();
    std::vector<sql::Cell> cells(columns.size());
    const int64_t count = t->CountRecords();
    Progress progress("export", count);
    if (count > 0) {
      RecordBlocks blocks = t->Blocks(1, count, RecordBlocks::kBulk);
      RecordBlocks::Block block;
      while (blocks.Next(block)) {
        for (int64_t r = 0; r < block.count; ++r) {
          const std::byte* record = block.data + static_cast<size_t>(r) * block.stride;
          sqlite3_bind_int64(stmt, 1, block.first + r);
          for (size_t i = 0; i < columns.size(); ++i) {
            sql::Cell& cell = cells[i];
            sql::DecodeCell(columns[i], record + columns[i].offset, false, cell);
            const int at = static_cast<int>(i) + 2;
            switch (cell.kind) {
              case sql::Cell::Kind::kInteger: sqlite3_bind_int64(stmt, at, cell.integer); break;
              case sql::Cell::Kind::kReal:
                if (std::isnan(cell.real)) {
                  ++withoutForm;
                  sqlite3_bind_null(stmt, at);
                } else {
                  sqlite3_bind_double(stmt, at, cell.real);
                }
                break;
              case sql::Cell::Kind::kText:
                sqlite3_bind_text(stmt, at, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_STATIC);
                break;
              case sql::Cell::Kind::kNull:
                ++withoutForm;
                sqlite3_bind_null(stmt, at);
                break;
            }
          }
          if (sqlite3_step(stmt) != SQLITE_DONE) db.Fail();
          sqlite3_reset(stmt);
        }
        progress.Update(block.first + block.count - 1);
      }
    }
    sqlite3_finalize(stmt);
    stmt = nullptr;
    db.Exec("COMMIT");
  } catch (...) {
    sqlite3_finalize(stmt);
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  ReportValuesWithoutForm(withoutForm, outDb);
}

}  // namespace tessel::cli
