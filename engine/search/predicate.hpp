// A find compiled once into a test over a field's stored bytes.
//
// The scan of a find tests one field of many records with one keyword and
// one item. Decoding every field into a variant and running MatchValue on
// it is the definition; Predicate gives the same answer on every record
// without building a variant: the item is converted once into the field's
// own domain (an integer, a real, a currency or a text) and each record's
// bytes are compared with that key directly. Pairs of field type and item
// subtype that have no such domain are tested through MatchValue on the
// decoded value, so every combination stays exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tessel/error.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/search/containment.hpp"
#include "engine/search/keywords.hpp"
#include "engine/search/text_equality.hpp"

namespace tessel::search {

class Predicate {
 public:
  // The test of `keyword` with `item` on fields of this type and width.
  Predicate(int16_t type, int16_t length, Keyword keyword, const Variant& item);

  // Whether the field whose bytes start at `field` matches. Fails exactly
  // where MatchValue on the decoded value fails (a null item under a prefix
  // or suffix keyword, an item without a text form), and only when a record
  // is tested.
  bool Matches(const std::byte* field) const;

  // Scans n fields, the i-th at base + i * stride: the index of the first
  // (FirstMatch) or last (LastMatch) that matches, or n when none does. A
  // failure ends the scan as at the first record tested.
  size_t FirstMatch(const std::byte* base, size_t stride, size_t n) const;
  size_t LastMatch(const std::byte* base, size_t stride, size_t n) const;

 private:
  enum class Kind : uint8_t {
    kConstant,  // the answer does not depend on the value
    kFails,     // every test raises failure_
    kInteger,   // value as int64, compared with key_i
    kCurrency,  // value scaled to ten-thousandths, compared with key_i
    kReal,      // value as double, compared with key_d
    kSingle,    // value rounded to single, compared with key_f
    kText,      // trimmed text compared with the item text
    kHead,      // first n characters compared with the item text
    kTail,      // last n characters compared with the item text
    kContains,  // item text inside a non-empty trimmed text
    kGeneric,   // decoded into a variant and handed to MatchValue
  };

  void Compile(int16_t type, Keyword keyword, const Variant& item);
  template <bool kForward>
  size_t Find(const std::byte* base, size_t stride, size_t n) const;
  template <bool kForward, typename Test>
  static size_t Loop(const std::byte* base, size_t stride, size_t n, Test test);
  // Loop for tests that cost a few instructions: four records per branch.
  // REQUIRES: the test never raises (all four of a run are tested).
  template <bool kForward, typename Test>
  static size_t Loop4(const std::byte* base, size_t stride, size_t n, Test test);
  // The same with a cheap test that every match passes: only a run of four
  // in which some record passes it goes to the full test.
  template <bool kForward, typename Cheap, typename Test>
  static size_t Loop4(const std::byte* base, size_t stride, size_t n, Cheap cheap, Test test);

  bool TextMatches(const std::byte* field) const;
  bool GenericMatches(const std::byte* field) const;

  Kind kind_ = Kind::kConstant;
  int16_t type_;
  int16_t length_;
  Keyword keyword_;
  Variant item_;
  // Which three-way outcomes (less, equal, greater, no order) match.
  bool accept_[4] = {false, false, false, false};  // [3]: kNull
  bool constant_ = false;
  int64_t key_i_ = 0;
  double key_d_ = 0;
  float key_f_ = 0;
  size_t item_length_ = 0;  // kHead, kTail
  // kText, kHead, kTail: equality when the keyword asks only that, else the
  // whole order.
  std::optional<TextEquality> equality_;
  std::optional<TextComparer> order_;
  std::optional<Containment> contains_;  // kContains
  std::optional<Error> failure_;         // kFails
};

}  // namespace tessel::search
