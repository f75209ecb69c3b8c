// The value comparison rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "automation/variant/test_support.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

using CompareTest = testing::EnUsTest;
using R = CompareResult;

// Equal and Null come back unchanged, since swapping the operands cannot alter either. A row that
// expects kNull therefore still demands kNull the other way round.
CompareResult Reversed(CompareResult r) {
  switch (r) {
    case R::kLess: return R::kGreater;
    case R::kGreater: return R::kLess;
    default: return r;
  }
}

// The expected result is for Compare(a, b) in the order written. The opposite direction is never
// listed, because ExpectRows derives it with Reversed.
struct Row {
  Variant a;
  Variant b;
  CompareResult expected;
};

// Each row is checked both ways round.
void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    EXPECT_EQ(Compare(r.a, r.b), r.expected) << r.a.ToText() << " vs " << r.b.ToText();
    // A row that expects kLess demands kGreater here, so listing the swapped pair as a row of its
    // own would add nothing.
    EXPECT_EQ(Compare(r.b, r.a), Reversed(r.expected)) << r.b.ToText() << " vs " << r.a.ToText();
  }
}

constexpr float kR4Max = std::numeric_limits<float>::max();
constexpr double kR8Max = std::numeric_limits<double>::max();

// Every subtype against every subtype, each holding "one" (True is -1, the
// text is "1"): '<' '=' '>' for the order, 'N' for no truth value.
TEST_F(CompareTest, SubtypeBySubtypeMatrix) {
  // The position in this array is both the row and the column of the table below, so a new subtype
  // needs a value here, a new string, one more character in every string, and a larger loop bound.
  // Currency is held in ten-thousandths, which makes Currency(10000) the value one. The last
  // column reads '>' for nearly all rows because True is -1, below the zero that Empty stands for.
  const Variant values[] = {Variant(),          Variant::Null(),          Variant(int16_t{1}),
                            Variant(int32_t{1}), Variant(1.0f),           Variant(1.0),
                            Variant::Currency(10000), Variant::Date(1.0), Variant("1"),
                            Variant(true)};
  //                          E  N  I2 I4 R4 R8 Cy Dt Tx Bo
  const char* const rows[] = {"=N<<<<<<<>",   // empty
                              "NNNNNNNNNN",   // null
                              ">N======<>",   // 16-bit integer
                              ">N======<>",   // 32-bit integer
                              ">N======<>",   // single
                              ">N======<>",   // double
                              ">N======<>",   // currency
                              ">N======<>",   // date
                              ">N>>>>>>=>",   // text
                              "<N<<<<<<<="};  // truth value
  auto symbol = [](CompareResult r) {
    switch (r) {
      case R::kLess: return '<';
      case R::kEqual: return '=';
      case R::kGreater: return '>';
      case R::kNull: return 'N';
    }
    // No expected row contains '?', so a result outside the four cases shows up as a failed row.
    return '?';
  };
  for (int i = 0; i < 10; ++i) {
    std::string got;
    // The whole row is gathered before it is checked, so a failure prints all ten symbols side by
    // side and shows which columns moved.
    for (int j = 0; j < 10; ++j) got.push_back(symbol(Compare(values[i], values[j])));
    EXPECT_EQ(got, rows[i]) << "row " << i;
  }
}

TEST_F(CompareTest, NullHasNoTruthValue) {
  // Null itself is in the list: two Nulls give kNull, not kEqual. Empty and "" are there because
  // Compare must test for Null before the branches that treat those two specially.
  for (const Variant& other : {Variant(int16_t{2}), Variant("0"), Variant::Date(25570), Variant(),
                               Variant::Null(), Variant(""), Variant(true)}) {
    EXPECT_EQ(Compare(Variant::Null(), other), R::kNull);
    EXPECT_EQ(Compare(other, Variant::Null()), R::kNull);
  }
}

TEST_F(CompareTest, EmptyIsZeroOrEmptyText) {
  // Empty takes its meaning from the other side: against text it is "", against anything else it
  // is a 16-bit zero. So it is above -0.5 and above Currency(-1), which is -0.0001, but below "a".
  ExpectRows({{Variant(), Variant(), R::kEqual}, {Variant(), Variant(int16_t{0}), R::kEqual},
              {Variant(int16_t{2}), Variant(), R::kGreater}, {Variant(), Variant(""), R::kEqual},
              {Variant::Date(25570), Variant(), R::kGreater}, {Variant(), Variant::Date(0), R::kEqual},
              {Variant(), Variant(-0.5), R::kGreater}, {Variant(), Variant("a"), R::kLess},
              {Variant(), Variant(false), R::kEqual}, {Variant(), Variant::Currency(-1), R::kGreater}});
}

TEST_F(CompareTest, NumbersByValue) {
  // True counts as -1, which puts it below False and makes it equal to the integer -1. Against
  // currency an integer is scaled by 10,000 in 64 bits: 2147483647 becomes 21474836470000, still
  // below the largest currency value. Currency(15000) is 1.5 and so is above 1.
  ExpectRows({
      {Variant(int16_t{2}), Variant(int16_t{2}), R::kEqual},
      {Variant(int16_t{1}), Variant(int16_t{2}), R::kLess},
      {Variant(int32_t{4711}), Variant(int16_t{4711}), R::kEqual},
      {Variant(int32_t{4711}), Variant(int16_t{-4711}), R::kGreater},
      {Variant(true), Variant(int16_t{-1}), R::kEqual},
      {Variant(true), Variant(int16_t{1}), R::kLess},
      {Variant(false), Variant(0.0), R::kEqual},
      {Variant(true), Variant(false), R::kLess},
      {Variant(1.5), Variant(int32_t{2}), R::kLess},
      {Variant(2.0f), Variant(int32_t{2}), R::kEqual},
      {Variant::Currency(15000), Variant(int16_t{1}), R::kGreater},
      {Variant::Currency(10000), Variant(true), R::kGreater},
      {Variant::Currency(std::numeric_limits<int64_t>::max()), Variant(int32_t{2147483647}), R::kGreater},
  });
}

// A single against a double: the double at single precision.
TEST_F(CompareTest, SingleAgainstDoubleAtSinglePrecision) {
  // Widening the single instead would break the first row, because 0.1f as a double is slightly
  // more than 0.1. Singles just above 1 are about 1.19e-7 apart, so 1.00000005 narrows to exactly
  // 1 and ties, while 1.000001 is several steps away and stays greater.
  ExpectRows({
      {Variant(0.1f), Variant(0.1), R::kEqual},
      {Variant(static_cast<float>(1e-6)), Variant(0.001 * 0.001), R::kEqual},
      {Variant(kR8Max), Variant(kR4Max), R::kGreater},
      {Variant(static_cast<double>(kR4Max) * 1.1), Variant(kR4Max), R::kGreater},
      {Variant(1.0f), Variant(1.00000005), R::kEqual},
      {Variant(1.0f), Variant(1.000001), R::kLess},
  });
  // Two doubles compare exactly.
  EXPECT_EQ(Compare(Variant(1.0), Variant(1.00000005)), R::kLess);
}

// Currency against a real: the real as currency first.
TEST_F(CompareTest, CurrencyAgainstRealAtCurrencyPrecision) {
  // 1.00004 scales to 10000.4 and rounds to 10000, an equal value; 1.00006 scales to 10000.6 and
  // rounds to 10001, so the currency is less. A real with no currency value is placed by its sign:
  // 1e300 is above even the largest currency, and -922337203685477.6 is below even the smallest. A
  // date takes the same path as any other real.
  ExpectRows({
      {Variant::Currency(10000), Variant(1.00004), R::kEqual},
      {Variant::Currency(10000), Variant(1.00006), R::kLess},
      {Variant::Currency(10000), Variant(1.00004f), R::kEqual},
      // The double nearest 0.00005 lies above the half; 0.03125 is a tie.
      {Variant::Currency(1), Variant(0.00005), R::kEqual},
      {Variant::Currency(0), Variant(0.00005), R::kLess},
      {Variant::Currency(312), Variant(0.03125), R::kEqual},
      {Variant::Currency(3), Variant(0.00035), R::kEqual},
      {Variant::Currency(9223372036854760000), Variant(922337203685476.0), R::kEqual},
      {Variant::Currency(std::numeric_limits<int64_t>::min()), Variant(-922337203685477.6), R::kGreater},
      {Variant::Currency(std::numeric_limits<int64_t>::max()), Variant(1e300), R::kLess},
      {Variant::Currency(std::numeric_limits<int64_t>::min()), Variant(-1e300), R::kGreater},
      {Variant::Currency(10000), Variant::Date(1.00004), R::kEqual},
  });
}

TEST_F(CompareTest, DatesBySerial) {
  // Dates compare as plain doubles with no tolerance, so a difference of 1e-15 of a day still
  // counts. Neither Date() nor Compare checks the range: 2958466 is ordered normally here,
  // although ToDate reports overflow for that number.
  ExpectRows({
      {Variant::Date(2958465), Variant::Date(2958466), R::kLess},
      {Variant::Date(1), Variant::Date(1 + 1e-15), R::kLess},
      {Variant::Date(std::numeric_limits<double>::min()), Variant(std::numeric_limits<double>::min()), R::kEqual},
      {Variant::Date(25570), Variant(int32_t{25570}), R::kEqual},
      {Variant::Date(-4.0), Variant::Date(-4.25), R::kGreater},  // the raw serial, not the moment
      {Variant::Date(0.5), Variant(true), R::kGreater},
  });
}

// Every number and every date is less than every text, whatever it holds.
TEST_F(CompareTest, NumbersAndDatesAreLessThanText) {
  const Variant numbers[] = {Variant(int16_t{0}), Variant(int32_t{2147483647}), Variant(kR4Max),
                             Variant(kR8Max), Variant::Currency(std::numeric_limits<int64_t>::max()),
                             Variant(true), Variant::Date(25570), Variant::Date(2958465)};
  // Several of these read as numbers or dates, and "" is the lowest text there is. None of that
  // may matter, since Compare decides on the subtypes before it looks at the values: 2147483647 is
  // less than "-666".
  const Variant texts[] = {Variant(""), Variant("0"), Variant("-666"), Variant("huh?"), Variant("2cents"),
                           Variant("1/2/1970"), Variant("12:00:00 AM"), Variant("1.00000001")};
  for (const Variant& n : numbers) {
    for (const Variant& t : texts) {
      EXPECT_EQ(Compare(n, t), R::kLess) << n.ToText() << " vs " << t.ToText();
      EXPECT_EQ(Compare(t, n), R::kGreater) << t.ToText() << " vs " << n.ToText();
    }
  }
}

TEST_F(CompareTest, TextsInTheLocaleOrderIgnoringCase) {
  // Digits in text are characters, so "7" is above "42" and "10" is below "2". A hyphen is passed
  // over at first: "-o" against "/m" is decided by "o" against "/", and a symbol is before a
  // letter. The backquote is an ordinary symbol, so "`o" is below "-m". Accents wait for the base
  // letters: "\xC1" "BC" is above "ABC" but below "ABD". That literal is split because B and C
  // would otherwise be read as part of the hex escape.
  ExpectRows({
      {Variant("7"), Variant("42"), R::kGreater}, {Variant(""), Variant("0"), R::kLess},
      {Variant("7"), Variant("-1"), R::kGreater}, {Variant("apple"), Variant("BANANA"), R::kLess},
      {Variant("Apple"), Variant("banana"), R::kLess}, {Variant("Salut"), Variant("SaLuT"), R::kEqual},
      {Variant("Smith"), Variant("smith"), R::kEqual}, {Variant("Smith"), Variant("Smyth"), R::kLess},
      {Variant("haha"), Variant("hoho"), R::kLess}, {Variant("AAA"), Variant("aaa"), R::kEqual},
      {Variant("AAA"), Variant("aab"), R::kLess}, {Variant("aB"), Variant("Aab"), R::kGreater},
      {Variant("Ba"), Variant("bab"), R::kLess}, {Variant("Smith"), Variant("Smithers"), R::kLess},
      {Variant("a"), Variant("{"), R::kGreater}, {Variant("A"), Variant("{"), R::kGreater},
      {Variant("r"), Variant("\\"), R::kGreater}, {Variant("EndDialog"), Variant("_Property"), R::kGreater},
      {Variant("10"), Variant("2"), R::kLess}, {Variant("3.5"), Variant("a"), R::kLess},
      // Accents decide, next to their base letter; case never does.
      {Variant("ABC"), Variant("\xC1" "BC"), R::kLess}, {Variant("\xC1" "BC"), Variant("ABD"), R::kLess},
      {Variant("\xE9t\xE9"), Variant("\xC9T\xC9"), R::kEqual}, {Variant("\xC5"), Variant("B"), R::kLess},
      // Hyphen and apostrophe count only when the letters are equal.
      {Variant("-o"), Variant("/m"), R::kGreater}, {Variant("'o"), Variant("/m"), R::kGreater},
      {Variant("`o"), Variant("/m"), R::kGreater}, {Variant("`o"), Variant("-m"), R::kLess},
      {Variant("co-op"), Variant("coop"), R::kGreater}, {Variant("co-op"), Variant("cooq"), R::kLess},
      {Variant("O'Brien"), Variant("OBRIEN"), R::kGreater}, {Variant("O'Brien"), Variant("Obrian"), R::kGreater},
      // Letters written as two are the two.
      {Variant("Stra\xDF" "e"), Variant("STRASSE"), R::kEqual},
      {Variant("Stra\xDF" "e"), Variant("Strast"), R::kLess},
      // Symbols in the order of word sorting, before digits and letters.
      {Variant("#"), Variant("."), R::kLess}, {Variant("_"), Variant("."), R::kGreater},
  });
}

// A property over a mixed set: the order is antisymmetric and transitive.
// Empty stays out: it equals both 0 and "", which differ.
TEST_F(CompareTest, OrderIsConsistentAcrossSubtypes) {
  // 2.5 appears in four subtypes, -1 in two and the letter b in both cases, so ties across
  // subtypes are exercised too. Values that differ only below single or currency precision must
  // stay out: 1.0f equals 1.00000005 as well as 1.0, yet those two doubles differ, which would
  // break the transitivity check.
  const std::vector<Variant> values = {
      Variant(int16_t{-1}), Variant(int32_t{3}), Variant(2.5f),  Variant(2.5),
      Variant::Currency(25000), Variant::Date(2.5), Variant(true),     Variant(false), Variant(""),
      Variant("a"),        Variant("B"),         Variant("b"),        Variant("10"),   Variant(1e300)};
  for (const Variant& a : values) {
    for (const Variant& b : values) {
      ASSERT_EQ(Compare(a, b), Reversed(Compare(b, a)));
      for (const Variant& c : values) {
        // "Not greater" stands for less or equal. That reading holds only while Null is absent
        // from the values, since kNull would pass this condition without meaning any order.
        if (Compare(a, b) != R::kGreater && Compare(b, c) != R::kGreater) {
          EXPECT_NE(Compare(a, c), R::kGreater) << a.ToText() << " " << b.ToText() << " " << c.ToText();
        }
      }
    }
  }
}

TEST_F(CompareTest, NaNSortsAfterEveryNumberWithoutFailing) {
  const Variant nan(std::nan(""));
  EXPECT_EQ(Compare(nan, nan), R::kEqual);
  EXPECT_EQ(Compare(nan, Variant(kR8Max)), R::kGreater);
  // This goes through the currency branch, where NaN has no currency value and must be treated as
  // above the range. The two checks before it go through the comparison of reals instead.
  EXPECT_EQ(Compare(Variant::Currency(0), nan), R::kLess);
  // The subtype decides first, so even NaN, which is after every number, is still below any text.
  EXPECT_EQ(Compare(nan, Variant("x")), R::kLess);
}

}  // namespace
}  // namespace tessel
