// The word-sort rules the text order adds to the locale's own collation:
// - the hyphen and the apostrophe weigh only when the rest is equal, so
//   "co-op" sorts just after "coop";
// - letters written as two sort as the two: ß = ss, æ = ae, œ = oe, þ = th
//   (both letter cases), unless the locale's tailoring places the letter
//   itself (Danish æ after z, Icelandic þ).
// The rules are ICU tailoring syntax, appended to the locale's.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// The rules to append to a locale whose own tailoring is `localeRules`.
std::u16string WordSortRules(std::u16string_view localeRules);

}  // namespace tessel
