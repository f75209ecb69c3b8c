// The numeric-text test and the date test.
#include <gtest/gtest.h>

#include "automation/variant/test_support.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

using NumericTest = testing::EnUsTest;

TEST_F(NumericTest, Subtypes) {
  EXPECT_TRUE(Variant().IsNumeric());
  EXPECT_TRUE(Variant(true).IsNumeric());
  EXPECT_TRUE(Variant::Currency(327684000).IsNumeric());
  EXPECT_TRUE(Variant(int16_t{32}).IsNumeric());
  EXPECT_TRUE(Variant(1.5f).IsNumeric());
  EXPECT_FALSE(Variant::Date(25570).IsNumeric());
  EXPECT_FALSE(Variant::Null().IsNumeric());
}

TEST_F(NumericTest, Texts) {
  // 1e-94938484 parses and converts to 0, which still counts as a number, unlike the infinity from
  // 1e400 below. 459,, passes because separators after the first digit are dropped without
  // checking group sizes.
  for (const char* yes : {"44", "459.95", "53", " 12 ", "1e3", "$1,234.5", "(5)", "3-", "&HF800",
                          "&O17", "459,,", "459,-", "1,", "+ 3", "1E-3", "0.10", "1e-94938484"}) {
    EXPECT_TRUE(Variant(yes).IsNumeric()) << yes;
  }
  // Among these, 1 e1 fails because an exponent must touch the digits, 0x1F at the x after a valid
  // 0, () for want of a digit, and + +3 at its second sign.
  for (const char* no : {"", " ", "$", ".", "-", "rwrf", "45 Help", "12abc", "459..", "459.*",
                         "1d2", "1 e1", "0x1F", "()", "+ +3", "1e400", "True",
                         "&HFFFFFFFFFFFFFFFFF", "&H", "&H1G", "-&H1"}) {
    EXPECT_FALSE(Variant(no).IsNumeric()) << no;
  }
}

using GermanNumericTest = testing::DeDeTest;

// With "." grouping thousands, "459.." and "459.-" read as numbers.
TEST_F(GermanNumericTest, Texts) {
  for (const char* yes : {"459..", "459.-", "1,5", "1.000,25", "\x80 3"}) {
    EXPECT_TRUE(Variant(yes).IsNumeric()) << yes;
  }
  // The comma is the decimal separator here and may occur once, so the second one in 459,, or ,5,
  // is left over and refused.
  for (const char* no : {"459.*", "459,,", "$3", ",5,"}) EXPECT_FALSE(Variant(no).IsNumeric()) << no;
}

using DateTestTest = testing::EnUsTest;

TEST_F(DateTestTest, SubtypesAndTexts) {
  EXPECT_TRUE(Variant::Date(1).IsDate());
  EXPECT_TRUE(Variant::Date(36526).IsDate());
  for (const Variant& no : {Variant(), Variant::Null(), Variant(true), Variant(int16_t{5}), Variant(5.0),
                            Variant(""), Variant("1"), Variant("True")}) {
    EXPECT_FALSE(no.IsDate()) << static_cast<int>(no.type());
  }
  // 29-Feb-01 must pass although 2001 has no 29 February, and 2/30 although no February has 30
  // days.
  for (const char* yes : {"1/2/1990", "04/28/2014", "April 28, 2014", "13.50", "12.25.10", "0.12",
                          "29-Feb-01", "7A", "2/30"}) {
    EXPECT_TRUE(Variant(yes).IsDate()) << yes;
  }
  // 12.25.2010 differs from the accepted 12.25.10 only in its four-digit last part.
  for (const char* no : {"12.25.2010", "24.12", "13/32/2014", "Sun, 06 October, 1996"}) {
    EXPECT_FALSE(Variant(no).IsDate()) << no;
  }
}

}  // namespace
}  // namespace tessel
