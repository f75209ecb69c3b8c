// Moving records between a database file and CSV or JSON text: import in
// import.hpp; export here.
#pragma once

#include <string>

#include "tools/tessel/record_writer.hpp"

namespace tessel::cli {

// Writes every record to outPath (or "-" for standard output) in the
// machine forms, or the locale's; reals always with the digits they need to
// read back unchanged.
// With skipDeleted, records whose Deleted field is not 0 are left out.
void Export(const std::string& file, Format format, Forms forms, const std::string& outPath,
            bool skipDeleted = false);

}  // namespace tessel::cli
