// Appending the rows of a CSV input (or the objects of a JSON array) to a
// database file, all or nothing.
//
// The input is read once: every value of every row is converted and
// assigned through the object's Field assignment, and each record checked
// and encoded as Update would (a RecordBatch); the records are kept, past a
// run in an unnamed temporary file, and nothing is written until the last
// row has passed. So a bad row (its line, field, value and error reported)
// leaves the file untouched, even while other processes append to it. Then
// the records are appended a run at a time. If that fails part way (the
// host refused a write, the disk is full) the import takes its own records
// back, cutting the file to its length before the import; it does so only
// when the file is exactly that length plus its own records, so that a
// record another opener appended in between is never cut away (the failure
// then says how many of the import's records remain).
//
// With `create`, a file that does not exist yet is made from the header row,
// with the types chosen from the data (type_inference.hpp) or given. It is
// built under a name of its own in the same folder, its records appended
// as they pass, and renamed to `file` once all are in it and on disk (never
// over a file of that name that appeared meanwhile): so it appears whole or
// not at all, and a failure removes it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/env.hpp"
#include "tools/tessel/record_writer.hpp"

namespace tessel::cli {

// The encoding of the input's text.
enum class InputEncoding { kUtf8, kCp1252, kLatin1 };

// "utf-8" (or "utf8"), "cp1252" (or "windows-1252"), "latin1" (or
// "iso-8859-1"), any letter case; throws CliFailure (usage) for another.
InputEncoding ParseEncoding(const std::string& name);

struct ImportOptions {
  std::string input = "-";  // the CSV or JSON file, "-" for standard input
  bool json = false;        // a JSON array of objects, as export --json writes
  char delimiter = ',';
  Forms forms = Forms::kMachine;
  InputEncoding encoding = InputEncoding::kUtf8;
  bool create = false;
  bool currency = false;            // --create: numbers of <= 4 decimals as currency
  std::vector<std::string> types;   // --create: NAME:TYPE[:WIDTH] overrides
  size_t runBytes = 1024 * 1024;    // the records appended by one host call (and kept in memory), at most
  // When set: the number of text values imported without the spaces at their
  // ends, which a text field does not keep.
  int64_t* spacesDropped = nullptr;
  // When set: the number of empty cells of number or date fields, which
  // hold 0 or the date 0 (the file has no empty number or date).
  int64_t* emptyNumbers = nullptr;
  // When set: the number and date fields of the file that no column of a
  // CSV input names (code page 1252), which every record then holds as 0
  // or the date 0.
  std::vector<std::string>* unnamedNumbers = nullptr;
  // The command line's, on the real file system: SIGINT, SIGTERM and SIGHUP
  // remove a file --create is making, and wait for an append's writes.
  bool handleSignals = false;
};

// Imports into the database at `file` (a path as the host takes it) and
// returns the number of records appended. Throws CliFailure or
// tessel::Error, having changed nothing.
int64_t ImportCsv(host::Env& env, const std::string& file, const ImportOptions& options);

}  // namespace tessel::cli
