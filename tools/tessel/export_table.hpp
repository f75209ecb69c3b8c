// What both SQL exports share: the file opened as a table, its SQL name,
// and the count of values that have no SQL form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlite/table_file.hpp"

namespace tessel::cli {

// Opens `file` as a table; a file that is no database is a CliFailure.
std::unique_ptr<sql::TableFile> OpenTable(const std::string& file);

// The table's name: `table`, or the file's name without folder and suffix.
std::string TableName(const std::string& file, const std::string& table);

// Reports on standard error how many values were written as NULL because
// they have no form there (a NaN real, a date outside the years 100 to
// 9999), and makes the exit status 1 when there were any.
void ReportValuesWithoutForm(int64_t count, const std::string& where);

}  // namespace tessel::cli
