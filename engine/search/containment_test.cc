// HASLIKE on stored bytes must answer as the containment test on the
// trimmed text does.
#include "engine/search/containment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

// A scan of many records, with the steps the processor offers and with the
// steps every processor takes: the first and the last record that holds the
// item, whatever the width, the gap between records and where the block
// ends (the block is exactly as long as its records' bytes).
TEST(Containment, ScansFindTheFirstAndLastRecordThatHoldsTheItem) {
  std::mt19937 rng(1221);
  for (const bool wide : {true, false}) {
    Containment::AllowWideSteps(wide);
    for (int trial = 0; trial < 1500; ++trial) {
      std::string item;
      for (unsigned i = 1 + rng() % 4; i > 0; --i) item += kAlphabet[rng() % kAlphabet.size()];
      const Containment contains(item);
      const size_t widths[] = {2, 3, 16, 17, 20, 30, 31, 32, 33, 40};
      const size_t width = widths[rng() % std::size(widths)];
      const size_t stride = width + rng() % 3 * (1 + rng() % 40);
      const size_t n = rng() % 10;
      std::vector<char> block(n == 0 ? 0 : (n - 1) * stride + width);
      for (char& c : block) c = kAlphabet[rng() % kAlphabet.size()];
      size_t first = n, last = n;
      for (size_t i = 0; i < n; ++i) {
        char* field = block.data() + i * stride;
        if (rng() % 4 == 0 && item.size() <= width) {
          std::copy(item.begin(), item.end(), field + rng() % (width - item.size() + 1));
        }
        if (ContainsIgnoringCase(TrimSpaces(std::string_view(field, width)), item)) {
          if (first == n) first = i;
          last = i;
        }
      }
      ASSERT_EQ(contains.FirstIn(block.data(), stride, n, width), first)
          << "[" << item << "] width " << width << " stride " << stride << " wide " << wide;
      ASSERT_EQ(contains.LastIn(block.data(), stride, n, width), last)
          << "[" << item << "] width " << width << " stride " << stride << " wide " << wide;
    }
  }
  Containment::AllowWideSteps(true);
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
