// Moving records between a database file and CSV or JSON text: import in
// import.hpp; export here.
#pragma once

#include <string>

#include "tools/tessel/record_writer.hpp"

namespace tessel::cli {

// Writes every record to outPath (or "-" for standard output) in the
// machine forms, or the locale's; reals always with the digits they need to
// read back unchanged.
// With skipDeleted, records whose Deleted field is not 0 are left out. CSV
// fields are separated by `delimiter`.
void Export(const std::string& file, Format format, Forms forms, const std::string& outPath,
            bool skipDeleted = false, char delimiter = ',');

// The one character of a --delimiter option; throws CliFailure (usage) for
// another text, a quote or a line end.
char ParseDelimiter(const std::string& text);

}  // namespace tessel::cli
