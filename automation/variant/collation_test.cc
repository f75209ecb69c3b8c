// Text order: the fast path against plain ICU, and the comparer for one item.
#include "automation/variant/collation.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>

#include <optional>
#include <random>
#include <string>

#include "automation/variant/case_fold.hpp"
#include "base/codepage.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/word_sort_rules.hpp"

namespace tessel {
namespace {

// Texts over an alphabet that mixes letters of both cases, digits,
// punctuation, controls and accented letters, so that every class of ASCII
// character and the switch to ICU both occur.
std::string RandomText(std::mt19937& rng, bool asciiOnly) {
  static const std::string kAscii = [] {
    std::string s;
    for (int c = 0; c < 128; ++c) s.push_back(static_cast<char>(c));
    return s + "aAbBeEzZ09 -'.";  // weight the common ones
  }();
  static const std::string kHigh = "\xFE\xDE\xA7\xB1\x85\xE9\xC9\xE8\xE0\xC4\xE4\xF6\xD6\xFC\xDC\xDF\xE6\xC6\xF8\xD8\xE5\xC5\x9C\x8C\x9A\x8A\x80\xA0\xAD";
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<size_t> ascii(0, kAscii.size() - 1);
  std::uniform_int_distribution<size_t> high(0, kHigh.size() - 1);
  std::uniform_int_distribution<int> coin(0, 9);
  std::string s;
  for (int i = length(rng); i > 0; --i) {
    s.push_back(!asciiOnly && coin(rng) == 0 ? kHigh[high(rng)] : kAscii[ascii(rng)]);
  }
  return s;
}

class CollationTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CollationTest, FastPathAgreesWithIcu) {
  const Collation collation(GetParam());
  ASSERT_TRUE(collation.hasAsciiFastPath()) << "the fast path would go untested";
  std::mt19937 rng(20261220);
  for (int i = 0; i < 40000; ++i) {
    std::string a = RandomText(rng, i % 2 == 0);
    // Often a near neighbour of a, where orders are decided late.
    std::string b = i % 3 == 0 ? a : RandomText(rng, i % 2 == 0);
    if (i % 3 == 0 && !b.empty()) b[rng() % b.size()] ^= 0x20;
    ASSERT_EQ(collation.Compare(a, b), collation.CompareWithoutFastPath(a, b))
        << "\"" << a << "\" vs \"" << b << "\"";
  }
}

TEST_P(CollationTest, ComparerForOneItemAgreesWithCompareText) {
  ScopedLocale locale(GetParam());
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    const TextComparer comparer(RandomText(rng, i % 2 == 0));
    for (int j = 0; j < 50; ++j) {
      const std::string value = RandomText(rng, j % 2 == 0);
      ASSERT_EQ(comparer.Compare(value), CompareText(value, comparer.item()))
          << "\"" << value << "\" vs \"" << comparer.item() << "\"";
    }
  }
}

// The order and the containment test agree on what letter case is: a letter
// and its folding are equal in the order, alone and inside a word.
TEST_P(CollationTest, CaseFoldedLettersAreEqual) {
  const Collation collation(GetParam());
  for (int b = 1; b < 256; ++b) {
    const std::string letter(1, static_cast<char>(b));
    const std::string folded(1, static_cast<char>(FoldCase(static_cast<unsigned char>(b))));
    EXPECT_EQ(collation.Compare(letter, folded), 0) << b;
    EXPECT_EQ(collation.Compare("x" + letter + "y", "X" + folded + "Y"), 0) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationTest, ::testing::Values("en_US", "de_DE"));

// A collator where ASCII letters combine ("ch" is one letter) must not use the
// rank table, and still orders by ICU.
TEST(CollationFallbackTest, AsciiContractionsDisableTheFastPath) {
  const Collation czech("cs");
  EXPECT_FALSE(czech.hasAsciiFastPath());
  // "ch" sorts after "h" in Czech.
  EXPECT_EQ(czech.Compare("chata", "hrad"), 1);
  EXPECT_EQ(Collation("en").Compare("chata", "hrad"), -1);
}

TEST(CollationRulesTest, CaseNeverDecidesAccentsDo) {
  const Collation c("en_US");
  EXPECT_EQ(c.Compare("Smith", "SMITH"), 0);
  EXPECT_EQ(c.Compare("", ""), 0);
  EXPECT_EQ(c.Compare("", "a"), -1);
  EXPECT_EQ(c.Compare("Smith", "Smithers"), -1);
  EXPECT_EQ(c.Compare("e", "\xE9"), -1);
  EXPECT_EQ(c.Compare("\xE9", "f"), -1);
  EXPECT_EQ(c.Compare("\xC9", "\xE9"), 0);
  EXPECT_EQ(c.Compare("\x8A", "\x9A"), 0);  // Š and š
}

struct OrderRow {
  const char* a;
  const char* b;
  int expected;
};

void ExpectOrder(const Collation& c, std::initializer_list<OrderRow> rows) {
  for (const OrderRow& r : rows) {
    EXPECT_EQ(c.Compare(r.a, r.b), r.expected) << "\"" << r.a << "\" vs \"" << r.b << "\"";
    EXPECT_EQ(c.Compare(r.b, r.a), -r.expected) << "\"" << r.b << "\" vs \"" << r.a << "\"";
    EXPECT_EQ(c.CompareWithoutFastPath(r.a, r.b), r.expected) << "\"" << r.a << "\" vs \"" << r.b << "\"";
  }
}

class WordSortTest : public ::testing::TestWithParam<const char*> {};

// ß, æ, œ and þ are the letters they are written for, in either case, alone
// and inside words, and order as those letters do.
TEST_P(WordSortTest, LettersWrittenAsTwoAreTheTwo) {
  const Collation c(GetParam());
  ExpectOrder(c, {
      {"\xDF", "ss", 0}, {"Stra\xDF" "e", "STRASSE", 0}, {"stra\xDF" "e", "Strasse", 0},
      {"\xE6", "ae", 0}, {"\xC6", "AE", 0}, {"\xC6gis", "aegis", 0}, {"\xE6ther", "AETHER", 0},
      {"\x9C", "oe", 0}, {"\x8C" "uvre", "oeuvre", 0}, {"man\x9C" "uvre", "MANOEUVRE", 0},
      {"\xFE", "th", 0}, {"\xDE" "orn", "thorn", 0}, {"\xFE" "ORN", "THORN", 0},
      // Ordered as the spelled-out letters.
      {"Stra\xDF" "e", "Strasse1", -1}, {"Stra\xDF" "e", "Strast", -1}, {"Stra\xDF" "e", "Strasb", 1},
      {"\xE6" "b", "aeb", 0}, {"\xE6" "b", "af", -1}, {"\xE6" "b", "ad", 1},
      {"\xFE" "orn", "tho", 1}, {"\xFE" "orn", "tia", -1},
      // Accents still decide.
      {"\xDF", "s\xDF", -1}, {"\xE6", "\xE1" "e", -1},
  });
}

// The printable symbols in one order: each entry of the table before the
// next, all before the digits, the digits before the letters.
TEST_P(WordSortTest, SymbolsInTheirOwnOrder) {
  const Collation c(GetParam());
  auto cp1252 = [](char16_t u) {
    const std::optional<unsigned char> byte = Cp1252ByteOf(u);
    EXPECT_TRUE(byte.has_value()) << "U+" << std::hex << static_cast<int>(u) << " is not in the code page";
    return std::string(1, static_cast<char>(byte.value_or('?')));
  };
  const auto order = SymbolOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t k = 1; k < order[i].size(); ++k) {
      EXPECT_EQ(c.Compare(cp1252(order[i][0]), cp1252(order[i][k])), 0) << i;
    }
    if (i + 1 < order.size()) {
      EXPECT_EQ(c.Compare(cp1252(order[i][0]), cp1252(order[i + 1][0])), -1)
          << cp1252(order[i][0]) << " before " << cp1252(order[i + 1][0]);
    }
    EXPECT_EQ(c.Compare(cp1252(order[i][0]), "0"), -1) << cp1252(order[i][0]);
  }
  ExpectOrder(c, {
      // As recorded.
      {"#", ".", -1}, {"_", ".", 1}, {"@", "#", 1}, {":", ";", -1}, {"%", "&", -1}, {"^", "_", -1},
      {"a", "{", 1}, {"A", "{", 1}, {"r", "\\", 1}, {"EndDialog", "_Property", 1},
      {"`o", "/m", 1}, {"9", "a", -1},
      // The hyphen and the apostrophe weigh only when the rest is equal.
      {"-o", "/m", 1}, {"'o", "/m", 1}, {"`o", "-m", -1}, {"co-op", "coop", 1}, {"co-op", "cop", -1},
      {"O'Brien", "OBrien", 1}, {"O'Brien", "Obrian", 1},
      // Inside words the symbols order the same way.
      {"a#b", "a.b", -1}, {"a_b", "a.b", 1}, {"x%", "x&", -1}, {"x:1", "x;0", -1},
      {"a b", "ab", -1}, {"a\xA0" "b", "a b", 0},
  });
}

// Every printable symbol of the code page (punctuation, symbols, spaces by
// their Unicode category) has its place, but the two that word sorting
// nearly ignores; each has one place.
TEST(WordSortTableTest, HoldsEveryPrintableSymbolOnce) {
  std::u16string all;
  for (std::u16string_view entry : SymbolOrder()) all += entry;
  for (int b = 0x20; b < 0x100; ++b) {
    const char32_t u = Cp1252ToCodePoint(static_cast<unsigned char>(b));
    const int8_t type = u_charType(static_cast<UChar32>(u));
    const bool symbol = (U_GC_P_MASK | U_GC_S_MASK | U_GC_ZS_MASK) & U_MASK(type);
    const size_t places = static_cast<size_t>(std::count(all.begin(), all.end(), static_cast<char16_t>(u)));
    if (b == '-' || b == '\'') {
      EXPECT_EQ(places, 0u) << b;
    } else if (symbol) {
      EXPECT_EQ(places, 1u) << "byte " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, WordSortTest, ::testing::Values("en_US", "de_DE"));

// A locale that places one of those letters itself keeps its place for it:
// Danish sorts æ after z.
TEST(WordSortLocaleTest, ALocaleThatPlacesTheLetterKeepsIt) {
  const Collation danish("da_DK");
  EXPECT_EQ(danish.Compare("\xE6" "ble", "zebra"), 1);
  EXPECT_NE(danish.Compare("\xE6", "ae"), 0);
  EXPECT_EQ(danish.Compare("Stra\xDF" "e", "STRASSE"), 0) << "the letters Danish does not place expand";
  EXPECT_EQ(danish.Compare("#", "."), -1);
}

}  // namespace
}  // namespace tessel
