// The primary class of each code page 1252 byte under a text order: what a
// shortcut needs to decide most equality tests without the collator
// (engine/search/text_equality.hpp). Equal texts have equal sequences of
// primary weights, and most characters carry exactly one primary weight
// whatever surrounds them, so bytes of different classes make texts unequal.
// Each build reads the classes from its own order, beside it: ICU's collation
// elements (primary_classes_icu.cc), the proven ASCII ranks of the system's
// order on Windows (primary_classes_win32.cc).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

namespace tessel {

class Collation;

struct PrimaryClasses {
  // Ignorable at primary strength.
  static constexpr uint16_t kNoPrimary = 0;
  // No quick verdict past it (several primary weights, a long weight, joined
  // to the byte before it by a contraction, or an order that offers none).
  static constexpr uint16_t kUnsafe = 0xFFFF;

  // kNoPrimary, kUnsafe or a class number, equal for bytes of equal primary
  // weight on their own.
  std::array<uint16_t, 256> of;
  // For a byte that starts a contraction: the bytes that continue one.
  std::array<std::bitset<256>, 256> continued_by;
  std::bitset<256> starts_contraction;
};

// The classes under `order`; every byte kUnsafe when the order cannot say.
// Built by Collation::primaryClasses(), once per order.
std::unique_ptr<PrimaryClasses> BuildPrimaryClasses(const Collation& order);

}  // namespace tessel
