// Whether texts equal one fixed item in the text order, fast.
//
// The text order (letter case ignored, accents deciding) is the locale's
// collation, and asking the collator for every record of a scan costs far
// more than reading the record. But equal texts have equal sequences of
// primary weights, and most code page 1252 characters carry exactly one
// primary weight whatever surrounds them (accents add only secondary
// weights). So a text whose leading such characters differ in primary weight
// from the item's is unequal without asking; the collator decides the rest.
// Characters with several primary weights, and those that a contraction
// joins to the character before them, end the quick comparison, as does a
// character that starts a contraction when the next one continues it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant/collation.hpp"
#include "automation/variant/primary_classes.hpp"

namespace tessel::search {

class TextEquality {
 public:
  // Uses the locale in force, which must outlive the object.
  explicit TextEquality(std::string item);

  // CompareText(value, item) == 0.
  bool Equal(std::string_view value) const;
  // Equal(TrimSpaces(field)), for a stored text of `length` bytes.
  bool EqualStored(const char* field, size_t length) const;
  // True when the stored text's first character already differs from the
  // item's, so that it is not equal. Most texts of a scan are decided so,
  // inline; false leaves the verdict to EqualStored.
  // False when the first two bytes of a stored text (not begun by filler)
  // already make it unequal to the item; branch-free enough to run on
  // several records at once.
  bool MayEqualByLeadingBytes(const char* field, size_t length) const {
    const auto b0 = static_cast<unsigned char>(field[0]);
    if (differs_first_[b0]) return false;
    if (length < 2) return true;
    const auto b1 = static_cast<unsigned char>(field[1]);
    if (differs_alone_[b0]) return classes_->continued_by[b0].test(b1);
    return !(plain_first_[b0] && differs_second_[b1]);
  }
  // MayEqualByLeadingBytes for a stored text of two bytes or more, read
  // from a table of every pair of leading bytes: one load and no branch.
  bool MayEqualByLeadingPair(const char* field) const {
    const unsigned pair = static_cast<unsigned>(static_cast<unsigned char>(field[0])) << 8 |
                          static_cast<unsigned char>(field[1]);
    return (leading_pairs_[pair >> 6] >> (pair & 63)) & 1;
  }
  bool DiffersAtFirst(const char* field, size_t length) const {
    size_t lead = 0;
    while (lead < length && field[lead] == ' ') ++lead;
    if (lead == length) return false;
    const auto byte = static_cast<unsigned char>(field[lead]);
    if (differs_first_[byte]) return true;
    // A byte that starts a contraction stands alone unless the next one
    // continues it.
    return differs_alone_[byte] &&
           (lead + 1 == length ||
            !classes_->continued_by[byte].test(static_cast<unsigned char>(field[lead + 1])));
  }

  // The primary class of each byte under the text order, read by the
  // collation beside it (automation/variant/primary_classes.hpp).
  using ByteClasses = PrimaryClasses;
  static constexpr uint16_t kNoPrimary = PrimaryClasses::kNoPrimary;
  static constexpr uint16_t kUnsafe = PrimaryClasses::kUnsafe;

 private:
  // False when the leading characters of text already differ from the
  // item's; true when they leave the verdict to the collator. Stops at the
  // first space when stops_at_space (it may be filler).
  bool MayEqual(const char* text, size_t length, bool stops_at_space) const;
  // The tables of the quick verdict, from the item's classes.
  void BuildLeadingBytes();
  void BuildLeadingPairs();
  // The class of text[i] in its place: kUnsafe when a contraction takes it.
  uint16_t ClassAt(const char* text, size_t length, size_t i) const;

  const ByteClasses* classes_;
  TextComparer order_;
  bool quick_ = false;              // every item character has a class
  std::vector<uint16_t> item_classes_;  // bytes without a primary left out
  // The first bytes that make a text unequal to the item on their own, and
  // those that do so unless a contraction takes them with the next byte.
  std::array<bool, 256> differs_first_{};
  std::array<bool, 256> differs_alone_{};
  // First bytes of the item's first class that stand alone, and the second
  // bytes that, after one of them, make a text unequal.
  std::array<bool, 256> plain_first_{};
  std::array<bool, 256> differs_second_{};
  // Bit (first << 8 | second): MayEqualByLeadingBytes of a text that starts
  // with those two bytes.
  std::vector<uint64_t> leading_pairs_;
};

}  // namespace tessel::search
