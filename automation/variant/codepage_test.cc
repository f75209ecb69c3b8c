// Code page 1252 against UTF-8.
#include "automation/variant/codepage.hpp"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(CodePageTest, Utf8ToCp1252) {
  struct Row { const char* utf8; const char* cp1252; };
  // The \x80 literal is split because the hex escape would otherwise take in the 5. Overlong,
  // surrogate and out-of-range sequences each give a single "?", while \xC3\x28 keeps its second
  // byte, which is a valid character by itself.
  const Row rows[] = {
      {"Paris", "Paris"}, {"\u20AC5", "\x80" "5"}, {"caf\u00E9", "caf\xE9"}, {"\u0160\u0161", "\x8A\x9A"},
      {"\u2122", "\x99"}, {"\u03A9", "?"}, {"\U0001F600x", "?x"}, {"\xC3", "?"}, {"\xC3\x28", "?("},
      {"\xC0\xAF", "?"}, {"\xED\xA0\x80", "?"}, {"\xFF", "?"}, {"\xF4\x90\x80\x80", "?"}, {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Utf8ToCp1252(r.utf8), r.cp1252) << r.utf8;
}

TEST(CodePageTest, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // Starts at 0, so the text holds a zero byte and has to be handled by length.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\u20AC\u00E9");
}

}  // namespace
}  // namespace tessel
