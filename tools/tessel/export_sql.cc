// export --sql: SQL text that loads the records into another engine. The
// column types keep each field's range and precision; identifiers are
// always quoted (field names come from the file); values are written in
// the dialect's bulk form: COPY ... FROM stdin for PostgreSQL, with its
// escaping, and INSERT statements for SQLite. Everything runs in one
// transaction, so a load that fails leaves nothing behind.
#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "sqlite/sql_values.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/export_sql.hpp"
#include "tools/tessel/export_table.hpp"
#include "tools/tessel/progress.hpp"

namespace tessel::cli {
namespace {

std::string PostgresType(const sql::Column& c) {
  switch (c.type) {
    case kTypeInteger: return "smallint";
    case kTypeLong: return "integer";
    case kTypeCurrency: return "numeric(19,4)";
    case kTypeSingle: return "real";
    case kTypeDouble: return "double precision";
    case kTypeDate: return "timestamp";
    default: return fmt::format("varchar({})", c.length);
  }
}

// The shortest digits that read back as the same real.
template <typename T>
std::string Shortest(T value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// A real for SQL text: the shortest exact digits, or the dialect's spelling
// of an infinity; nothing for NaN in SQLite, which has none.
std::string RealText(const sql::Column& c, double value, SqlDialect dialect, bool& isNull) {
  isNull = false;
  if (std::isnan(value)) {
    if (dialect == SqlDialect::kPostgresql) return "NaN";
    isNull = true;
    return {};
  }
  if (std::isinf(value)) {
    if (dialect == SqlDialect::kPostgresql) return value > 0 ? "Infinity" : "-Infinity";
    return value > 0 ? "9e999" : "-9e999";
  }
  std::string digits = c.type == kTypeSingle ? Shortest(static_cast<float>(value)) : Shortest(value);
  if (dialect == SqlDialect::kSqlite && digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return digits;
}

// A value of a COPY row: backslash, and the characters that end a field or
// a row, escaped.
void AppendCopyText(std::string& out, const std::string& text, int64_t record, const sql::Column& c) {
  for (const char ch : text) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      case '\0':
        throw CliFailure(fmt::format("record {}, field {}: a zero byte, which PostgreSQL text cannot hold",
                                     record, c.name));
      default: out += ch;
    }
  }
}

// A text literal for SQLite: quotes doubled; a text holding a zero byte,
// which a literal cannot, as the cast of its bytes.
void AppendSqliteText(std::string& out, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    out += "CAST(X'";
    for (const char ch : text) out += fmt::format("{:02X}", static_cast<unsigned char>(ch));
    out += "' AS TEXT)";
    return;
  }
  out += '\'';
  for (const char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
}

}  // namespace

void ExportSql(const std::string& file, SqlDialect dialect, const std::string& outPath,
               const std::string& table) {
  const std::unique_ptr<sql::TableFile> t = OpenTable(file);
  const auto& columns = t->columns();
  std::ofstream fileOut;
  if (outPath != "-") {
    fileOut.open(outPath, std::ios::binary | std::ios::trunc);
    if (!fileOut) throw CliFailure(fmt::format("cannot write '{}'", outPath));
  }
  std::ostream& out = outPath == "-" ? std::cout : fileOut;
  const bool pg = dialect == SqlDialect::kPostgresql;
  const std::string name = sql::QuoteIdentifier(TableName(file, table));

  std::string names;
  std::string create = "CREATE TABLE " + name + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string column = sql::QuoteIdentifier(columns[i].name);
    names += (i ? ", " : "") + column;
    create += (i ? ", " : "") + column + " " +
              (pg ? PostgresType(columns[i]) : std::string(sql::SqliteDeclaredType(columns[i].type, false)));
  }
  create += ");\n";
  if (pg) {
    out << "SET client_encoding = 'UTF8';\nBEGIN;\n" << create << "COPY " << name << " (" << names
        << ") FROM stdin;\n";
  } else {
    out << "BEGIN TRANSACTION;\n" << create;
  }

  const std::string insert = "INSERT INTO " + name + " (rowid, " + names + ") VALUES (";
  int64_t withoutForm = 0;
  std::string line;
  sql::Cell cell;
  const int64_t count = t->CountRecords();
  Progress progress("export", count);
  if (count > 0) {
    RecordBlocks blocks = t->Blocks(1, count, RecordBlocks::kBulk);
    RecordBlocks::Block block;
    while (blocks.Next(block)) {
      for (int64_t r = 0; r < block.count; ++r) {
        const int64_t record = block.first + r;
        const std::byte* bytes = block.data + static_cast<size_t>(r) * block.stride;
        line.clear();
        if (!pg) line = insert + std::to_string(record);
        for (size_t i = 0; i < columns.size(); ++i) {
          const sql::Column& c = columns[i];
          if (pg ? i > 0 : true) line += pg ? "\t" : ", ";
          // PostgreSQL takes currency as exact numeric text.
          sql::DecodeCell(c, bytes + c.offset, pg, cell);
          bool isNull = cell.kind == sql::Cell::Kind::kNull;
          std::string value;
          if (cell.kind == sql::Cell::Kind::kInteger) {
            value = std::to_string(cell.integer);
          } else if (cell.kind == sql::Cell::Kind::kReal) {
            value = RealText(c, cell.real, dialect, isNull);
          }
          if (isNull) {
            ++withoutForm;
            line += pg ? "\\N" : "NULL";
          } else if (cell.kind == sql::Cell::Kind::kText) {
            if (pg) {
              AppendCopyText(line, cell.text, record, c);
            } else {
              AppendSqliteText(line, cell.text);
            }
          } else {
            line += value;
          }
        }
        line += pg ? "\n" : ");\n";
        out << line;
      }
      progress.Update(block.first + block.count - 1);
    }
  }
  out << (pg ? "\\.\nCOMMIT;\n" : "COMMIT;\n");
  out.flush();
  if (!out) throw CliFailure(fmt::format("writing '{}' failed", outPath));
  ReportValuesWithoutForm(withoutForm, outPath == "-" ? "the SQL" : outPath);
}

}  // namespace tessel::cli
