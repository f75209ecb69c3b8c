// Conversions between the subtypes: rounding, ranges, text read as numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "automation/variant/test_support.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

using testing::EnUsTest;
using testing::DeDeTest;
using testing::ErrorOf;
using testing::kMismatch;
using testing::kOverflow;

using IntegerConversionTest = EnUsTest;

// Halves go to the even neighbour; the range is checked after rounding.
TEST_F(IntegerConversionTest, DoubleToI2RoundsHalfToEvenThenChecksRange) {
  struct Row { double in; int16_t out; };
  // -36.50 is a tie and goes to the even -36, while -36.75 is nearer to -37. -32768.5 lies outside
  // the range as written but is accepted, because the tie goes to the even -32768 before the range
  // is checked.
  const Row rows[] = {
      {-0.5, 0}, {-1.5, -2}, {0.4, 0}, {0.6, 1}, {-0.4, 0}, {-0.6, -1},
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2},
      {-36.50, -36}, {-36.25, -36}, {-36.75, -37},
      {32767.0, 32767}, {32767.49, 32767}, {-32768.0, -32768}, {-32768.5, -32768},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToI2(), r.out) << r.in;
  // 32767.5 is a tie whose even neighbour is 32768, one past the top, and -32768.51 rounds to
  // -32769. NaN and infinity must be reported as overflow too, not as a mismatch.
  for (double bad : {32768.0, 32767.5, -32769.0, -32768.51, std::nan(""),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToI2(); }), kOverflow) << bad;
  }
}

TEST_F(IntegerConversionTest, DoubleToI4RoundsHalfToEvenThenChecksRange) {
  struct Row { double in; int32_t out; };
  // The lower limit is reached from both sides: -2147483647.5 and -2147483648.5 are ties, and
  // -2147483648 is the even neighbour of each.
  const Row rows[] = {
      {0.49, 0}, {0.5, 0}, {0.51, 1}, {1.49, 1}, {1.5, 2}, {1.51, 2},
      {-2147483648.0, std::numeric_limits<int32_t>::min()},
      {-2147483647.5, std::numeric_limits<int32_t>::min()},
      {-2147483648.5, std::numeric_limits<int32_t>::min()},
      {2147483647.0, std::numeric_limits<int32_t>::max()},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToI4(), r.out) << r.in;
  // The upper limit has no such room. 2147483647 is odd, so the tie at 2147483647.5 goes up to
  // 2147483648 and overflows.
  for (double bad : {-2147483649.0, -2147483648.51, 2147483647.5}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToI4(); }), kOverflow) << bad;
  }
}

TEST_F(IntegerConversionTest, EverySubtypeRoundsTheSameWay) {
  struct Row { Variant in; int16_t out; };
  // Currency payloads are ten-thousandths: 25000 is 2.5 and goes to the even 2, while -25001 is
  // -2.5001, past the tie, and goes to -3.
  const Row rows[] = {
      {Variant(0.5f), 0}, {Variant(1.5f), 2}, {Variant(-1.5f), -2},
      {Variant::Date(0.5), 0}, {Variant::Date(1.5), 2}, {Variant::Date(-0.5), 0}, {Variant::Date(-1.5), -2},
      {Variant::Currency(5000), 0}, {Variant::Currency(15000), 2}, {Variant::Currency(-5000), 0},
      {Variant::Currency(-15000), -2}, {Variant::Currency(25000), 2}, {Variant::Currency(-25001), -3},
      {Variant(true), -1}, {Variant(false), 0}, {Variant(), 0},
      {Variant(int32_t{-32768}), -32768},
  };
  for (const Row& r : rows) EXPECT_EQ(r.in.ToI2(), r.out) << r.in.ToText();
  EXPECT_EQ(ErrorOf([] { (void)Variant(int32_t{32768}).ToI2(); }), kOverflow);
  // This is 32767.5, which rounds to 32768, so currency also has its range checked after rounding.
  EXPECT_EQ(ErrorOf([] { (void)Variant::Currency(327675000).ToI2(); }), kOverflow);
  // Null has no number to give and is a mismatch, unlike Empty, which converts to 0 in the rows
  // above.
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToI2(); }), kMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToI4(); }), kMismatch);
}

// Text is read as a number first, then rounded like a real.
TEST_F(IntegerConversionTest, TextToI2) {
  struct Row { const char* in; int16_t out; };
  // Group separators are dropped without checking the group size, so "1,23" is 123. Parentheses or
  // a trailing minus negate. Hex digits that fill 16 bits are taken as a signed 16-bit pattern:
  // &HF800 is 63488, and minus 65536 that gives -2048. The currency sign may be repeated after the
  // number but not before it, as "$$5" below shows.
  const Row rows[] = {
      {"-32768", -32768}, {"1.5", 2}, {"0.5", 0}, {"-0.5", 0}, {"-1.5", -2}, {"0.6", 1},
      {"-1", -1}, {"1e3", 1000}, {" 12 ", 12}, {"\xA0\t7\r\n", 7}, {"0100", 100},
      {"&HF800", -2048}, {"&HFFFF", -1}, {"&hff", 255}, {"&O17", 15},
      {"1,", 1}, {"1,23", 123}, {"$5$$", 5}, {"$ 5", 5}, {"5 $", 5}, {"(5)", -5},
      {"+3", 3}, {"3+", 3}, {"3-", -3}, {"+ 3", 3}, {" + 3", 3}, {".5", 0}, {".2", 0}, {"5.", 5},
      // Read exactly, not through a double: this is just above the half.
      {"2.5000000000000000001", 3}, {"2.5", 2},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToI2(), r.out) << r.in;
  // Text that does not form a number is a mismatch, including "", although Empty converts to 0.
  // Among the limits: no separator before the first digit or inside hex, no space before the
  // exponent, no "d" as exponent letter, no sign inside parentheses, and no currency sign other
  // than the locale's.
  for (const char* bad : {"", "  ", "TRUE", "#TRUE#", "0x1F", "FE", "0h", "&ha.2", "&h1,000",
                          ",1,000", "$$5", "$", "1$99", "5\xA3", "()", "5()", "(-5)", "12abc",
                          "45 Help", "+ +3", "-", "+", ".", "1..1", "1.1.", "1 e1", "1e1.", "1d2",
                          "1e", "&H", "\x30\x30?"}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToI2(); }), kMismatch) << bad;
  }
  // These are well-formed numbers, so the error is overflow rather than mismatch. "32767.5" gets
  // there by rounding to 32768, and &H10000 needs a seventeenth bit.
  for (const char* big : {"-32769", "32767.5", "&H10000", "1e5"}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(big).ToI2(); }), kOverflow) << big;
  }
}

TEST_F(IntegerConversionTest, TextToI4) {
  struct Row { const char* in; int32_t out; };
  // &HFFFF is 65535 here but -1 in ToI2, because the sign bit depends on the width of the target.
  // Only with all 32 bits set does the pattern become -1. The minimum is written as a subtraction
  // because 2147483648 does not fit a 32-bit int.
  const Row rows[] = {
      {"2147483647", 2147483647}, {"&HFFFF", 65535}, {"&HFFFFFFFF", -1}, {"-2147483648", -2147483647 - 1},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToI4(), r.out) << r.in;
  for (const char* big : {"2147483648", "-2147483649", "&H100000000", "&HFFFFFFFFFFFFFFFFF"}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(big).ToI4(); }), kOverflow) << big;
  }
}

using RealConversionTest = EnUsTest;

TEST_F(RealConversionTest, TextToDouble) {
  struct Row { const char* in; double out; };
  // An exponent far too small quietly gives 0, unlike one far too large, which is an error below.
  // The 30-digit text has more digits than a double holds and must land on the same double as the
  // literal.
  const Row rows[] = {
      {"1.5e20", 1.5e20}, {"1.5e-20", 1.5e-20}, {"1e+01", 10}, {"1e0", 1}, {"1e+0", 1}, {"1e-0", 1},
      {"1E3", 1000}, {"1e+3", 1000}, {"1E-3", 0.001}, {"-0.51", -0.51}, {"10.1", 10.1},
      {"0.01", 0.01}, {"0.10", 0.1}, {"$1,234", 1234}, {"$1,234.5", 1234.5}, {"$11.1", 11.1},
      {"-1", -1}, {"-0.5", -0.5}, {"1e-94938484", 0}, {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToR8(), r.out) << r.in;
  for (const char* bad : {"", " ", "TRUE", "#TRue#"}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToR8(); }), kMismatch) << bad;
  }
  EXPECT_EQ(ErrorOf([] { (void)Variant("1e400").ToR8(); }), kOverflow);
  // The exponent alone is too big for a 32-bit integer. It must still count as a number out of
  // range, not as text that cannot be read.
  EXPECT_EQ(ErrorOf([] { (void)Variant("1e99999999999").ToR8(); }), kOverflow);
  // The value is far below the largest double, so the limit that applies is the one on hex digits,
  // not the range of the target.
  EXPECT_EQ(ErrorOf([] { (void)Variant("&HFFFFFFFFFFFFFFFFF").ToR8(); }), kOverflow);
  EXPECT_EQ(Variant("&HFFFF").ToR8(), 65535);
}

TEST_F(RealConversionTest, Singles) {
  EXPECT_EQ(Variant("0.4").ToR4(), 0.4f);
  EXPECT_EQ(Variant("-1.5").ToR4(), -1.5f);
  EXPECT_EQ(Variant(true).ToR4(), -1.0f);
  // Narrowing rounds to the nearest single.
  EXPECT_EQ(Variant(0.001 * 0.001).ToR4(), static_cast<float>(1e-6));
  EXPECT_EQ(Variant(75.3421115).ToR4(), 75.3421115f);
  // The largest single is about 3.4e38. A finite value beyond it must raise overflow instead of
  // becoming infinity, both from a double and from text.
  EXPECT_EQ(ErrorOf([] { (void)Variant(1e39).ToR4(); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { (void)Variant("1e39").ToR4(); }), kOverflow);
  // NaN passes through to a single, whereas the integer, currency and date conversions report it
  // as overflow.
  EXPECT_TRUE(std::isnan(Variant(std::nan("")).ToR4()));
}

TEST_F(RealConversionTest, OtherSubtypesToDouble) {
  EXPECT_EQ(Variant(true).ToR8(), -1);
  EXPECT_EQ(Variant::Currency(-15000).ToR8(), -1.5);
  EXPECT_EQ(Variant::Date(2.25).ToR8(), 2.25);
  EXPECT_EQ(Variant().ToR8(), 0);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToR8(); }), kMismatch);
}

using CurrencyConversionTest = EnUsTest;

// Reals: the exact product of the binary value and 10,000, rounded half to
// even. The double-precision product would round some of these the other way.
TEST_F(CurrencyConversionTest, FromReals) {
  struct Row { Variant in; int64_t out; };
  // The scaled value is what gets rounded: 0.03125 gives 312.5 and goes to the even 312, 0.09375
  // gives 937.5 and goes to the even 938. True is -1 and so becomes -10000.
  const Row rows[] = {
      {Variant(543.214588 * 2), 10864292}, {Variant(0.000149), 1},
      {Variant(1.00009f), 10001}, {Variant(-1.00009f), -10001}, {Variant(0.00009f), 1},
      {Variant(0.00005f), 0}, {Variant(-0.00005f), 0},
      // Just above the tie in binary, though the double product is 0.5, 2.5, 1000000.5.
      {Variant(0.00005), 1}, {Variant(-0.00005), -1}, {Variant(0.00025), 3}, {Variant(100.00005), 1000001},
      // Just below it, though the double product is 3.5.
      {Variant(0.00035), 3}, {Variant(0.00015), 1},
      // Exact ties go to the even neighbour.
      {Variant(0.03125), 312}, {Variant(0.09375), 938}, {Variant(-0.03125), -312}, {Variant(0.5f), 5000},
      // Whole values near the top are exact, not off by the double product's spacing.
      {Variant(922337203685476.0), 9223372036854760000}, {Variant(922337203685477.0), 9223372036854770000},
      {Variant(922337203685477.5), 9223372036854775000}, {Variant(-922337203685477.5), -9223372036854775000},
      {Variant(5e-324), 0}, {Variant(-0.0), 0},
      {Variant(true), -10000},
      {Variant(int32_t{-7}), -70000}, {Variant::Date(-0.0), 0}, {Variant(), 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.in.ToCy(), r.out) << r.in.ToText();
    // ChangeType must agree with ToCy and also give the result the currency subtype, which the
    // identity comparison checks along with the amount.
    EXPECT_EQ(r.in.ChangeType(VarType::kCy), Variant::Currency(r.out)) << r.in.ToText();
  }
  // Doubles of this size are 0.125 apart, so 922337203685477.5 in the rows above is the largest
  // that fits. The next one, ending in .625, scales to 9223372036854776250 and exceeds the 64-bit
  // maximum.
  for (double big : {922337203685478.0, 922337203685477.625, -922337203685477.6, 4611686018427387648.0,
                     -1e300, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(big).ToCy(); }), kOverflow) << big;
  }
}

// Text is read exactly, so the whole currency range is reachable.
TEST_F(CurrencyConversionTest, FromText) {
  struct Row { const char* in; int64_t out; };
  // Decimal text can hit a tie that the nearest double misses. "0.00005" is exactly 0.5 units and
  // goes to the even 0, while the double 0.00005 gives 1 in FromReals; "0.00015" is exactly 1.5
  // and goes to 2, while the double gives 1.
  const Row rows[] = {
      {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
      {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
      {"0.00005", 0}, {"0.00015", 2}, {"0.000149", 1}, {"1.23455", 12346}, {"1.23445", 12344},
      {"0.000050000001", 1}, {"$1,234.5", 12345000}, {"&HFFFF", 655350000}, {"0", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToCy(), r.out) << r.in;
  // One unit above the maximum. The same digits with a minus sign are accepted above, because the
  // range reaches one unit further on the negative side.
  EXPECT_EQ(ErrorOf([] { (void)Variant("922337203685477.5808").ToCy(); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { (void)Variant("1e30").ToCy(); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { (void)Variant("x").ToCy(); }), kMismatch);
}

using BoolConversionTest = EnUsTest;

TEST_F(BoolConversionTest, TruthValues) {
  struct Row { Variant in; int16_t out; };
  // Any nonzero value becomes exactly -1, so 2 gives -1. The test for zero comes without rounding:
  // 0.1 and Currency(1), which is 0.0001, are true although both would round to the integer 0.
  // Negative zero is false.
  const Row rows[] = {
      {Variant("0"), 0}, {Variant("-1"), -1}, {Variant("+1"), -1}, {Variant("0.1"), -1},
      {Variant("#TRUE#"), -1}, {Variant("#FALSE#"), 0}, {Variant("false"), 0}, {Variant("False"), 0},
      {Variant("TRUE"), -1}, {Variant("tRuE"), -1}, {Variant(-0.0), 0}, {Variant(0.1), -1},
      {Variant::Currency(1), -1}, {Variant::Date(-0.0), 0}, {Variant(), 0}, {Variant(int16_t{2}), -1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.in.ToBool(), r.out) << r.in.ToText();
  // The "#" form is read in capitals only.
  for (const char* bad : {"", "yes", "True!", "#True#", "#true#", "#False#", "#fAlSE#", "# TRUE#", "#TRUE"}) {
    // An unreadable word is an error, not false, and both ways of asking for a truth value must
    // refuse it.
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToBool(); }), kMismatch) << bad;
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ChangeType(VarType::kBool); }), kMismatch) << bad;
  }
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToBool(); }), kMismatch);
}

TEST(BoolConversionGerman, TheWordsAreEnglishInEveryLocale) {
  ScopedLocale german("de_DE");
  // An empty optional marks text that must be refused as a mismatch.
  struct Row { const char* in; std::optional<bool> out; };
  // The German word "wahr" is refused while the English words still work, so text holding a truth
  // value reads the same under either locale. The rule that the "#" form is in capitals holds here
  // too.
  const Row rows[] = {{"#TRUE#", true}, {"#FALSE#", false}, {"true", true}, {"FALSE", false},
                      {"#True#", std::nullopt}, {"#false#", std::nullopt}, {"wahr", std::nullopt}};
  for (const Row& r : rows) {
    if (r.out) {
      EXPECT_EQ(Variant(r.in).ChangeType(VarType::kBool), Variant::Bool(*r.out)) << r.in;
    } else {
      EXPECT_EQ(ErrorOf([&] { (void)Variant(r.in).ChangeType(VarType::kBool); }), kMismatch) << r.in;
    }
  }
}

using DateConversionTest = EnUsTest;

TEST_F(DateConversionTest, NumbersInsideTheDateRange) {
  EXPECT_EQ(Variant(int32_t{-657434}).ToDate(), -657434.0);
  EXPECT_EQ(Variant(int32_t{2958465}).ToDate(), 2958465.0);
  // The upper limit applies to the day, not the exact number: a time of day on the last date is
  // still accepted, and only 2958466 is too large.
  EXPECT_EQ(Variant(2958465.5).ToDate(), 2958465.5);
  EXPECT_EQ(Variant().ToDate(), 0.0);
  EXPECT_EQ(Variant(true).ToDate(), -1.0);
  for (double bad : {-657435.0, 2958466.0, std::nan("")}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant(bad).ToDate(); }), kOverflow) << bad;
  }
  // Text must read as a date or number. "" and "True" are therefore mismatches, although Empty
  // gives 0 and the truth value True gives -1 just above.
  EXPECT_EQ(ErrorOf([] { (void)Variant("").ToDate(); }), kMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant("True").ToDate(); }), kMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToDate(); }), kMismatch);
  EXPECT_EQ(Variant("1/1/2000").ToDate(), 36526.0);
}

using ChangeTypeTest = EnUsTest;

TEST_F(ChangeTypeTest, EmptyBecomesTheZeroOfEveryTarget) {
  struct Row { VarType target; Variant out; };
  const Row rows[] = {
      {VarType::kI2, Variant(int16_t{0})}, {VarType::kI4, Variant(int32_t{0})},
      {VarType::kR4, Variant(0.0f)}, {VarType::kR8, Variant(0.0)},
      {VarType::kCy, Variant::Currency(0)}, {VarType::kDate, Variant::Date(0)},
      {VarType::kText, Variant("")}, {VarType::kBool, Variant(false)}, {VarType::kEmpty, Variant()},
  };
  // The comparison is by subtype as well as payload, so a 32-bit zero returned for kI2 would fail.
  for (const Row& r : rows) EXPECT_EQ(Variant().ChangeType(r.target), r.out);
}

TEST_F(ChangeTypeTest, NullAndEmptyTargetsOnlyFromThemselves) {
  EXPECT_TRUE(Variant::Null().ChangeType(VarType::kNull).isNull());
  // Null converts to nothing but Null, not even to Empty or to text.
  for (VarType t : {VarType::kEmpty, VarType::kI2, VarType::kText, VarType::kBool}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant::Null().ChangeType(t); }), kMismatch);
  }
  EXPECT_EQ(ErrorOf([] { (void)Variant(int16_t{1}).ChangeType(VarType::kEmpty); }), kMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant(int16_t{1}).ChangeType(VarType::kNull); }), kMismatch);
}

TEST_F(ChangeTypeTest, ConvertsToTheTargetSubtype) {
  EXPECT_EQ(Variant("12").ChangeType(VarType::kI2), Variant(int16_t{12}));
  EXPECT_EQ(Variant(2.5).ChangeType(VarType::kI4), Variant(int32_t{2}));
  EXPECT_EQ(Variant("1.5").ChangeType(VarType::kCy), Variant::Currency(15000));
  EXPECT_EQ(Variant(int16_t{3}).ChangeType(VarType::kText), Variant("3"));
  EXPECT_EQ(Variant("-1").ChangeType(VarType::kBool), Variant(true));
  EXPECT_EQ(Variant(int32_t{25570}).ChangeType(VarType::kDate), Variant::Date(25570));
  EXPECT_EQ(ErrorOf([] { (void)Variant("abc").ChangeType(VarType::kR8); }), kMismatch);
}

// Identity is subtype and payload, not the automation comparison.
TEST(VariantIdentityTest, SameSubtypeAndPayload) {
  EXPECT_EQ(Variant(int16_t{1}), Variant(int16_t{1}));
  EXPECT_FALSE(Variant(int16_t{1}) == Variant(int32_t{1}));
  // Equality here follows the stored payload rather than floating-point rules: the two zeros
  // differ, and NaN is identical to NaN. Compare, by contrast, treats "Smith" and "smith" as
  // equal, while identity keeps "a" and "A" apart.
  EXPECT_FALSE(Variant(0.0) == Variant(-0.0));
  EXPECT_EQ(Variant(std::nan("")), Variant(std::nan("")));
  EXPECT_FALSE(Variant::Date(1) == Variant(1.0));
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  EXPECT_EQ(Variant::Null(), Variant::Null());
}

// An assignment makes the value identical to the one assigned, whatever each
// held before: a text over a number and back, a longer and a shorter text.
TEST(VariantIdentityTest, AnAssignmentCopiesSubtypeAndPayload) {
  // The texts of different lengths make assignment both grow and shrink what is held, and the
  // values without text check that an old text does not linger.
  const Variant values[] = {Variant(),
                            Variant(int16_t{7}),
                            Variant::Currency(12345),
                            Variant::Date(2.5),
                            Variant(""),
                            Variant("short"),
                            Variant(std::string(40, 'x')),
                            Variant::Null()};
  for (const Variant& from : values) {
    for (const Variant& to : values) {
      // The target starts as a copy of each value in turn, so every kind of earlier content is
      // overwritten by every kind of new content.
      Variant v = to;
      v = from;
      EXPECT_EQ(v, from);
      EXPECT_EQ(v.text(), from.text()) << "the text of a value without text stays empty";
      // This reference names v itself. An assignment that dropped the old text before copying the
      // new one would lose the value here.
      const Variant& same = v;
      v = same;
      EXPECT_EQ(v, from) << "assigned to itself";
    }
  }
}

using GermanConversionTest = DeDeTest;

TEST_F(GermanConversionTest, CommaIsTheDecimalSeparatorAndDotGroups) {
  struct Row { const char* in; double out; };
  // The dot only groups digits, so "1.5" is 15, and the comma is the decimal separator. Byte 0x80
  // is the euro sign in code page 1252; its literal is split from the "5" because the digit would
  // otherwise extend the hex escape.
  const Row rows[] = {{"1,5", 1.5}, {"1.234,5", 1234.5}, {"1.5", 15}, {"-0,25", -0.25},
                      {"\x80" "5", 5}, {"5 \x80", 5}, {"1,5E3", 1500}};
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToR8(), r.out) << r.in;
  // The dollar sign is accepted only where it is the locale's currency sign, so text that reads as
  // 5 under en_US is a mismatch here.
  EXPECT_EQ(ErrorOf([] { (void)Variant("$5").ToR8(); }), kMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant("1,5,3").ToR8(); }), kMismatch);
  EXPECT_EQ(Variant("2,5").ToI2(), 2);
  // The exact tie between 0 and 1 units goes to the even 0, as with "0.00005" in the English test,
  // so the separator does not affect the rounding.
  EXPECT_EQ(Variant("0,00005").ToCy(), 0);
  // The day comes first: this is 2 January 1970, not 1 February.
  EXPECT_EQ(Variant("02.01.1970").ToDate(), 25570.0);
}

}  // namespace
}  // namespace tessel
