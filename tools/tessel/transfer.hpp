// Moving records between a database file and CSV or JSON text.
#pragma once

#include <string>

#include "tools/tessel/record_writer.hpp"

namespace tessel::cli {

// Appends one record per row of the CSV file (or "-" for standard input),
// whose header row names the fields. Each row is written before the next is
// read, so a bad row stops the import with every earlier row in the file;
// the failure names the row's line and the field.
void ImportCsv(const std::string& file, const std::string& csvPath);

// Writes every record to outPath (or "-" for standard output), reals with
// the digits they need to read back unchanged.
void Export(const std::string& file, Format format, const std::string& outPath);

}  // namespace tessel::cli
