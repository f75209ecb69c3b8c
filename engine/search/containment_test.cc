// HASLIKE on stored bytes must answer as the containment test on the
// trimmed text does.
#include "engine/search/containment.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "automation/variant/case_fold.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::search {
namespace {

const std::string kAlphabet = "aAtTlLnN\xE9\xC9\xFF\x9F\xDF\xFE\xDE\xE6\xC6\x9C\x8C  -#_";

TEST(Containment, AgreesWithContainmentInTheTrimmedText) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string item;
    for (unsigned i = rng() % 4; i > 0; --i) item += kAlphabet[rng() % kAlphabet.size()];
    const Containment contains(item);
    for (size_t width : {size_t{3}, size_t{15}, size_t{16}, size_t{17}, size_t{30}, size_t{32}, size_t{33}, size_t{40}}) {
      std::string stored;
      for (size_t i = rng() % (width + 1); i > 0; --i) stored += kAlphabet[rng() % kAlphabet.size()];
      if (rng() % 3 == 0) stored.insert(rng() % (stored.size() + 1), item);  // plant the item
      if (stored.size() > width) stored.resize(width);
      stored.resize(width, ' ');
      const bool want = ContainsIgnoringCase(TrimSpaces(stored), item);
      ASSERT_EQ(contains.FoundInStored(stored.data(), stored.size()), want)
          << "[" << item << "] in [" << stored << "]";
    }
  }
}

TEST(Containment, KnownCases) {
  std::string stored = "  Cr\xE8me Br\xFBl\xE9" "e";
  stored.resize(30, ' ');
  EXPECT_TRUE(Containment("BR\xDBL").FoundInStored(stored.data(), stored.size()));
  EXPECT_FALSE(Containment("brul").FoundInStored(stored.data(), stored.size()));
  EXPECT_FALSE(Containment("l\xE9" "e ").FoundInStored(stored.data(), stored.size())) << "filler is not text";
  EXPECT_TRUE(Containment("").FoundInStored(stored.data(), stored.size()));
  // Containment goes letter by letter, case ignored: a letter written as
  // two is found as itself, in either case, not as the two.
  std::string street = "Stra\xDF" "e \xC6sir \xDEing";
  street.resize(30, ' ');
  for (const char* found : {"\xDF", "\xE6sir", "\xFEing", "STRA\xDF"}) {
    EXPECT_TRUE(Containment(found).FoundInStored(street.data(), street.size())) << found;
  }
  for (const char* absent : {"strasse", "aesir", "thing"}) {
    EXPECT_FALSE(Containment(absent).FoundInStored(street.data(), street.size())) << absent;
  }
  const std::string blank(30, ' ');
  EXPECT_FALSE(Containment("").FoundInStored(blank.data(), blank.size())) << "empty text holds nothing";
}

}  // namespace
}  // namespace tessel::search
