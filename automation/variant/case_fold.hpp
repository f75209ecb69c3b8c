// Letter case folding for code page 1252 text, and the case-insensitive
// containment test built on it.
//
// A byte folds to the code page 1252 byte of the Unicode simple case folding
// of its character, when that character is in the code page: A-Z to a-z,
// the accented capitals 0xC0-0xDE (not 0xD7) to 0xE0-0xFE, and Š Œ Ž Ÿ to
// š œ ž ÿ. Bytes whose folding leaves the code page (µ) and those without a
// case (ß, digits, punctuation) fold to themselves. Accents are kept:
// "É" matches "é" but not "e".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tessel {

// The folding of every byte.
const std::array<unsigned char, 256>& CaseFoldTable();

inline unsigned char FoldCase(unsigned char c) { return CaseFoldTable()[c]; }

std::string FoldCase(std::string_view text);

// Whether item occurs in text at one of text's character positions, letter
// case ignored. An empty text contains nothing, not even the empty item; the
// empty item occurs in every other text.
bool ContainsIgnoringCase(std::string_view text, std::string_view item);

// The same test for one item against many texts.
class CaseInsensitiveFinder {
 public:
  explicit CaseInsensitiveFinder(std::string_view item);
  bool FoundIn(std::string_view text) const;

 private:
  std::string folded_;
};

}  // namespace tessel
