// Differential fuzz target for the SQLite virtual table's pushdown: a table
// of every field type holding edge values, and a random WHERE over it,
// answered three ways: with constraints pushed to the engine's scan, with
// no pushdown, and by a native SQLite copy of the table. The rows must be
// the same; any difference aborts.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/records/field_codec.hpp"
#include "sqlite/virtual_table.hpp"

namespace {

using tessel::Variant;

// Turns the fuzzer's bytes into choices. It borrows the buffer and does not own it, so it must not
// outlive the run. Reading past the end gives 0, so an input of any length, even an empty one,
// decodes to a full table and query.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Done() const { return pos_ >= size_; }
  // Takes one byte modulo the pool size, so a pool may hold at most 256 entries for all to be
  // reachable. Spent input picks entry 0.
  template <typename T, size_t N>
  const T& Pick(const T (&pool)[N]) {
    return pool[Byte() % N];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct FieldSpec {
  const char* name;
  int16_t type;
  int16_t length;
};
// Descriptors and record values are both written in this order. The names are repeated in kColumns
// and in the select list of the entry point, so a field added or renamed here must change there
// too.
const FieldSpec kFields[] = {{"Deleted", 3, 0}, {"T", 10, 6}, {"I", 3, 0}, {"L", 4, 0},
                             {"C", 5, 0},       {"S", 6, 0},  {"D", 7, 0}, {"A", 8, 0}};

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Stored values, per field, chosen to sit on the edges of the rules.
Variant StoredValue(Input& in, int16_t type) {
  switch (type) {
    case 3: {
      static const int16_t pool[] = {0, 1, -1, 7, 40, 41, -32768, 32767};
      return Variant(in.Pick(pool));
    }
    case 4: {
      static const int32_t pool[] = {0, 1, -1, 40, 2147483647, -2147483647 - 1, 123456, -7};
      return Variant(in.Pick(pool));
    }
    case 5: {
      static const int64_t pool[] = {0, 1, -1, 5, 10000, 12345678, std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min(), 9000000000000000000LL};
      return Variant::Currency(in.Pick(pool));
    }
    case 6: {
      // 0.1f widened to double is about 0.10000000149, so it is not equal to the SQL constant 0.1.
      static const float pool[] = {0.1f, -0.0f, 1e-45f, 3.4028235e38f, -3.4028235e38f, 2.5f, 1.0f, 40.0f,
                                   static_cast<float>(kNan), static_cast<float>(kInf)};
      return Variant(in.Pick(pool));
    }
    case 7: {
      // 9007199254740992 and 9007199254740994 are neighbouring doubles. The constant
      // 9007199254740993 lies between them and rounds to the lower one if turned into a double,
      // which can change the rows that match.
      static const double pool[] = {0.1, -0.0, 5e-324, 1.7976931348623157e308, 9007199254740992.0,
                                    9007199254740994.0, 2.5, 40.0, kNan, -kInf, -1e300};
      return Variant(in.Pick(pool));
    }
    case 8: {
      static const double pool[] = {0.0, -1.75, 1.0, 1.5, 2.0, 32874.5, 36585.0, 2958465.99999999,
                                    -657434.5, -657436.0, 2958466.5, kNan, 1e300, -0.5, 0.5};
      return Variant::Date(in.Pick(pool));
    }
    default: {
      // Each text fits the 6 bytes of field T. The explicit length in the x, NUL, y entry keeps
      // the bytes after the NUL.
      static const std::string pool[] = {"", "paris", "PARIS", "Pa", "Z\xfcrich", "a b", "40", "%_x",
                                         "\xe9t\xe9", "1990", std::string("x\0y", 3), "  pad"};
      return Variant(in.Pick(pool));
    }
  }
}

// SQL source text, pasted into the WHERE as it stands, so the quotes belong to the entries.
const char* const kConstants[] = {
    "0", "1", "-1", "7", "40", "40.0", "40.5", "32767", "32768", "-32769", "2147483647", "2147483648",
    "-2147483649", "9007199254740993", "9223372036854775807", "0.1", "-0.0", "1e-45", "1.4e-45", "3.4e38",
    "3.4028235e38", "1e308", "0.00005", "0.0001", "2.5", "922337203685477.5807", "9e14", "NULL", "'40'",
    "'paris'", "'PA%'", "'pa_is'", "'%'", "''", "'Z\xc3\xbcrich'", "'\xe4\xb8\xad'", "'1899-12-31'",
    "'1899-12-30 12:00:00'", "'1900'", "'1990-01-01 12:00:00'", "'2000-02-29'", "'0100-01-01 00:00:00'",
    "'9999-12-31 23:59:59'", "'a b'", "'Pa*'", "x'40'", "'%_x'",
};
const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">=", "LIKE", "GLOB", "IS", "IS NOT", "=="};
const char* const kColumns[] = {"Deleted", "T", "I", "L", "C", "S", "D", "A", "rowid"};

std::string Term(Input& in) {
  std::string t = std::string(in.Pick(kColumns)) + " " + in.Pick(kOps) + " " + in.Pick(kConstants);
  // The collation binds to the constant, tighter than the operator. Spent input therefore gives
  // "Deleted = 0 COLLATE NOCASE".
  if (in.Byte() % 5 == 0) t += " COLLATE NOCASE";
  return t;
}

void WriteTable(Input& in, const std::string& path) {
  const int n = static_cast<int>(std::size(kFields));
  std::vector<std::byte> bytes(static_cast<size_t>(tessel::HeaderLength(n)));
  tessel::EncodeFixed16(bytes.data(), static_cast<int16_t>(n));
  for (int i = 0; i < n; ++i) {
    tessel::EncodeDescriptor(bytes.data() + tessel::kCountSize + i * tessel::kDescriptorSize, kFields[i].name,
                             kFields[i].type, kFields[i].length);
  }
  // 0 to 9 records, so the empty table is covered too.
  const int rows = in.Byte() % 10;
  for (int r = 0; r < rows; ++r) {
    for (const FieldSpec& f : kFields) {
      // Kept as an offset because resize may move the buffer; the pointer is formed only after it.
      const size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(tessel::FieldSize(f.type, f.length)));
      tessel::EncodeField(f.type, f.length, StoredValue(in, f.type), bytes.data() + at);
    }
  }
  // The temporary stream is flushed and closed at the end of this statement, so the tables read a
  // complete file afterwards.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "?");
    std::abort();
  }
}

// The rows of a query as text, sorted; `ok` false when SQLite refused it.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql, std::string& error) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  // An empty error means the query ran to its end.
  error.clear();
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return rows;
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      char buf[48];
      // The leading letter keeps the storage class in the comparison: integer 40 is "i40|", real
      // 40 is "r40|" and text 40 is "t40|".
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: std::snprintf(buf, sizeof buf, "i%lld|", sqlite3_column_int64(stmt, i)); row += buf; break;
        case SQLITE_FLOAT: std::snprintf(buf, sizeof buf, "r%.17g|", sqlite3_column_double(stmt, i)); row += buf; break;
        case SQLITE_NULL: row += "N|"; break;
        default:
          row += "t";
          // Appended by byte count, so a text is not cut at a NUL inside it.
          row.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
          row += "|";
      }
    }
    rows.push_back(row);
  }
  // Rows read before a failure are kept, and compared along with the message.
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  // Without ORDER BY each plan may return rows in its own order. Sorting removes that difference,
  // while duplicates still count.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running in parallel from overwriting each other's table.
  static const std::string path = "/tmp/tessel_sql_pushdown_fuzz_" + std::to_string(::getpid()) + ".tdb";
  Input in(data, size);
  // The header is the same on every run: the tables are made once, and each
  // run rewrites the file's records under them (the same file, so the
  // tables' handles see the new records).
  WriteTable(in, path);
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    if (tessel::sql::RegisterTesselModule(d) != SQLITE_OK) std::abort();
    // WHERE 0 copies no rows, only plain's column names and affinities, so the same WHERE text
    // compiles against native and converts its operands alike.
    Exec(d, "CREATE VIRTUAL TABLE pushed USING tessel('" + path + "');"
            "CREATE VIRTUAL TABLE plain USING tessel('" + path + "', pushdown=off);"
            "CREATE TABLE native AS SELECT rowid AS rid, * FROM plain WHERE 0;");
    return d;
  }();
  // Emptying native makes its own rowids start at 1 again. A term on rowid tests those, not rid,
  // so the comparison relies on plain numbering its rows 1, 2, 3 in scan order.
  Exec(db, "DELETE FROM native; INSERT INTO native SELECT rowid, * FROM plain;");
  std::string where = Term(in);
  // Adds up to three more terms, stopping early once the input is spent. There are no parentheses,
  // so AND binds first: a OR b AND c means a OR (b AND c).
  for (int terms = in.Byte() % 4; terms > 0 && !in.Done(); --terms) {
    where += (in.Byte() % 3 == 0 ? " OR " : " AND ") + Term(in);
  }
  // A stored table keeps no negative zero, hence the + 0.0.
  const std::string columns = ", Deleted, T, I, L, C, S + 0.0, D + 0.0, A FROM ";
  std::string e1, e2, e3;
  const auto pushed = Rows(db, "SELECT rowid" + columns + "pushed WHERE " + where, e1);
  const auto plain = Rows(db, "SELECT rowid" + columns + "plain WHERE " + where, e2);
  const auto native = Rows(db, "SELECT rid" + columns + "native WHERE " + where, e3);
  // Matching native on both sides also proves pushed equal to plain. A query that all three refuse
  // with the same message passes.
  if (pushed != native || plain != native || e1 != e3 || e2 != e3) {
    std::fprintf(stderr, "WHERE %s\npushed %zu rows (%s), plain %zu (%s), native %zu (%s)\n", where.c_str(),
                 pushed.size(), e1.c_str(), plain.size(), e2.c_str(), native.size(), e3.c_str());
    for (const auto& r : pushed) std::fprintf(stderr, "  pushed %s\n", r.c_str());
    for (const auto& r : native) std::fprintf(stderr, "  native %s\n", r.c_str());
    std::abort();
  }
  return 0;
}
