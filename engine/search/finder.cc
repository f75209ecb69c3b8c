// The finder's context and its scan of the records.
#include "engine/search/finder.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/errors/db_error.hpp"
#include "engine/records/record_blocks.hpp"
#include "engine/search/keywords.hpp"
#include "engine/search/predicate.hpp"
#include "tessel/error.hpp"

namespace tessel {

void Finder::Start(int16_t field, const std::string& comparison, const Variant& item) {
  nFindField = field;
  sFindComparison = comparison;
  vFindItem = item;
  lFoundRecord = 0;
}

void Finder::RequireContext(const Catalogue& defs) const {
  // A context whose field the open catalogue does not have (another
  // database was opened since) cannot be continued; it stays held, so
  // reopening its own database makes it usable again.
  if (lFoundRecord == 0 || nFindField < 1 || nFindField > defs.highest()) {
    RaiseDbError(DbErrorCode::NoFindFirstOrFindLast);
  }
}

void Finder::Find(const OpenRecords& file, const Catalogue& defs, int32_t lo, int32_t hi,
                  bool forward) {
  lFoundRecord = 0;
  lFoundRecord = Scan(file, defs, lo, hi, forward);
}

int32_t Finder::Scan(const OpenRecords& file, const Catalogue& defs, int32_t lo, int32_t hi,
                     bool forward) const {
  if (lo > hi) return 0;
  const FieldDef& field = defs[nFindField];
  const std::optional<search::Keyword> keyword = search::RecogniseKeyword(sFindComparison);
  if (!keyword) RaiseDbError(DbErrorCode::InvalidComparisonType);
  const search::Predicate predicate(field.Type, field.Length, *keyword, vFindItem);

  // The reads move the file position; the cursor goes back to the record it
  // stood on, also when the scan fails.
  const int64_t cursor = file.env.Tell(file.handle);
  int32_t found = 0;
  try {
    found = ScanBlocks(file, predicate, lo, hi, forward, field.Offset,
                       std::max<int32_t>(0, FieldSize(field.Type, field.Length)));
  } catch (...) {
    try {
      file.env.Seek(file.handle, cursor);
    } catch (...) {
      // The scan's own error is the one to report.
    }
    throw;
  }
  try {
    file.env.Seek(file.handle, cursor);
  } catch (const Error&) {
    // The Record assignment that ends every find puts the cursor on a record
    // start again; only if it fails too does its error reach the client.
  }
  return found;
}

int32_t Finder::ScanBlocks(const OpenRecords& file, const search::Predicate& predicate,
                           int32_t lo, int32_t hi, bool forward, int32_t offset, int32_t width) {
  RecordBlocks blocks(file.env, file.handle, file.headerLen, file.recordLen, lo, hi, forward,
                      {offset, width});
  RecordBlocks::Block b;
  while (blocks.Next(b)) {
    const auto n = static_cast<size_t>(b.count);
    const size_t hit = forward ? predicate.FirstMatch(b.data, b.stride, n)
                               : predicate.LastMatch(b.data, b.stride, n);
    if (hit < n) return static_cast<int32_t>(b.first + static_cast<int64_t>(hit));
  }
  return 0;
}

}  // namespace tessel
