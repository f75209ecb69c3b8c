#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <fstream>
#include <iostream>

#include "automation/error/error.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/export_sql.hpp"
#include "tools/tessel/progress.hpp"
#include "tools/tessel/record_walk.hpp"
#include "tools/tessel/record_writer.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"
#include "tools/tessel/transfer.hpp"

namespace tessel::cli {

// Appends one record per CSV row. Each row is written before the next is
// read, so a bad row stops the import with every earlier row in the file.
void ImportCsv(const std::string& file, const std::string& csvPath) {
  std::ifstream fileIn;
  if (csvPath != "-") {
    fileIn.open(csvPath, std::ios::binary);
    if (!fileIn) throw CliFailure(fmt::format("cannot read '{}'", csvPath));
  }
  std::istream& in = csvPath == "-" ? std::cin : fileIn;
  const auto inputSize = [&]() -> int64_t {
    if (csvPath == "-") return 0;
    std::ifstream probe(csvPath, std::ios::binary | std::ios::ate);
    return static_cast<int64_t>(probe.tellg());
  }();

  Tessel db;
  OpenExisting(db, file);
  CsvReader reader(in);
  const auto header = reader.Next();
  if (!header) return;
  std::vector<Variant> columns;
  for (const std::string& name : *header) columns.emplace_back(FromTerminal(name, TextUse::kFieldName));

  Progress progress("import", inputSize, Progress::Unit::kBytes);
  while (auto row = reader.Next()) {
    if (row->size() == 1 && (*row)[0].empty()) continue;  // a blank line
    if (row->size() != columns.size()) {
      throw CliFailure(fmt::format("line {}: {} fields where the header has {}", reader.rowLine(),
                                   row->size(), columns.size()));
    }
    size_t column = 0;
    try {
      db.AddNew();
      for (; column < columns.size(); ++column) {
        Variant value(FromTerminal((*row)[column], TextUse::kValue));
        db.put_Field(columns[column], value);
      }
      db.Update();
    } catch (const Error& e) {
      const std::string where = column < columns.size()
                                    ? fmt::format("line {}, field {}", reader.rowLine(),
                                                  ToTerminal(columns[column].text()))
                                    : fmt::format("line {}", reader.rowLine());
      throw CliFailure(fmt::format("{}: error {}: {}", where, e.number(), ToTerminal(e.description())));
    }
    if (inputSize > 0) progress.Update(static_cast<int64_t>(in.tellg()));
  }
}

void Export(const std::string& file, Format format, const std::string& outPath) {
  Tessel db;
  OpenExisting(db, file, Access::kReading);
  const SchemaInfo schema = ReadSchema(db, file);
  std::ofstream fileOut;
  if (outPath != "-") {
    fileOut.open(outPath, std::ios::binary | std::ios::trunc);
    if (!fileOut) throw CliFailure(fmt::format("cannot write '{}'", outPath));
  }
  std::ostream& out = outPath == "-" ? std::cout : fileOut;
  RecordWriter writer(out, format, schema, /*lossless=*/true);
  Progress progress("export", schema.recordCount);
  writer.Begin();
  ForEachRecord(db, schema, 1, 0, [&](int64_t n, const std::vector<Variant>& v) {
    writer.Write(n, v);
    progress.Update(n);
  });
  writer.End();
  if (!out) throw CliFailure(fmt::format("writing '{}' failed", outPath));
}

void AddImportAndExportCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("import", "Append the rows of a CSV file (a header row names the fields)");
    auto file = std::make_shared<std::string>();
    auto csv = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Database file")->required();
    cmd->add_option("--csv", *csv, "CSV file to read, - for standard input")->required();
    cmd->callback([=] { ImportCsv(*file, *csv); });
  }
  {
    auto* cmd = app.add_subcommand("export", "Write every record as CSV, JSON, a SQLite table or SQL");
    auto file = std::make_shared<std::string>();
    auto csv = std::make_shared<std::string>();
    auto json = std::make_shared<std::string>();
    auto sqlite = std::make_shared<std::string>();
    auto sqlOut = std::make_shared<std::string>("-");
    auto table = std::make_shared<std::string>();
    auto dialect = std::make_shared<std::string>("postgresql");
    cmd->add_option("FILE", *file, "Database file")->required();
    auto* csvOpt = cmd->add_option("--csv", *csv, "Write CSV to this file, - for standard output");
    auto* jsonOpt = cmd->add_option("--json", *json, "Write JSON to this file, - for standard output");
    auto* sqliteOpt = cmd->add_option("--sqlite", *sqlite, "Write a table into this SQLite database");
    auto* sqlOpt = cmd->add_option("--sql", *sqlOut, "Write SQL that loads the records (to standard output, or this file)")
                       ->expected(0, 1);
    cmd->add_option("--dialect", *dialect, "SQL dialect of --sql")
        ->check(CLI::IsMember({"postgresql", "sqlite"}))
        ->capture_default_str();
    cmd->add_option("--table", *table, "Table name for --sqlite and --sql (default: the file's name)");
    csvOpt->excludes(jsonOpt);
    sqliteOpt->excludes(csvOpt)->excludes(jsonOpt)->excludes(sqlOpt);
    sqlOpt->excludes(csvOpt)->excludes(jsonOpt);
    cmd->callback([=] {
      if (sqliteOpt->count()) {
        ExportSqlite(*file, *sqlite, *table);
      } else if (sqlOpt->count()) {
        ExportSql(*file, *dialect == "sqlite" ? SqlDialect::kSqlite : SqlDialect::kPostgresql,
                  sqlOut->empty() ? "-" : *sqlOut, *table);
      } else if (csvOpt->count()) {
        Export(*file, Format::kCsv, *csv);
      } else if (jsonOpt->count()) {
        Export(*file, Format::kJson, *json);
      } else {
        throw CliFailure("export needs --csv OUT, --json OUT, --sqlite OUT.db or --sql", 2);
      }
    });
  }
}

}  // namespace tessel::cli
