// Whether a file's header describes a database of this format. A database
// file carries no signature, so any file opens; a reader that shows or
// changes records first asks this, so that a stray CSV file or a damaged
// header is refused with its reasons instead of read as records.
//
// A header describes a database when:
//   - its count N is at least 1 and the file holds all N descriptors;
//   - descriptor 1 is the Deleted field (a 16-bit integer named Deleted);
//   - every type code is a field type, and every text field is at least one
//     byte wide.
// The record length then follows from the descriptors and is at least 2.
// Bytes after the last whole record are no header problem (a torn append
// leaves them; `check` reports them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalogue/catalogue.hpp"
#include "host/env.hpp"

namespace tessel {

// The problems of a header already decoded into `defs` (as DecodeDescriptors
// leaves them, names filled to 25) in a file of `fileLength` bytes, one
// sentence each, in field order; empty when it describes a database.
std::vector<std::string> HeaderProblems(const Catalogue& defs, int64_t fileLength);

// The same for the file at `path`, read through `env`, including a count
// below 1 and a file too short for the descriptors its count announces.
// Raises the host's error when the file cannot be opened or read; never for
// what it holds.
std::vector<std::string> FileHeaderProblems(host::Env& env, const std::string& path);

// The problems as one refusal's text, joined by "; ". A file that is no
// database (a CSV file, a photo) can count thousands of noise fields: past
// the first few the text says only how many more there are.
std::string JoinHeaderProblems(const std::vector<std::string>& problems);

}  // namespace tessel
