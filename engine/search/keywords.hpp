// The comparison keywords of a find: which texts name one, and which field
// types admit it.
//
// A comparison text names a keyword when it equals it with letter case
// ignored; nothing else is normalised, so " =" or "HASLIKE " name nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::search {

// "=<" and "=>" are spellings of kLessEqual and kGreaterEqual.
enum class Keyword : uint8_t {
  kEqual,
  kNotEqual,
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kHasLike,       // containment, letter case ignored
  kStartLike,     // head = item
  kEndLike,       // tail = item
  kStartGreater,  // head > item
  kEndGreater,    // tail > item
  kStartLess,     // head < item
  kEndLess,       // tail < item
};

// The keyword a comparison text names, if any.
std::optional<Keyword> RecogniseKeyword(std::string_view comparison);

// The relational keywords work on every field; the others only on text.
constexpr bool IsRelational(Keyword k) { return k <= Keyword::kGreaterEqual; }
// The six keywords that compare the head or the tail of the value.
constexpr bool IsPrefixOrSuffix(Keyword k) { return k >= Keyword::kStartLike; }
constexpr bool UsesTail(Keyword k) {
  return k == Keyword::kEndLike || k == Keyword::kEndGreater || k == Keyword::kEndLess;
}

// True when the comparison text names a keyword that a field of type code
// typeCode admits.
bool ValidateComparison(std::string_view comparison, int16_t typeCode);

}  // namespace tessel::search
