// The word-sort rules the text order adds to the locale's own collation:
// - the printable symbols of code page 1252 in one order, before the digits
//   and the letters (for ASCII: space ! " # $ % & ( ) * , . / : ; ? @ [ \ ]
//   ^ _ ` { | } ~ + < = >, the order word sorting has always had);
// - the hyphen and the apostrophe weigh only when the rest is equal, so
//   "co-op" sorts just after "coop";
// - letters written as two sort as the two: ß = ss, æ = ae, œ = oe, þ = th
//   (both letter cases), unless the locale's tailoring places the letter
//   itself (Danish æ after z, Icelandic þ).
// The rules are ICU tailoring syntax, appended to the locale's.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessel {

// The symbols from first to last; the characters of one entry are equal in
// the order (differing only where letter case would).
std::span<const std::u16string_view> SymbolOrder();

// The rules to append to a locale whose own tailoring is `localeRules`.
std::u16string WordSortRules(std::u16string_view localeRules);

}  // namespace tessel
