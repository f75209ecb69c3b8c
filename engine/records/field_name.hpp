// Field names compared without regard to letter case, as FindFieldIndex
// matches them. Names are code page 1252 bytes; upper case follows that code
// page (a-z, the accented letters, and the three letters with a caron or
// ligature whose capitals sit elsewhere in the page).
#pragma once

#include <string_view>

namespace tessel {

char UpperCase1252(char c) noexcept;

// True when the catalogue name, without its leading and trailing spaces,
// equals the wanted name letter for letter, case ignored. The wanted name is
// taken as given: spaces around it make it match nothing.
bool FieldNameMatches(std::string_view catalogueName, std::string_view wanted) noexcept;

}  // namespace tessel
