// "HASLIKE" over stored texts: whether one fixed item occurs in a field's
// text, letter case ignored, without trimming the field first.
//
// An occurrence of an item that neither begins nor ends with a space lies
// between the first and the last character of the field that is not a
// space, so searching the stored bytes, filler included, finds exactly the
// occurrences in the trimmed text. Items with spaces at an end are searched
// in the trimmed text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "automation/variant/case_fold.hpp"

namespace tessel::search {

class Containment {
 public:
  explicit Containment(std::string_view item);

  // ContainsIgnoringCase(TrimSpaces(field), item), for a stored text of
  // `length` bytes.
  bool FoundInStored(const char* field, size_t length) const;

  // Over n stored texts of `length` bytes, the i-th at base + i * stride:
  // the index of the first (FirstIn) or last (LastIn) that holds the item,
  // or n when none does.
  size_t FirstIn(const char* base, size_t stride, size_t n, size_t length) const;
  size_t LastIn(const char* base, size_t stride, size_t n, size_t length) const;

  // Whether scans may take 32 bytes a step where the processor can (they
  // then give the same answers sooner); tests turn it off to check the
  // steps every processor takes. On by default.
  static void AllowWideSteps(bool allow) noexcept;

 private:
  struct Vectors;
  template <bool kForward>
  size_t Scan(const char* base, size_t stride, size_t n, size_t length) const;
  template <bool kForward>
  size_t ScanNarrow(const char* base, size_t stride, size_t n, size_t length) const;
  bool FoundFrom(const char* text, size_t length, const Vectors* v) const;
  bool MatchesAt(const char* at) const;

  const std::array<unsigned char, 256>& fold_;
  std::string folded_;    // the item, case folded
  bool searches_stored_;  // the item is not empty and has no space at an end
  // The bytes that fold to the item's first and second bytes, when there
  // are at most two of each (a letter's two cases); else vectors_ is false.
  bool vectors_ = false;
  unsigned char first_[2] = {0, 0};
  unsigned char second_[2] = {0, 0};
  CaseInsensitiveFinder trimmed_;
};

}  // namespace tessel::search
