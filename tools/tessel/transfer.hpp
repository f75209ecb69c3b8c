// Moving records between a database file and CSV or JSON text: import in
// import.hpp; export here.
#pragma once

#include <string>

#include "tools/tessel/record_writer.hpp"

namespace tessel::cli {

// Writes every record to outPath (or "-" for standard output) in the
// machine forms, or the locale's; reals always with the digits they need to
// read back unchanged.
void Export(const std::string& file, Format format, Forms forms, const std::string& outPath);

}  // namespace tessel::cli
