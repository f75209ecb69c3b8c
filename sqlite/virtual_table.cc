// The tessel virtual table: a database file as an SQLite table.
//
//   CREATE VIRTUAL TABLE c USING tessel('cities.tdb' [, writable]
//                                       [, currency=text] [, pushdown=off]);
//
// Columns are the fields, in order, with the SQLite forms of sql_values.hpp;
// the record number is the rowid. Constraints go to the engine's compiled
// scan by the rule of pushdown.hpp; the plan names each one in the index
// text that EXPLAIN QUERY PLAN shows. Read-only unless opened writable; then
// INSERT and UPDATE go through the engine object's AddNew, Field and Update,
// with its conversions and its errors. Records are never removed (DELETE is
// refused), and each write is made at once: a ROLLBACK does not undo it.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/error.hpp"
#include "base/codepage.hpp"
#include "base/coding.hpp"
#include "automation/variant/iso_date.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/inexact_real.hpp"
#include "engine/errors/inexact_text.hpp"
#include "engine/errors/text_width.hpp"
#include "engine/errors/refused_value.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/search/predicate.hpp"
#include "host/path_refusal.hpp"
#include "sqlite/pushdown.hpp"
#include "sqlite/sql_values.hpp"
#include "sqlite/table_file.hpp"
#include "sqlite/virtual_table.hpp"

namespace tessel::sql {
namespace {

struct Table;

// The tables of one connection by name, for tessel_records_passed().
struct Registry {
  std::map<std::string, Table*> tables;
};

struct Table {
  sqlite3_vtab base{};  // first: SQLite sees a sqlite3_vtab*
  Registry* registry = nullptr;
  std::string name;
  std::unique_ptr<TableFile> file;
  bool writable = false;
  bool currencyAsText = false;
  bool pushdown = true;
  int64_t passed = 0;             // records handed to SQLite by every scan
  int64_t withoutForm = 0;        // values read as NULL: a NaN, a date with no form
  std::unique_ptr<Tessel> writer;  // opened on the first write
};

struct Test {
  int32_t offset;
  search::Predicate predicate;
};

struct Cursor {
  sqlite3_vtab_cursor base{};
  Table* table = nullptr;
  std::vector<Test> tests;
  std::optional<RecordBlocks> blocks;
  RecordBlocks::Block block;
  int64_t next = 0;     // index in the block of the next record to consider
  int64_t current = 0;  // record number; 0 past the end
  const std::byte* record = nullptr;  // the current record's bytes
  Cell cell;            // the last column read, its text buffer reused
};

Table* AsTable(sqlite3_vtab* v) { return reinterpret_cast<Table*>(v); }
Cursor* AsCursor(sqlite3_vtab_cursor* c) { return reinterpret_cast<Cursor*>(c); }

void SetError(sqlite3_vtab* v, const std::string& message) {
  sqlite3_free(v->zErrMsg);
  v->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

std::string Describe(const Error& e) {
  return "error " + std::to_string(e.number()) + ": " + Cp1252ToUtf8(e.description());
}

// A value a field cannot hold breaks the column's constraint; any other
// error is the statement's.
int ResultOf(const Error& e) {
  return e.number() == static_cast<int32_t>(DbErrorCode::InvalidFieldInformation) ? SQLITE_CONSTRAINT
                                                                                 : SQLITE_ERROR;
}

// A module argument as written: 'text' or "text" loses its quotes.
std::string Unquote(std::string_view arg) {
  while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
  while (!arg.empty() && arg.back() == ' ') arg.remove_suffix(1);
  if (arg.size() >= 2 && (arg.front() == '\'' || arg.front() == '"') && arg.back() == arg.front()) {
    const char q = arg.front();
    std::string out;
    for (size_t i = 1; i + 1 < arg.size(); ++i) {
      out += arg[i];
      if (arg[i] == q && i + 2 < arg.size() && arg[i + 1] == q) ++i;
    }
    return out;
  }
  return std::string(arg);
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
  if (argc < 4) {
    *err = sqlite3_mprintf(
        "tessel needs a database file: CREATE VIRTUAL TABLE name USING tessel('file.tdb')");
    return SQLITE_ERROR;
  }
  auto table = std::make_unique<Table>();
  table->registry = static_cast<Registry*>(aux);
  table->name = argv[2];
  const std::string path = Unquote(argv[3]);
  for (int i = 4; i < argc; ++i) {
    const std::string option = Unquote(argv[i]);
    if (option == "writable") {
      table->writable = true;
    } else if (option == "currency=text") {
      table->currencyAsText = true;
    } else if (option == "currency=real") {
      table->currencyAsText = false;
    } else if (option == "pushdown=off") {
      table->pushdown = false;
    } else {
      *err = sqlite3_mprintf(
          "tessel: unknown option '%s' (known: writable, currency=text, currency=real, "
          "pushdown=off)",
          option.c_str());
      return SQLITE_ERROR;
    }
  }
  try {
    table->file = std::make_unique<TableFile>(path);
  } catch (const NotATable& e) {
    *err = sqlite3_mprintf("tessel: %s", e.what());
    return SQLITE_ERROR;
  } catch (const Error& e) {
    const std::string why = host::PathRefusal(path, host::PathUse::kRead);
    *err = sqlite3_mprintf("tessel: cannot open '%s': %s%s", path.c_str(), Describe(e).c_str(),
                           why.empty() ? "" : (" (" + why + ")").c_str());
    return SQLITE_CANTOPEN;
  }
  std::string schema = "CREATE TABLE x(";
  bool first = true;
  for (const Column& c : table->file->columns()) {
    if (!first) schema += ", ";
    first = false;
    schema += QuoteIdentifier(c.name);
    schema += ' ';
    schema += SqliteDeclaredType(c.type, table->currencyAsText);
  }
  schema += ")";
  if (const int rc = sqlite3_declare_vtab(db, schema.c_str()); rc != SQLITE_OK) {
    *err = sqlite3_mprintf("tessel: cannot declare the columns of '%s': %s", path.c_str(),
                           sqlite3_errmsg(db));
    return rc;
  }
  table->registry->tables[table->name] = table.get();
  *out = &table.release()->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* v) {
  Table* table = AsTable(v);
  auto& tables = table->registry->tables;
  if (auto it = tables.find(table->name); it != tables.end() && it->second == table) tables.erase(it);
  delete table;
  return SQLITE_OK;
}

std::optional<SqlOp> OpOf(unsigned char op) {
  switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ: return SqlOp::kEq;
    case SQLITE_INDEX_CONSTRAINT_NE: return SqlOp::kNe;
    case SQLITE_INDEX_CONSTRAINT_LT: return SqlOp::kLt;
    case SQLITE_INDEX_CONSTRAINT_LE: return SqlOp::kLe;
    case SQLITE_INDEX_CONSTRAINT_GT: return SqlOp::kGt;
    case SQLITE_INDEX_CONSTRAINT_GE: return SqlOp::kGe;
    case SQLITE_INDEX_CONSTRAINT_LIKE: return SqlOp::kLike;
    case SQLITE_INDEX_CONSTRAINT_GLOB: return SqlOp::kGlob;
    default: return std::nullopt;
  }
}

const char* OpText(SqlOp op) {
  static const char* const kText[] = {"=", "<>", "<", "<=", ">", ">=", "LIKE", "GLOB"};
  return kText[static_cast<int>(op)];
}

SqlCollation CollationOf(const char* name) {
  if (name == nullptr || sqlite3_stricmp(name, "BINARY") == 0) return SqlCollation::kBinary;
  if (sqlite3_stricmp(name, "NOCASE") == 0) return SqlCollation::kNocase;
  return SqlCollation::kOther;
}

SqlValue ValueOf(sqlite3_value* v) {
  SqlValue out;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out.kind = SqlValue::Kind::kInteger;
      out.integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      out.kind = SqlValue::Kind::kReal;
      out.real = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT:
      out.kind = SqlValue::Kind::kText;
      out.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                      static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    case SQLITE_BLOB: out.kind = SqlValue::Kind::kBlob; break;
    default: break;
  }
  return out;
}

// The index text: one entry per argument, "column op collation omit"
// (column -1 is the rowid), then, after " -- ", the same for people.
int BestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
  Table* table = AsTable(v);
  const auto& columns = table->file->columns();
  std::string plan;
  std::string shown;
  int argv = 0;
  bool exactRowid = false;
  bool pushed = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || !table->pushdown) continue;
    const std::optional<SqlOp> op = OpOf(c.op);
    if (!op) continue;
    const bool rowid = c.iColumn < 0;
    // An IN list on a field would run one scan per value; SQLite tests it
    // in one. On the rowid each value reads one record.
    if (!rowid && *op == SqlOp::kEq && sqlite3_vtab_in(info, i, -1)) continue;
    if (!rowid && c.iColumn >= static_cast<int>(columns.size())) continue;
    const SqlCollation collation = CollationOf(sqlite3_vtab_collation(info, i));
    sqlite3_value* known = nullptr;
    const bool haveValue = sqlite3_vtab_rhs_value(info, i, &known) == SQLITE_OK && known;
    bool omit = false;
    if (rowid) {
      if (*op == SqlOp::kNe || *op == SqlOp::kLike || *op == SqlOp::kGlob) continue;
      omit = haveValue && RowidRange(*op, ValueOf(known)).has_value();
      exactRowid = exactRowid || (*op == SqlOp::kEq && omit);
    } else {
      const Column& column = columns[static_cast<size_t>(c.iColumn)];
      if (haveValue) {
        const Pushdown p = PlanPushdown(column, *op, collation, ValueOf(known), table->currencyAsText);
        if (p.verdict == Pushdown::Verdict::kNotPushed) continue;
        omit = p.verdict == Pushdown::Verdict::kExact || p.verdict == Pushdown::Verdict::kNoRows;
      } else if (!MayPush(column, *op, collation, table->currencyAsText)) {
        continue;
      }
    }
    info->aConstraintUsage[i].argvIndex = ++argv;
    info->aConstraintUsage[i].omit = omit ? 1 : 0;
    plan += std::to_string(c.iColumn) + ' ' + std::to_string(static_cast<int>(*op)) + ' ' +
            std::to_string(static_cast<int>(collation)) + ' ' + (omit ? '1' : '0') + ';';
    if (!shown.empty()) shown += " AND ";
    shown += rowid ? std::string("rowid") : columns[static_cast<size_t>(c.iColumn)].name;
    shown += std::string(" ") + OpText(*op) + (rowid ? " (record range)" : omit ? " (engine, exact)" : " (engine, rechecked)");
    pushed = true;
  }
  double rows = 1e6;
  try {
    rows = static_cast<double>(std::max<int64_t>(1, table->file->CountRecords()));
  } catch (const Error&) {
    // The estimate only ranks plans.
  }
  info->estimatedRows = static_cast<sqlite3_int64>(exactRowid ? 1 : pushed ? rows / 10 + 1 : rows);
  info->estimatedCost = exactRowid ? 1 : pushed ? rows / 4 + 1 : rows;
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn < 0 && !info->aOrderBy[0].desc) {
    info->orderByConsumed = 1;
  }
  if (!plan.empty()) {
    plan += " -- " + shown;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
  }
  return SQLITE_OK;
}

int Open(sqlite3_vtab* v, sqlite3_vtab_cursor** out) {
  auto* cursor = new (std::nothrow) Cursor();
  if (cursor == nullptr) return SQLITE_NOMEM;
  cursor->table = AsTable(v);
  *out = &cursor->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* c) {
  delete AsCursor(c);
  return SQLITE_OK;
}

// Moves to the next record of the walk that passes every test.
void Advance(Cursor* cur) {
  const std::vector<Test>& tests = cur->tests;
  while (cur->blocks) {
    const RecordBlocks::Block& b = cur->block;
    if (cur->next >= b.count) {
      if (!cur->blocks->Next(cur->block)) break;
      cur->next = 0;
      continue;
    }
    int64_t candidate = cur->next;
    if (!tests.empty()) {
      const Test& lead = tests.front();
      candidate += static_cast<int64_t>(lead.predicate.FirstMatch(
          b.data + static_cast<size_t>(candidate) * b.stride + lead.offset, b.stride,
          static_cast<size_t>(b.count - candidate)));
      if (candidate >= b.count) {
        cur->next = b.count;
        continue;
      }
    }
    cur->next = candidate + 1;
    const std::byte* record = b.data + static_cast<size_t>(candidate) * b.stride;
    bool all = true;
    for (size_t t = 1; t < tests.size() && all; ++t) {
      all = tests[t].predicate.Matches(record + tests[t].offset);
    }
    if (all) {
      cur->current = b.first + candidate;
      cur->record = record;
      ++cur->table->passed;
      return;
    }
  }
  cur->blocks.reset();
  cur->current = 0;
}

struct PlanEntry {
  int column;
  SqlOp op;
  SqlCollation collation;
  bool omit;
};

std::vector<PlanEntry> ParsePlan(const char* idxStr) {
  std::vector<PlanEntry> out;
  if (idxStr == nullptr) return out;
  std::string_view text(idxStr);
  text = text.substr(0, text.find(" -- "));
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string entry(text.substr(0, end));
    int column = 0, op = 0, collation = 0, omit = 0;
    if (std::sscanf(entry.c_str(), "%d %d %d %d", &column, &op, &collation, &omit) != 4) break;
    out.push_back({column, static_cast<SqlOp>(op), static_cast<SqlCollation>(collation), omit != 0});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

int Filter(sqlite3_vtab_cursor* c, int, const char* idxStr, int argc, sqlite3_value** argv) {
  Cursor* cur = AsCursor(c);
  Table* table = cur->table;
  cur->tests.clear();
  cur->blocks.reset();
  cur->block = {};
  cur->next = 0;
  cur->current = 0;
  try {
    const std::vector<PlanEntry> plan = ParsePlan(idxStr);
    if (static_cast<int>(plan.size()) != argc) {
      SetError(&table->base, "tessel: the query plan does not match its arguments");
      return SQLITE_ERROR;
    }
    int64_t lo = 1;
    int64_t hi = table->file->CountRecords();
    const auto& columns = table->file->columns();
    for (int i = 0; i < argc; ++i) {
      const PlanEntry& e = plan[static_cast<size_t>(i)];
      const SqlValue value = ValueOf(argv[i]);
      if (e.column < 0) {
        const std::optional<RecordRange> range = RowidRange(e.op, value);
        if (!range && e.omit) {
          SetError(&table->base, "tessel: a record range planned for a number got another value");
          return SQLITE_ERROR;
        }
        if (range) {
          lo = std::max(lo, range->lo);
          hi = std::min(hi, range->hi);
        }
        continue;
      }
      const Column& column = columns[static_cast<size_t>(e.column)];
      const Pushdown p = PlanPushdown(column, e.op, e.collation, value, table->currencyAsText);
      const bool exact = p.verdict == Pushdown::Verdict::kExact || p.verdict == Pushdown::Verdict::kNoRows;
      if (e.omit && !exact) {
        // SQLite was told it need not check this constraint; a scan that
        // cannot keep that promise must not run.
        SetError(&table->base, "tessel: an exact pushdown was planned for a value it does not fit");
        return SQLITE_ERROR;
      }
      if (p.verdict == Pushdown::Verdict::kNoRows) hi = 0;
      for (const EngineTest& t : p.tests) {
        cur->tests.push_back({column.offset, search::Predicate(column.type, column.length, t.keyword, t.item)});
      }
    }
    if (lo <= hi) cur->blocks.emplace(table->file->Blocks(lo, hi));
    Advance(cur);
  } catch (const Error& e) {
    SetError(&table->base, "tessel: " + Describe(e));
    return SQLITE_ERROR;
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* c) {
  Cursor* cur = AsCursor(c);
  try {
    Advance(cur);
  } catch (const Error& e) {
    SetError(&cur->table->base, "tessel: " + Describe(e));
    return SQLITE_ERROR;
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* c) { return AsCursor(c)->current == 0; }

int ColumnValue(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  // A column an UPDATE leaves alone is not read: its SQL form (currency as a
  // real, a date to the second, NaN as NULL) would not always write back as
  // the stored value.
  if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
  Cursor* cur = AsCursor(c);
  const auto& columns = cur->table->file->columns();
  if (i < 0 || i >= static_cast<int>(columns.size())) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  DecodeCell(columns[static_cast<size_t>(i)], cur->record + columns[static_cast<size_t>(i)].offset,
             cur->table->currencyAsText, cur->cell);
  const Cell& cell = cur->cell;
  switch (cell.kind) {
    case Cell::Kind::kInteger: sqlite3_result_int64(ctx, cell.integer); break;
    case Cell::Kind::kReal:
      if (std::isnan(cell.real)) {
        ++cur->table->withoutForm;
        sqlite3_result_null(ctx);  // SQL has no NaN
      } else {
        sqlite3_result_double(ctx, cell.real);
      }
      break;
    case Cell::Kind::kText:
      sqlite3_result_text(ctx, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_TRANSIENT);
      break;
    case Cell::Kind::kNull:
      ++cur->table->withoutForm;
      sqlite3_result_null(ctx);
      break;
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = AsCursor(c)->current;
  return SQLITE_OK;
}

// A value from SQL for a field, converted as a client's Field assignment
// converts it, but for an ISO date, read as every layer reads one. Nothing,
// with `why`, for a value that has no variant form; a date column's text
// in the ISO form that names no day it can keep gives its `refusal` instead.
std::optional<Variant> VariantOf(sqlite3_value* v, const Column& column, std::string& why,
                                 std::string& refusal) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int32_t>(i));
      // Currency holds every integer up to 922,337,203,685,477 exactly.
      if (i >= -922337203685477LL && i <= 922337203685477LL) return Variant::Currency(i * 10000);
      // Beyond it, a double that is the integer exactly; a number column
      // refuses one no double is, where it would have stored another number.
      const auto d = static_cast<double>(i);
      if (IsNumericType(column.type) && (d >= 0x1p63 || static_cast<sqlite3_int64>(d) != i)) {
        refusal = std::to_string(i) + " is outside currency's range, " + FieldRangeText(kTypeCurrency) +
                  ", and no double is exactly it: no number field holds it";
      }
      return Variant(d);
    }
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                  static_cast<size_t>(sqlite3_value_bytes(v)));
      TextRefusal outside;
      std::optional<std::string> stored = Utf8ToCp1252Exact(text, &outside);
      if (!stored) {
        why = column.name + ": " + DescribeRefusal(outside);
        return std::nullopt;
      }
      if (column.type == kTypeDate) {
        IsoDate iso = ReadIsoDate(*stored);
        if (iso.serial) return Variant::Date(*iso.serial);
        refusal = IsoDateRefusal(iso, *stored);
      }
      return Variant(std::move(*stored));
    }
    case SQLITE_NULL: return Variant::Null();
    default:
      why = "a blob cannot be stored in " + column.name;
      return std::nullopt;
  }
}

// An append begun with AddNew that will not be completed: reading Record
// ends it, so that the next UPDATE changes its record instead of appending
// this one's values to it.
class PendingAppend {
 public:
  explicit PendingAppend(Tessel& db) : db_(&db) { db.AddNew(); }
  ~PendingAppend() {
    if (db_ == nullptr) return;
    try {
      db_->get_Record();
    } catch (...) {
    }
  }
  PendingAppend(const PendingAppend&) = delete;
  PendingAppend& operator=(const PendingAppend&) = delete;
  void Done() { db_ = nullptr; }

 private:
  Tessel* db_;
};

int Update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  Table* table = AsTable(v);
  if (!table->writable) {
    SetError(v, "tessel: " + table->name +
                    " is read-only; open it with CREATE VIRTUAL TABLE ... USING tessel('file', writable)");
    return SQLITE_READONLY;
  }
  if (argc == 1) {
    SetError(v, "tessel: records are never removed from a database file; set the Deleted field instead");
    return SQLITE_CONSTRAINT;
  }
  const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  if (insert && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
    SetError(v, "tessel: a new record takes the next record number; the rowid cannot be chosen");
    return SQLITE_CONSTRAINT;
  }
  if (!insert && sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1])) {
    SetError(v, "tessel: a record keeps its record number; the rowid cannot change");
    return SQLITE_CONSTRAINT;
  }
  const auto& columns = table->file->columns();
  try {
    if (!table->writer) {
      auto writer = std::make_unique<Tessel>();
      std::string path = table->file->path();
      try {
        writer->OpenDataBase(path);
      } catch (const Error& e) {
        SetError(v, "tessel: cannot open '" + path + "' for writing: " + Describe(e));
        return SQLITE_READONLY;
      }
      table->writer = std::move(writer);
    }
    Tessel& db = *table->writer;
    std::optional<PendingAppend> append;
    if (insert) {
      append.emplace(db);
    } else {
      auto n = static_cast<int32_t>(sqlite3_value_int64(argv[0]));
      db.put_Record(n);
    }
    for (size_t i = 0; i < columns.size() && static_cast<int>(i) + 2 < argc; ++i) {
      sqlite3_value* value = argv[i + 2];
      if (!insert && sqlite3_value_nochange(value)) continue;
      // Why this column's value is refused as a field refuses what it cannot
      // hold (error 310), by a rule of the table's own; code page 1252, as
      // the error's description is.
      std::string refusal;
      std::optional<Variant> converted;
      // SQL is the same in every locale: a TEXT for a number column is read
      // by the en-US rules (a decimal point), and one for a date column that
      // is not in the ISO form by the en-US date forms (month first),
      // whatever the process's locale.
      std::optional<ScopedLocale> sqlRules;
      if (insert && sqlite3_value_type(value) == SQLITE_NULL) {
        // A column an INSERT leaves out keeps what AddNew gives it: 0 for
        // Deleted, else empty text, which a number or date field refuses in
        // Update with only its check's code ("Not Date"); such a column is
        // named here.
        if (columns[i].index == 1 || !(IsNumericType(columns[i].type) || columns[i].type == kTypeDate)) continue;
        refusal = "not given, or NULL: a number or date column has no empty value and holds no NULL";
      } else {
        std::string why;
        converted = VariantOf(value, columns[i], why, refusal);
        if (!converted) {
          SetError(v, "tessel: " + why);
          return SQLITE_MISMATCH;
        }
        // A REAL that a whole-number or currency field would round is refused
        // as the field's own refusals are, not stored as another number; so
        // is a text the assignment would read as another number ('1,5' as 15
        // by the grouping, '2.5' into an integer as 2).
        const int given = sqlite3_value_type(value);
        if (given == SQLITE_FLOAT) {
          refusal = InexactRealReason(columns[i].type, sqlite3_value_double(value));
          if (refusal.empty()) refusal = NotFiniteRealReason(columns[i].type, sqlite3_value_double(value));
        } else if (given == SQLITE_TEXT && converted->type() == VarType::kText && IsNumericType(columns[i].type)) {
          sqlRules.emplace(EnUsLocale());
          refusal = InexactNumberTextReason(columns[i].type, converted->text(), CurrentLocale());
        } else if (given == SQLITE_TEXT && converted->type() == VarType::kText && columns[i].type == kTypeDate) {
          sqlRules.emplace(EnUsLocale());
        }
      }
      try {
        if (!refusal.empty()) RaiseDbErrorBecause(DbErrorCode::InvalidFieldInformation, refusal);
        try {
          db.put_Field(Variant(static_cast<int32_t>(columns[i].index)), *converted);
        } catch (const Error& e) {
          // A value that a number or date column reads as none, or that is
          // beyond its range, is refused with why, as the table API refuses it.
          // An INTEGER is quoted as given, where one beyond currency's range
          // became a double (10^15 would be "1e+15").
          if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidFieldInformation)) throw;
          const std::string given =
              sqlite3_value_type(value) == SQLITE_INTEGER ? std::to_string(sqlite3_value_int64(value)) : "";
          const std::string why = columns[i].type == kTypeText && converted->isText()
                                      ? TextWidthReason(columns[i].length, converted->text())
                                      : RefusedValueReason(columns[i].type, *converted, given);
          if (why.empty()) throw;
          RaiseDbErrorBecause(DbErrorCode::InvalidFieldInformation, why);
        }
      } catch (const Error& e) {
        SetError(v, "tessel: " + columns[i].name + ": " + Describe(e));
        return ResultOf(e);
      }
    }
    db.Update();
    if (append) append->Done();
    // The object's own number for the record it appended: other openers may
    // have appended since.
    *rowid = insert ? db.get_Record() : sqlite3_value_int64(argv[0]);
  } catch (const Error& e) {
    SetError(v, "tessel: " + Describe(e));
    return ResultOf(e);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  m.xCreate = Connect;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Disconnect;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = ColumnValue;
  m.xRowid = Rowid;
  m.xUpdate = Update;
  return m;
}

const sqlite3_module kModule = MakeModule();

// tessel_records_passed(name) and tessel_values_without_form(name): the
// counters of one table of this connection.
template <int64_t Table::*kCounter>
void TableCounter(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* registry = static_cast<Registry*>(sqlite3_user_data(ctx));
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_error(ctx, "give the name of a tessel table", -1);
    return;
  }
  const std::string name(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  const auto it = registry->tables.find(name);
  if (it == registry->tables.end()) {
    sqlite3_result_error(ctx, ("no tessel table " + name).c_str(), -1);
    return;
  }
  sqlite3_result_int64(ctx, it->second->*kCounter);
}

void DeleteRegistry(void* p) { delete static_cast<Registry*>(p); }

}  // namespace

int RegisterTesselModule(sqlite3* db) {
  auto* registry = new (std::nothrow) Registry();
  if (registry == nullptr) return SQLITE_NOMEM;
  // The registry lives as long as the module; the function only reads it.
  int rc = sqlite3_create_module_v2(db, "tessel", &kModule, registry, DeleteRegistry);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_create_function_v2(db, "tessel_records_passed", 1, SQLITE_UTF8, registry,
                                  TableCounter<&Table::passed>, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function_v2(db, "tessel_values_without_form", 1, SQLITE_UTF8, registry,
                                    TableCounter<&Table::withoutForm>, nullptr, nullptr, nullptr);
}

}  // namespace tessel::sql
