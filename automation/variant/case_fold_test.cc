// Case folding of code page 1252 and the containment test.
#include "automation/variant/case_fold.hpp"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(CaseFoldTest, Letters) {
  struct Row { unsigned char in; unsigned char out; };
  // '@' and '[' sit just outside A-Z and catch a range that is one too wide; 0xD7 lies among the
  // accented capitals yet has no case. 0x9F goes to 0xFF, so the distance between the cases is not
  // constant.
  const Row rows[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'1', '1'}, {'@', '@'}, {'[', '['},
      {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDE, 0xFE}, {0xD7, 0xD7}, {0xDF, 0xDF}, {0xFF, 0xFF},
      {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}, {0xB5, 0xB5}, {0x80, 0x80},
  };
  // The cast prints the byte as a number, not as a character.
  for (const Row& r : rows) EXPECT_EQ(FoldCase(r.in), r.out) << static_cast<int>(r.in);
  // Folding is idempotent and lands on a byte that folds to itself.
  for (int b = 0; b < 256; ++b) {
    const unsigned char f = FoldCase(static_cast<unsigned char>(b));
    EXPECT_EQ(FoldCase(f), f) << b;
  }
}

TEST(ContainsIgnoringCaseTest, Table) {
  struct Row { const char* text; const char* item; bool found; };
  // "aaab" with "aab" fails at position 0 on the third byte and must restart at position 1, not
  // after the part already matched. "tj" matches only its first byte, at the last possible start.
  const Row rows[] = {
      {"Smith", "MIT", true}, {"Smith", "smith", true}, {"Smith", "th", true}, {"Smith", "S", true},
      {"Smith", "", true}, {"", "", false}, {"", "a", false}, {"Smith", "Smithers", false},
      {"Smith", "tj", false}, {"ab12c", "12", true}, {"CAF\xC9", "\xE9", true}, {"CAFE", "\xE9", false},
      {"\x8Ckonomie", "\x9C", true}, {"aaab", "aab", true}, {"abab", "bab", true}, {"ab", "ba", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ContainsIgnoringCase(r.text, r.item), r.found) << r.text << " / " << r.item;
    EXPECT_EQ(CaseInsensitiveFinder(r.item).FoundIn(r.text), r.found) << r.text << " / " << r.item;
  }
}

}  // namespace
}  // namespace tessel
