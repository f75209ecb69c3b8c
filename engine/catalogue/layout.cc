/*
 * Recomputes an open database's layout from its field types and lengths and compares it with the
 * stored numbers. The checks run from the header length through the offsets to the record length,
 * and the first mismatch ends them.
 */
#include "engine/catalogue/layout.hpp"

namespace tessel {
namespace {

// The result is false in every case, so a caller can record the reason and fail in one return
// statement.
bool Broken(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

bool LayoutHolds(const Catalogue& defs, int32_t lHeaderLen, int32_t lRecordLen,
                 std::string* why) {
  if (!defs.exists() || defs.highest() < 1) return Broken(why, "no catalogue entries");
  if (lHeaderLen != HeaderLength(defs.highest())) {
    return Broken(why, "header length " + std::to_string(lHeaderLen) + " is not 2 + 29 * " +
                           std::to_string(defs.highest()));
  }
  int32_t offset = 0;
  for (int32_t i = 1; i <= defs.highest(); ++i) {
    // If City grows from 30 to 31, its own offset still fits, but Age is now expected at 33 and
    // found at 32, so field 3 is the one reported.
    if (defs[i].Offset != offset) {
      return Broken(why, "field " + std::to_string(i) + " is at offset " +
                             std::to_string(defs[i].Offset) + ", not " + std::to_string(offset));
    }
    offset += FieldSize(defs[i].Type, defs[i].Length);
  }
  if (lRecordLen != offset) {
    return Broken(why, "record length " + std::to_string(lRecordLen) + " is not the sum " +
                           std::to_string(offset) + " of the field sizes");
  }
  return true;
}

}  // namespace tessel
