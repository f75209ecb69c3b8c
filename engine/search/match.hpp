// The match rule of each keyword: whether a field's decoded value matches
// the search item. Touches no file and no object state.
#pragma once

#include <string_view>

#include "automation/variant/variant.hpp"
#include "engine/search/keywords.hpp"

namespace tessel::search {

// True when value matches item under the keyword, by the variant's value
// comparison rules. A null item matches nothing under the relational
// keywords ("<>" included) and "HASLIKE"; under a prefix or suffix keyword it
// has no length to take, and the call fails with run-time error 94
// "Invalid use of Null".
bool MatchValue(const Variant& value, Keyword keyword, const Variant& item);

// As above for a comparison text. REQUIRES: the text names a keyword
// (ValidateComparison accepted it).
bool MatchValue(const Variant& value, std::string_view comparison, const Variant& item);

// Whether a three-way result satisfies a relational keyword; kNull satisfies
// none. The prefix and suffix keywords map onto =, > and <.
bool Holds(Keyword keyword, CompareResult result);

}  // namespace tessel::search
