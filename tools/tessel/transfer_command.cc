/*
 * Defines the import and export subcommands and writes the CSV and JSON exports. Parsing the
 * command line fills values shared with each subcommand's callback, which checks how the options
 * combine and then hands the work to the importer, the SQLite or SQL exporter, or Export. Export
 * takes the layout from the open database, walks the record bytes and passes the ones it keeps
 * through a RecordWriter to the output. Options that do not fit together raise a CliFailure with
 * code 2 before a database is opened.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <filesystem>

#include "tessel/error.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/export_sql.hpp"
#include "tools/tessel/import.hpp"
#include "tools/tessel/output.hpp"
#include "tools/tessel/progress.hpp"
#include "tools/tessel/record_walk.hpp"
#include "tools/tessel/record_writer.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"
#include "tools/tessel/transfer.hpp"

namespace tessel::cli {

char ParseDelimiter(const std::string& text) {
  // The size is counted in bytes, so a character outside ASCII is refused too: "é" is two bytes in
  // UTF-8. A backslash followed by t is two characters and refused, while a real tab passes.
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') {
    throw CliFailure(
        fmt::format("--delimiter '{}': give one character other than a quote or a line end", text), 2);
  }
  return text[0];
}

void Export(const std::string& file, Format format, Forms forms, const std::string& outPath,
            bool skipDeleted, char delimiter) {
  Tessel db;
  OpenExisting(db, file, Access::kReading);
  // The database object gives only the layout; the records themselves are read through the
  // RecordFile opened next.
  const SchemaInfo schema = ReadSchema(db);
  const std::unique_ptr<RecordFile> records = OpenRecords(file);
  // Made only after the database has opened and its layout is read, so a file that is refused
  // throws before the output is touched.
  Output out(outPath);
  RecordWriter writer(out, format, schema, forms, /*lossless=*/true);
  writer.SetDelimiter(delimiter);
  const DeletedTest deleted(schema, skipDeleted);
  // With an unusable layout the count is 0 and no record is asked for, yet Begin and End still
  // run.
  const int64_t count = schema.recordsReadable ? records->CountRecords() : 0;
  Progress progress("export", count);
  writer.Begin();
  ForEachRecordBytes(*records, 1, count, [&](int64_t n, const std::byte* record) {
    if (!deleted(record)) writer.Write(n, record);
    // True once in 4096 records (4096, 8192 and so on), by record number, so records left out as
    // deleted move the progress on as well.
    if ((n & 0xFFF) == 0) progress.Update(n);
    return true;
  });
  writer.End();
  // Comes after End, which may still write to the output. An exception in the walk skips both, and
  // the report on unformatted values waits until the output is finished.
  out.Finish();
  ReportUnformatted(writer.unformatted());
}

namespace {

// An output that is the database file itself would be cut to nothing before
// a record of it is read.
void RefuseOutputOverFile(const std::string& file, const std::string& out) {
  std::error_code ec;
  // Compares the files, not the spelling of their paths, so a link to the database or a relative
  // path to it is caught. An output that does not exist yet sets ec and gives false, which lets
  // the ordinary new file through without an exception.
  if (out != "-" && std::filesystem::equivalent(file, out, ec)) {
    throw CliFailure(
        fmt::format("'{}' is the database file itself: writing there would destroy it; give another "
                    "output",
                    out),
        2);
  }
}

// A value of an option whose value may be left out: standard input or output.
std::string OrStandard(const std::string& path) { return path.empty() ? "-" : path; }

}  // namespace

void AddImportAndExportCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand(
        "import",
        "Append the rows of a CSV file (a header row names the fields) or the objects of a JSON "
        "array: all of them, or none");
    // The options hold references to these values and the callback runs after this function has
    // returned, so they live on the heap, and the callback's copies of the pointers keep them
    // alive.
    auto file = std::make_shared<std::string>();
    auto o = std::make_shared<ImportOptions>();
    auto delimiter = std::make_shared<std::string>(",");
    auto encoding = std::make_shared<std::string>("utf-8");
    auto locale = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Database file")->required();
    auto csv = std::make_shared<std::string>();
    auto json = std::make_shared<std::string>();
    // The value may be left out: the string then stays empty while count() is still 1. That is why
    // the callback asks count() whether the option was given, and only then turns an empty string
    // into "-".
    auto* csvOpt = cmd->add_option("--csv", *csv, "CSV file to read (standard input when none or -)")
                       ->expected(0, 1)
                       ->type_name("[IN]");
    auto* jsonOpt = cmd->add_option("--json", *json,
                                    "JSON file to read, an array of objects as export writes "
                                    "(standard input when none or -)")
                        ->expected(0, 1)
                        ->type_name("[IN]");
    cmd->footer(
        "Examples:\n"
        "  tessel import cities.tdb --csv cities.csv\n"
        "  tessel import new.tdb --csv cities.csv --create --types Zip:text:5\n"
        "  sqlite3 -json old.db 'SELECT * FROM t' | tessel import new.tdb --json --create");
    // Giving both is a parse error, so the order in which the callback tests them decides nothing.
    csvOpt->excludes(jsonOpt);
    cmd->add_option("--delimiter", *delimiter, "The field delimiter, one character")
        ->capture_default_str();
    cmd->add_option("--encoding", *encoding, "The input's encoding: utf-8, cp1252 or latin1")
        ->capture_default_str();
    cmd->add_flag("--locale", *locale,
                  "Read numbers and dates in the locale's text forms, not the locale-free ones");
    cmd->add_flag("--create", o->create,
                  "Make FILE from the header row (or the JSON objects' keys) when it does not exist, "
                  "with types chosen from the data");
    cmd->add_flag("--currency", o->currency,
                  "With --create: numbers of at most four decimals become currency, not double");
    // One argument can carry several columns: "Zip:text:5,City:text:20" becomes two entries.
    cmd->add_option("--types", o->types, "With --create: NAME:TYPE[:WIDTH] for some columns")
        ->delimiter(',');
    cmd->callback([=] {
      // Checked before anything else, for JSON input as well.
      const char separator = ParseDelimiter(*delimiter);
      // A copy, because the pointers set below lead to locals of this call; storing them in the
      // shared options would leave them dangling afterwards.
      ImportOptions options = *o;
      if (csvOpt->count()) {
        options.input = OrStandard(*csv);
      } else if (jsonOpt->count()) {
        options.input = OrStandard(*json);
        options.json = true;
      } else {
        throw CliFailure("import needs --csv [IN] or --json [IN] (standard input when IN is left out)", 2);
      }
      options.delimiter = separator;
      options.encoding = ParseEncoding(*encoding);
      options.forms = *locale ? Forms::kLocale : Forms::kMachine;
      // Filled in by the import through the pointers in options, and read below once it has
      // returned.
      int64_t spacesDropped = 0, emptyNumbers = 0;
      std::vector<std::string> unnamedNumbers;
      options.unnamedNumbers = &unnamedNumbers;
      options.spacesDropped = &spacesDropped;
      options.emptyNumbers = &emptyNumbers;
      options.handleSignals = true;
      // The importer takes the file name in code page 1252, so it is converted here; a name the
      // code page cannot hold ends the command before the import starts.
      const int64_t n =
          ImportCsv(host::DefaultEnv(), FromTerminal(*file, TextUse::kFileName), options);
      fmt::print(stderr, "imported {} record{}\n", n, n == 1 ? "" : "s");
      if (spacesDropped > 0) {
        fmt::print(stderr, "tessel: {} text value{} lost the spaces at {} ends: a text field keeps none\n",
                   spacesDropped, spacesDropped == 1 ? "" : "s", spacesDropped == 1 ? "its" : "their");
      }
      // With no record imported there is none that holds a 0, so the note is left out.
      if (n > 0 && !unnamedNumbers.empty()) {
        fmt::print(stderr, "tessel: no column names {} {}: every record imported holds 0 or the date 0 there\n",
                   unnamedNumbers.size() == 1 ? "the field" : "the fields", DisplayList(unnamedNumbers));
      }
      if (emptyNumbers > 0) {
        fmt::print(stderr,
                   "tessel: {} empty cell{} of number or date fields hold{} 0 or the date 0 "
                   "(1899-12-30): the file has no empty number or date\n",
                   emptyNumbers, emptyNumbers == 1 ? "" : "s", emptyNumbers == 1 ? "s" : "");
      }
    });
  }
  {
    auto* cmd = app.add_subcommand("export", "Write every record as CSV, JSON, a SQLite table or SQL");
    auto file = std::make_shared<std::string>();
    auto csv = std::make_shared<std::string>();
    auto json = std::make_shared<std::string>();
    auto sqlite = std::make_shared<std::string>();
    // Starts as "-", unlike the CSV and JSON names, which start empty; the check against the
    // database file lets both through when the option is not used.
    auto sqlOut = std::make_shared<std::string>("-");
    auto table = std::make_shared<std::string>();
    auto dialect = std::make_shared<std::string>("postgresql");
    auto locale = std::make_shared<bool>(false);
    auto skipDeleted = std::make_shared<bool>(false);
    auto delimiter = std::make_shared<std::string>(",");
    cmd->add_option("FILE", *file, "Database file")->required();
    auto* csvOpt = cmd->add_option("--csv", *csv, "Write CSV to this file (standard output when none or -)")
                       ->expected(0, 1)
                       ->type_name("[OUT]");
    auto* jsonOpt = cmd->add_option("--json", *json, "Write JSON to this file (standard output when none or -)")
                        ->expected(0, 1)
                        ->type_name("[OUT]");
    // Needs a value, unlike the other three outputs: a SQLite database cannot go to standard
    // output.
    auto* sqliteOpt = cmd->add_option("--sqlite", *sqlite, "Write a table into this SQLite database")
                          ->type_name("OUT.db");
    auto* sqlOpt = cmd->add_option("--sql", *sqlOut, "Write SQL that loads the records (to standard output, or this file)")
                       ->expected(0, 1)
                       ->type_name("[OUT]");
    cmd->footer(
        "Examples:\n"
        "  tessel export cities.tdb --csv cities.csv\n"
        "  tessel export cities.tdb --json | jq '.[] | select(.Age > 40)'\n"
        "  tessel export cities.tdb --sqlite cities.db --table cities");
    // Only these two names get past parsing, so the callback can take anything but "sqlite" to
    // mean PostgreSQL.
    cmd->add_option("--dialect", *dialect, "SQL dialect of --sql")
        ->check(CLI::IsMember({"postgresql", "sqlite"}))
        ->capture_default_str();
    cmd->add_option("--table", *table, "Table name for --sqlite and --sql (default: the file's name)");
    // These three lines cover all six pairs of the four output options, so at most one is set when
    // the callback runs.
    csvOpt->excludes(jsonOpt);
    sqliteOpt->excludes(csvOpt)->excludes(jsonOpt)->excludes(sqlOpt);
    sqlOpt->excludes(csvOpt)->excludes(jsonOpt);
    cmd->add_flag("--locale", *locale,
                  "csv and json: numbers and dates in the locale's text forms, not the locale-free ones");
    cmd->add_flag("--skip-deleted", *skipDeleted,
                  "csv and json: leave out the records whose Deleted field is not 0");
    cmd->add_option("--delimiter", *delimiter, "csv: the field delimiter, one character")
        ->capture_default_str();
    cmd->callback([=] {
      const char separator = ParseDelimiter(*delimiter);
      // Compares the value, not whether the option was given: "--json --delimiter ," passes, while
      // "--json --delimiter ;" is refused.
      if (separator != ',' && !csvOpt->count()) throw CliFailure("--delimiter applies to --csv", 2);
      const Forms forms = *locale ? Forms::kLocale : Forms::kMachine;
      // Runs over all four names before any exporter starts, since opening the output could
      // already destroy the database.
      for (const std::string* out : {&*csv, &*json, &*sqlite, &*sqlOut}) RefuseOutputOverFile(*file, *out);
      // The SQLite and SQL exporters take a table name; the number forms and the skipping of
      // deleted records go to Export alone.
      if (sqliteOpt->count()) {
        ExportSqlite(*file, *sqlite, *table);
      } else if (sqlOpt->count()) {
        ExportSql(*file, *dialect == "sqlite" ? SqlDialect::kSqlite : SqlDialect::kPostgresql,
                  sqlOut->empty() ? "-" : *sqlOut, *table);
      } else if (csvOpt->count()) {
        Export(*file, Format::kCsv, forms, OrStandard(*csv), *skipDeleted, separator);
      } else if (jsonOpt->count()) {
        // No separator is passed: the check above has left only the comma possible here, which is
        // Export's default.
        Export(*file, Format::kJson, forms, OrStandard(*json), *skipDeleted);
      } else {
        throw CliFailure("export needs --csv [OUT], --json [OUT], --sqlite OUT.db or --sql [OUT] (standard output when OUT is left out)", 2);
      }
    });
  }
}

}  // namespace tessel::cli
