/*
 * Gives the SQL exports one way to open the source, name the table and report values written as
 * NULL, so both fail and warn alike.
 */
#include "tools/tessel/export_table.hpp"

#include <fmt/core.h>

#include <filesystem>
#include <iostream>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {

std::unique_ptr<sql::TableFile> OpenTable(const std::string& file) {
  try {
    return std::make_unique<sql::TableFile>(file);
  } catch (const sql::NotATable& e) {
    throw CliFailure(e.what());
  }
}

std::string TableName(const std::string& file, const std::string& table) {
  if (!table.empty()) return table;
  // Only the last suffix goes: dir/stock.old.db gives stock.old.
  const std::string stem = std::filesystem::path(file).stem().string();
  return stem.empty() ? "records" : stem;
}

void ReportValuesWithoutForm(int64_t count, const std::string& where) {
  if (count == 0) return;
  std::cerr << fmt::format(
      "tessel: {} value{} written as NULL in {}: a NaN real or a date outside the years 100 to 9999 "
      "has no form there\n",
      count, count == 1 ? "" : "s", where);
  // The run goes on, but a script can see the loss from the exit status.
  ExitStatus::Set(1);
}

}  // namespace tessel::cli
