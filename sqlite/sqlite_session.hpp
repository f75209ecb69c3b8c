// A test's SQLite connection with the tessel extension loaded, and its
// answers as text: each value tagged with its SQLite type, so that 42 and
// '42' never pass for each other.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::sql::testing {

using Rows = std::vector<std::vector<std::string>>;

class SqliteSession {
 public:
  explicit SqliteSession(const std::string& file = ":memory:") {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open SQLite");
    // SQLite refuses to load extensions until the connection allows it, so this comes before the
    // load.
    sqlite3_enable_load_extension(db_, 1);
    char* err = nullptr;
    if (sqlite3_load_extension(db_, TESSEL_SQLITE_EXTENSION, nullptr, &err) != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before it is freed.
      const std::string why = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("cannot load the extension: " + why);
    }
  }
  ~SqliteSession() { sqlite3_close(db_); }
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;

  sqlite3* db() { return db_; }

  // Runs sql; the rows, or throws with SQLite's message.
  Rows Query(const std::string& sql) {
    std::string error;
    Rows rows = TryQuery(sql, error);
    if (!error.empty()) throw std::runtime_error(error + " in: " + sql);
    return rows;
  }
  // The same, with the message in `error` (empty on success).
  Rows TryQuery(const std::string& sql, std::string& error) {
    // Query takes an empty error for success, so a message left from an earlier call must not
    // survive.
    error.clear();
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of sql is compiled and run; text after it is ignored.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return rows;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) row.push_back(Tagged(stmt, i));
      rows.push_back(std::move(row));
    }
    // A step can fail after some rows have come; those rows are returned along with the error.
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    // An unfinalized statement would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(stmt);
    return rows;
  }
  std::string One(const std::string& sql) {
    const Rows rows = Query(sql);
    if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("not one value: " + sql);
    return rows[0][0];
  }

  // For answers whose order is not fixed. Values compare as tagged text, so i:10 sorts before i:9.
  static Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

 private:
  static std::string Tagged(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: return "i:" + std::to_string(sqlite3_column_int64(stmt, i));
      case SQLITE_FLOAT: {
        char buf[40];
        // Seventeen significant digits tell any two different doubles apart: 0.1 reads
        // r:0.10000000000000001, and 1.0 reads r:1.
        std::snprintf(buf, sizeof buf, "r:%.17g", sqlite3_column_double(stmt, i));
        return buf;
      }
      case SQLITE_TEXT:
        // The length comes from SQLite, so text with a zero byte inside is kept whole.
        return "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      case SQLITE_NULL: return "NULL";
      // The bytes are dropped, so two different blobs compare equal here.
      default: return "blob";
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace tessel::sql::testing
