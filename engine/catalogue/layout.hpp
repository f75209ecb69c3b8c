// The invariants of an open database's layout, checked in one place:
//
//   lHeaderLen = 2 + 29 * N
//   Offset of entry 1 = 0
//   Offset of entry i + 1 = Offset of entry i + FieldSize of entry i
//   lRecordLen = Offset of entry N + FieldSize of entry N
//
// They hold by construction after OpenDataBase, whatever the header held;
// nothing else may change Offset, lHeaderLen or lRecordLen while the database
// is open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalogue/catalogue.hpp"

namespace tessel {

// True when the invariants hold; otherwise false, with the first broken one
// described in *why when why is given.
bool LayoutHolds(const Catalogue& defs, int32_t lHeaderLen, int32_t lRecordLen,
                 std::string* why = nullptr);

}  // namespace tessel
