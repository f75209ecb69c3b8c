/*
 * Decides a match by reducing it to a three-way comparison whose outcome Holds reads. Relational
 * keywords compare value and item whole, prefix and suffix keywords first cut a piece from the
 * value's text, and containment bypasses the comparison. No state is kept between calls.
 */
#include "engine/search/match.hpp"

#include <cassert>
#include <string>

#include "base/runtime_error.hpp"
#include "automation/variant/case_fold.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::search {

bool Holds(Keyword keyword, CompareResult result) {
  // Must come first: "<>", "<=" and ">=" are decided by exclusion below, so kNull would satisfy
  // all three.
  if (result == CompareResult::kNull) return false;
  switch (keyword) {
    case Keyword::kEqual:
    case Keyword::kStartLike:
    case Keyword::kEndLike:
      return result == CompareResult::kEqual;
    case Keyword::kNotEqual:
      return result != CompareResult::kEqual;
    case Keyword::kLess:
    case Keyword::kStartLess:
    case Keyword::kEndLess:
      return result == CompareResult::kLess;
    case Keyword::kGreater:
    case Keyword::kStartGreater:
    case Keyword::kEndGreater:
      return result == CompareResult::kGreater;
    case Keyword::kLessEqual:
      return result != CompareResult::kGreater;
    case Keyword::kGreaterEqual:
      return result != CompareResult::kLess;
    case Keyword::kHasLike:
      break;
  }
  assert(false && "HASLIKE has no three-way relation");
  return false;
}

bool MatchValue(const Variant& value, Keyword keyword, const Variant& item) {
  if (IsRelational(keyword)) return Holds(keyword, Compare(value, item));

  if (keyword == Keyword::kHasLike) {
    if (item.isNull() || value.isNull()) return false;
    // An empty value holds nothing, not even the empty text.
    return ContainsIgnoringCase(TextForm(value), TextForm(item));
  }

  // Tested before the value, so a null item raises even when the value is null too.
  if (item.isNull()) RaiseRuntimeError(RuntimeErrc::kInvalidUseOfNull);
  if (value.isNull()) return false;
  const size_t n = TextForm(item).size();
  const std::string text = TextForm(value);
  // Clamped so that text.size() - take cannot wrap: "th" against "Smith" takes 2, not 5.
  const size_t take = n < text.size() ? n : text.size();
  const Variant part(UsesTail(keyword) ? text.substr(text.size() - take) : text.substr(0, take));
  // The piece meets the item itself, not its text form: "12abc" cut to "12" still differs from the
  // number 12.
  return Holds(keyword, Compare(part, item));
}

bool MatchValue(const Variant& value, std::string_view comparison, const Variant& item) {
  const std::optional<Keyword> keyword = RecogniseKeyword(comparison);
  return keyword.has_value() && MatchValue(value, *keyword, item);
}

}  // namespace tessel::search
