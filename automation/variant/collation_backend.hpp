// What the text-order backends (ICU: collation_icu.cc; the system's order on
// Windows: collation_win32.cc) share with the common part (collation.cc), as
// locale_backend.hpp is for the locale. A backend defines Collation::Backend,
// the constructor and destructor, CompareWithoutFastPath and BuildAsciiRanks;
// the common part defines the fast path's comparison, the building of its
// tables, TextComparer and CompareText.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "automation/variant/collation.hpp"

namespace tessel {

// The fast path's model of the ASCII characters, built by FillAsciiTables
// from two questions to the backend's order: every ASCII character is
// ignorable, or weighs only when the letters are otherwise equal ("special",
// as the hyphen in a word sort), or has a primary rank and the common
// secondary weight. The backend then proves the tables against its order.
struct Collation::AsciiModel {
  // The whole order over UTF-16 texts: -1, 0 or 1.
  std::function<int(std::u16string_view, std::u16string_view)> compare;
  // For a character that is not ignorable: whether it is special.
  std::function<bool(char16_t)> special;

  // Filled: the characters of a primary rank in rank order, and the special
  // ones.
  std::vector<char16_t> normal;
  std::vector<char16_t> specials;
  // The order of the secondary weights of u and v: "uv" against "vu", whose
  // primaries are equal.
  int SecondaryOrder(char16_t u, char16_t v) const;
};

}  // namespace tessel
