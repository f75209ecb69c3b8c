// Code page 1252 against UTF-8 and UTF-16: exact or refused.
#include "base/codepage.hpp"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Each row is checked from UTF-8 and then from UTF-16, where the wide input is made from the
// expected bytes by AppendCp1252AsUtf16.
TEST(CodePageTest, TextsInsideTheCodePageConvertExactly) {
  struct Row { std::string_view utf8, cp1252; };
  // "\x80" and "5" are separate literals because a hex escape would take the 5 as another digit.
  // The row with a zero byte gives its length, or the view would end at the zero.
  const Row rows[] = {
      {"Paris", "Paris"},
      {"\u20AC5", "\x80" "5"},
      {"caf\u00E9", "caf\xE9"},
      {"\u0160\u0161\u017D\u0178", "\x8A\x9A\x8E\x9F"},
      {"\u2122\u2026", "\x99\x85"},
      {"\u0081\u009D", "\x81\x9D"},  // the undefined bytes' own controls
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Utf8ToCp1252Exact(r.utf8), std::string(r.cp1252)) << r.utf8;
    std::u16string wide;
    AppendCp1252AsUtf16(r.cp1252, wide);
    EXPECT_EQ(Utf16ToCp1252Exact(wide), std::string(r.cp1252)) << r.utf8;
  }
}

// Texts from languages whose letters the code page lacks, and malformed input:
// refused, naming the first character that cannot be held and where it is.
TEST(CodePageTest, TextsOutsideTheCodePageAreRefused) {
  struct Row { const char* what; std::string_view utf8; char32_t cp; size_t offset; };
  // Offsets count bytes: in the CJK row "ab" fills 0 and 1, so the refusal is at 2. Malformed rows
  // point at the lead byte, not at the byte that broke the sequence. ED A0 80 would decode to
  // 0xD800 and F4 90 80 80 to 0x110000, so both are well shaped but out of range.
  const Row rows[] = {
      {"Polish", "\u0141ukasz", 0x0141, 0},
      {"Turkish", "Y\u0131lmaz", 0x0131, 1},
      {"Turkish dotted capital", "\u0130stanbul", 0x0130, 0},
      {"Cyrillic", "\u041C\u043E\u0441\u043A\u0432\u0430", 0x041C, 0},
      {"CJK", "ab\u65E5\u672C", 0x65E5, 2},
      {"emoji", "ok \U0001F600", 0x1F600, 3},
      {"Greek", "\u03A9", 0x03A9, 0},
      {"truncated", "caf\xC3", kMalformedText, 3},
      {"bad continuation", "\xC3\x28", kMalformedText, 0},
      {"overlong", "\xC0\xAF", kMalformedText, 0},
      {"encoded surrogate", "x\xED\xA0\x80", kMalformedText, 1},
      {"stray byte", "\xFF", kMalformedText, 0},
      {"Latin-1 byte", "caf\xE9", kMalformedText, 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kMalformedText, 0},
  };
  for (const Row& r : rows) {
    // A new refusal for each row, so that a result left from the row before cannot satisfy the
    // checks.
    TextRefusal why;
    EXPECT_EQ(Utf8ToCp1252Exact(r.utf8, &why), std::nullopt) << r.what;
    EXPECT_EQ(why.codePoint, r.cp) << r.what;
    EXPECT_EQ(why.offset, r.offset) << r.what;
  }
}

TEST(CodePageTest, Utf16SurrogatesArePairsOrRefused) {
  struct Row { const char* what; std::u16string text; char32_t cp; size_t offset; };
  const Row rows[] = {
      {"pair", u"a\U0001F600", 0x1F600, 1},
      {"lone high", std::u16string{u'a', 0xD83D, u'b'}, kMalformedText, 1},
      {"lone high at end", std::u16string{u'a', 0xD83D}, kMalformedText, 1},
      {"lone low", std::u16string{0xDE00, u'a'}, kMalformedText, 0},
      {"Polish", u"\u0142", 0x0142, 0},
  };
  for (const Row& r : rows) {
    TextRefusal why;
    EXPECT_EQ(Utf16ToCp1252Exact(r.text, &why), std::nullopt) << r.what;
    EXPECT_EQ(why.codePoint, r.cp) << r.what;
    EXPECT_EQ(why.offset, r.offset) << r.what;
  }
}

TEST(CodePageTest, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // The counter is an int, since an unsigned char would wrap at 255 and never reach the limit.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252Exact(Cp1252ToUtf8(all)), all);
  std::u16string wide;
  AppendCp1252AsUtf16(all, wide);
  EXPECT_EQ(Utf16ToCp1252Exact(wide), all);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(Cp1252ByteOf(Cp1252ToCodePoint(static_cast<unsigned char>(b))), b);
  // Fixed expected text is needed besides the round trips, which would also pass if both
  // directions shared the same wrong table entry.
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\u20AC\u00E9");
}

// The locale's own names only: one "?" for each character or malformed
// sequence, the rest exact.
TEST(CodePageTest, TheLossyFormMarksWhatItCannotHold) {
  EXPECT_EQ(Utf8ToCp1252Lossy("pa\u017Adziernik"), "pa?dziernik");
  // The three bytes of U+65E5 make one "?". The C3 after them lacks its continuation and makes
  // another, while the "b" that follows is kept.
  EXPECT_EQ(Utf8ToCp1252Lossy("a\u65E5\xC3" "b\u20AC"), "a??b\x80");
}

TEST(CodePageTest, RefusalsDescribeThemselves) {
  EXPECT_EQ(DescribeRefusal({0x0141, 0}), "the character U+0141 at byte 0 has no code page 1252 form");
  // Four hex digits are a minimum width, so a code point above U+FFFF prints all five of its
  // digits.
  EXPECT_EQ(DescribeRefusal({0x1F600, 3}), "the character U+1F600 at byte 3 has no code page 1252 form");
  EXPECT_EQ(DescribeRefusal({kMalformedText, 2}), "malformed UTF-8 at byte 2");
  EXPECT_EQ(DescribeRefusal({kMalformedText, 2}, /*utf16=*/true), "a lone surrogate at code unit 2");
}

}  // namespace
}  // namespace tessel
