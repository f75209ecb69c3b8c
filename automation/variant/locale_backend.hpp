// What the locale backends (glibc and Windows) share with the common part.
#pragma once

#include <string_view>

#include "automation/variant/locale.hpp"

namespace tessel {

// "", "C", "POSIX" and "C.*": the built-in en-US rules.
bool IsBuiltInName(std::string_view name);
// English month names and their three-letter abbreviations, which every
// locale reads besides its own.
void SetEnglishMonths(Locale& out);

// What a short date pattern names, in its order, as a backend reads it
// ("%d.%m.%Y", "M/d/yyyy"): the day, the month and the year, the separator
// after the first of them, and whether day and month take two digits.
struct ShortDateFields {
  char order[3] = {};  // 'd', 'm' and 'y'
  int count = 0;
  char separator = '\0';  // none seen: the locale keeps its own
  bool padded = true;

  bool full() const { return count == 3; }
  void Add(char field) {
    if (count < 3) order[count++] = field;
  }
  // The locale's date order, separator and padding, when the pattern named
  // all three fields; else the locale is left as it is.
  void ApplyTo(Locale& out) const;
};

}  // namespace tessel
