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

}  // namespace tessel
