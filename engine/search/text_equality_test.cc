// The quick verdicts of the equality test must never contradict the
// collator, in locales with and without contractions and expansions.
#include "engine/search/text_equality.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"

namespace tessel::search {
namespace {

std::shared_ptr<const Locale> CollatingAs(const char* icu_locale) {
  auto locale = std::make_shared<Locale>();
  locale->collationLocale = icu_locale;
  return locale;
}

// Letters in both cases with and without accents, letters that expand (ß æ
// œ þ), Danish aa and Czech ch, ignorable bytes (a control, the soft hyphen),
// punctuation, digits and superscripts, and the space.
const std::string kAlphabet =
    "aAbcCdeEhHsStTz\xE9\xC9\xE8\xE5\xC5\xDF\xE6\xC6\x9C\x8C\xFE\xDE\xF6\xD6\xB2\x01\xAD\xA0 2-.'#_@";

std::string RandomText(std::mt19937& rng, int max_len) {
  std::string s;
  const int len = static_cast<int>(rng() % static_cast<unsigned>(max_len + 1));
  for (int i = 0; i < len; ++i) s += kAlphabet[rng() % kAlphabet.size()];
  return s;
}

// A text equal or nearly equal to the item: letter case flipped, a byte
// replaced or dropped, an ignorable byte put in, a letter written as two
// spelled out (or the reverse), filler around it.
std::string Variation(std::mt19937& rng, std::string s) {
  for (char& c : s) {
    if (rng() % 3 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  switch (rng() % 6) {
    case 0:
      if (!s.empty()) s[rng() % s.size()] = kAlphabet[rng() % kAlphabet.size()];
      break;
    case 1:
      if (!s.empty()) s.erase(rng() % s.size(), 1);
      break;
    case 2:
      s.insert(rng() % (s.size() + 1), 1, '\x01');
      break;
    case 3:
      // A letter written as two spelled out, or the two written as one.
      for (const auto& [one, two] : {std::pair{"\xDF", "ss"}, std::pair{"\xE6", "ae"},
                                     std::pair{"\xC6", "AE"}, std::pair{"\xFE", "th"}}) {
        if (size_t at = s.find(one); at != std::string::npos) {
          s.replace(at, 1, two);
        } else if (size_t at2 = s.find(two); at2 != std::string::npos) {
          s.replace(at2, 2, one);
        }
      }
      break;
    default:
      break;
  }
  return s;
}

class TextEqualityTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TextEqualityTest, AgreesWithTheCollator) {
  ScopedLocale in_force(CollatingAs(GetParam()));
  std::mt19937 rng(1220);
  for (int trial = 0; trial < 400; ++trial) {
    const std::string item = RandomText(rng, 5);
    const TextEquality equality(item);
    for (int r = 0; r < 10; ++r) {
      const std::string value = r % 2 == 0 ? Variation(rng, item) : RandomText(rng, 6);
      ASSERT_EQ(equality.Equal(value), CompareText(value, item) == 0)
          << GetParam() << ": [" << value << "] against [" << item << "]";
      // As stored: filler spaces on both sides, trimmed before comparing.
      std::string stored = (rng() % 2 ? "  " : "") + value;
      stored.resize(12, ' ');
      const std::string_view trimmed = std::string_view(stored).substr(
          stored.find_first_not_of(' ') == std::string::npos ? stored.size()
                                                             : stored.find_first_not_of(' '));
      const std::string_view core = trimmed.substr(0, trimmed.find_last_not_of(' ') + 1);
      const bool equal = CompareText(core, item) == 0;
      ASSERT_EQ(equality.EqualStored(stored.data(), stored.size()), equal)
          << GetParam() << ": stored [" << stored << "] against [" << item << "]";
      if (equal) {
        ASSERT_FALSE(equality.DiffersAtFirst(stored.data(), stored.size()))
            << GetParam() << ": stored [" << stored << "] against [" << item << "]";
        ASSERT_TRUE(equality.MayEqualByLeadingBytes(stored.data(), stored.size()))
            << GetParam() << ": stored [" << stored << "] against [" << item << "]";
        ASSERT_TRUE(equality.MayEqualByLeadingPair(stored.data()))
            << GetParam() << ": stored [" << stored << "] against [" << item << "]";
      }
    }
  }
}

// The table of leading pairs gives the byte rules' verdict for every pair
// of leading bytes, contractions included.
TEST_P(TextEqualityTest, LeadingPairsGiveTheLeadingBytesVerdict) {
  ScopedLocale in_force(CollatingAs(GetParam()));
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 12; ++trial) {
    const std::string item = trial == 0 ? "ch" : trial == 1 ? "aa" : RandomText(rng, 4);
    const TextEquality equality(item);
    for (int pair = 0; pair < 0x10000; ++pair) {
      const char stored[3] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF), ' '};
      ASSERT_EQ(equality.MayEqualByLeadingPair(stored), equality.MayEqualByLeadingBytes(stored, 3))
          << GetParam() << ": bytes " << (pair >> 8) << ", " << (pair & 0xFF) << " against [" << item << "]";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Collations, TextEqualityTest,
                         ::testing::Values("en_US", "de_DE", "da_DK", "cs_CZ", "sv_SE", "root"));

TEST(TextEquality, KnownCases) {
  ScopedLocale in_force(CollatingAs("en_US"));
  EXPECT_TRUE(TextEquality("Paris").Equal("PARIS"));
  EXPECT_FALSE(TextEquality("Paris").Equal("P\xE2ris")) << "accents decide";
  EXPECT_TRUE(TextEquality("\xC9lan").Equal("\xE9LAN")) << "accented capitals are letter case too";
  EXPECT_TRUE(TextEquality("ab").Equal("a\x01" "b")) << "ignorable bytes are left out";
  EXPECT_FALSE(TextEquality("Paris ").EqualStored("Paris     ", 10)) << "filler is not part of the value";
  EXPECT_TRUE(TextEquality("").EqualStored("          ", 10));
  EXPECT_TRUE(TextEquality("New York").EqualStored("  new york", 10));
  // Letters written as two equal the two, whichever side holds which.
  EXPECT_TRUE(TextEquality("Stra\xDF" "e").Equal("STRASSE"));
  EXPECT_TRUE(TextEquality("STRASSE").Equal("stra\xDF" "e"));
  EXPECT_TRUE(TextEquality("STRASSE").EqualStored("Stra\xDF" "e    ", 10));
  EXPECT_TRUE(TextEquality("aether").Equal("\xC6THER"));
  EXPECT_TRUE(TextEquality("\xFE" "orn").EqualStored("THORN     ", 10));
  EXPECT_TRUE(TextEquality("OEUVRE").Equal("\x9C" "uvre"));
  EXPECT_FALSE(TextEquality("STRASSE").Equal("Strase"));
  // Symbols are characters of their own weight; the hyphen nearly ignored.
  EXPECT_FALSE(TextEquality("a#b").Equal("a.b"));
  EXPECT_FALSE(TextEquality("coop").Equal("co-op"));
}

}  // namespace
}  // namespace tessel::search
