/*
 * Prints a file's field table, then its lengths and record count, then a warning for each problem
 * found. The whole listing is made from one SchemaInfo read after the open, so its parts agree
 * with each other.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {

void AddSchemaCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("schema", "Show the fields and layout of a database file");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "Database file")->required();
  cmd->callback([=] {
    Tessel db;
    // This open looks into the header only after a failure, so a file with header problems that
    // still opens is listed, with those problems as warnings below.
    OpenEvenIfDamaged(db, *file, Access::kReading);
    const SchemaInfo info = ReadSchema(db);
    fmt::print("{:>5}  {:<25}  {:<13}  {:>6}  {:>6}\n", "Index", "Name", "Type", "Length", "Offset");
    for (const FieldInfo& f : info.fields) {
      std::string_view typeName = FieldTypeName(f.type);
      // A type code without a name still shows its number, so a damaged definition can be seen as
      // stored.
      const std::string type =
          typeName.empty() ? fmt::format("{} (unknown)", f.type) : fmt::format("{} {}", f.type, typeName);
      fmt::print("{:>5}  {:<25}  {:<13}  {:>6}  {:>6}\n", f.index, ToDisplay(f.name), type, f.length,
                 f.offset);
    }
    fmt::print("\nHeader length: {} bytes\nRecord length: {} bytes\nRecords: {}\n",
               info.headerLength, info.recordLength, info.recordCount);
    for (const std::string& w : info.Warnings()) fmt::print("warning: {}\n", w);
  });
}

}  // namespace tessel::cli
