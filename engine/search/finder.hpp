// The finder: one object's find context and the scan that answers a find.
//
// The context is the field, comparison and search item of the last
// FindFirst or FindLast and the record found last; NoMatch tells whether
// the last find ended without one. A scan reads the searched field of one
// record after another, in blocks taken straight from the file
// (RecordBlocks), and stops at the first record that matches. The object's
// find members check their arguments, take the record count once per call
// (records appended by another opener during the call are left to the next
// find) and move the cursor; the finder reads the records between.
#pragma once

#include <cstdint>
#include <string>

#include "automation/variant/variant.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/records/open_records.hpp"

namespace tessel {

namespace search {
class Predicate;
}  // namespace search

class Finder {
 public:
  // A new context, stored whole; nothing found yet.
  void Start(int16_t field, const std::string& comparison, const Variant& item);
  // Raises 280 unless a context is held that fits the catalogue.
  void RequireContext(const Catalogue& defs) const;

  // Tests records lo..hi (none when lo > hi) with the context, upwards from
  // lo when forward, else downwards from hi, and keeps the first match, or
  // 0, as the record found; the file position is put back where it was.
  // REQUIRES: RequireContext(defs) holds.
  void Find(const OpenRecords& file, const Catalogue& defs, int32_t lo, int32_t hi, bool forward);

  // The record found last; 0 when the last find found none.
  int32_t found() const noexcept { return lFoundRecord; }
  // NoMatch: -1 (True) when the last find ended without a match.
  int16_t noMatch() const noexcept { return bNoMatch; }
  void SetNoMatch(bool none) noexcept { bNoMatch = none ? int16_t{-1} : int16_t{0}; }

 private:
  int32_t Scan(const OpenRecords& file, const Catalogue& defs, int32_t lo, int32_t hi,
               bool forward) const;
  // Scan's reading loop: the field at `offset`, `width` bytes, of each record.
  static int32_t ScanBlocks(const OpenRecords& file, const search::Predicate& predicate,
                            int32_t lo, int32_t hi, bool forward, int32_t offset, int32_t width);

  int16_t bNoMatch = 0;
  int32_t lFoundRecord = 0;
  int16_t nFindField = 0;
  std::string sFindComparison;
  Variant vFindItem;
};

}  // namespace tessel
