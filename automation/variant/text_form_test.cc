// Text forms of every subtype.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/variant/test_support.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

using testing::ErrorOf;
using TextFormTest = testing::EnUsTest;

TEST_F(TextFormTest, DoublesShowFifteenSignificantDigits) {
  struct Row { double in; const char* out; };
  const Row rows[] = {
      {5.6789e-2, "0.056789"}, {5.6789e-3, "0.0056789"}, {5.6789e-4, "0.00056789"},
      {5.6789e-5, "0.000056789"}, {5.6789e-6, "0.0000056789"}, {5.6789e-9, "0.0000000056789"},
      {5.6789e-11, "0.000000000056789"}, {5.6789e-12, "5.6789E-12"}, {5.6789e-13, "5.6789E-13"},
      {5.6789e-16, "5.6789E-16"}, {0.00001, "0.00001"}, {1e-15, "0.000000000000001"},
      {1e-16, "1E-16"}, {1e-20, "1E-20"}, {1.0 / 30, "3.33333333333333E-02"},
      {1e8, "100000000"}, {1e12, "1000000000000"}, {1e14, "100000000000000"},
      {999999999999999.0, "999999999999999"}, {1.2e15, "1.2E+15"}, {1e16, "1E+16"},
      {1.234e16, "1.234E+16"}, {1e20, "1E+20"}, {-1e100, "-1E+100"}, {1e300, "1E+300"},
      {3.14159265359, "3.14159265359"}, {3.141592653589793, "3.14159265358979"},
      {12.345678901234567, "12.3456789012346"}, {123.456789012345678, "123.456789012346"},
      {1234.567890123456789, "1234.56789012346"}, {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"}, {9.2 * 100.0, "920"}, {919.9999999999999, "920"},
      {920.0000000000001, "920"}, {437.324, "437.324"}, {3.0, "3"}, {3.5, "3.5"}, {-0.5, "-0.5"},
      {0.0, "0"}, {-0.0, "0"}, {static_cast<double>(0.32f), "0.319999992847443"},
      {static_cast<double>(0.1f), "0.100000001490116"}, {5.49999999999999, "5.49999999999999"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToText(), r.out) << r.in;
}

TEST_F(TextFormTest, SinglesShowSevenSignificantDigitsAndTiesRoundUp) {
  struct Row { float in; const char* out; };
  const Row rows[] = {
      {0.1f, "0.1"}, {1e8f, "1E+08"}, {1e12f, "1E+12"}, {1e14f, "1E+14"},
      {999999999999999.0f, "1E+15"}, {1e15f, "1E+15"}, {1.2e15f, "1.2E+15"}, {1.234e16f, "1.234E+16"},
      {3.141593f, "3.141593"}, {3.14159265f, "3.141593"}, {12.3456789f, "12.34568"},
      {123.45678901f, "123.4568"}, {1234.56789012f, "1234.568"},
      {654322.23456f, "654322.3"},  // exactly 654322.25: the tie rounds up
      {-654322.25f, "-654322.3"}, {10000000.0f, "1E+07"}, {1234567.0f, "1234567"},
      {75.3421115f, "75.34211"}, {75.3421555f, "75.34216"}, {-0.0f, "0"}, {1e-6f, "0.000001"},
  };
  for (const Row& r : rows) EXPECT_EQ(Variant(r.in).ToText(), r.out) << r.in;
}

TEST_F(TextFormTest, NonFiniteRealsHaveAFormAndReadBackAsNoNumber) {
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const std::string text = Variant(d).ToText();
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(Variant(text).IsNumeric()) << text;
  }
  EXPECT_EQ(Variant(std::nanf("")).ToText(), "NaN");
  EXPECT_EQ(Variant(-std::numeric_limits<double>::infinity()).ToText(), "-Inf");
}

TEST_F(TextFormTest, IntegersCurrencyTruthValuesAndText) {
  struct Row { Variant in; const char* out; };
  const Row rows[] = {
      {Variant(int32_t{-2147483647 - 1}), "-2147483648"}, {Variant(int32_t{-42}), "-42"},
      {Variant(int16_t{3}), "3"}, {Variant::Currency(0), "0"}, {Variant::Currency(10000), "1"},
      {Variant::Currency(15000), "1.5"}, {Variant::Currency(-15000), "-1.5"},
      {Variant::Currency(0xFFFFFFFF), "429496.7295"}, {Variant::Currency(int64_t{1} << 32), "429496.7296"},
      {Variant::Currency(std::numeric_limits<int64_t>::max()), "922337203685477.5807"},
      {Variant::Currency(std::numeric_limits<int64_t>::min()), "-922337203685477.5808"},
      {Variant::Currency(9), "0.0009"}, {Variant::Currency(-9), "-0.0009"},
      {Variant(true), "True"}, {Variant(false), "False"}, {Variant("test"), "test"}, {Variant(), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.in.ToText(), r.out);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToText(); }), 94);
}

TEST_F(TextFormTest, DatesShowTheShortDateAndTheLongTime) {
  struct Row { double in; const char* out; };
  const Row rows[] = {
      {0.0, "12:00:00 AM"}, {0.5, "12:00:00 PM"}, {0.25, "6:00:00 AM"}, {-0.25, "6:00:00 AM"},
      {365.0, "12/30/1900"}, {1461.0, "12/31/1903"}, {365.25, "12/30/1900 6:00:00 AM"},
      {1461.5, "12/31/1903 12:00:00 PM"}, {-49192.24, "4/24/1765 5:45:36 AM"},
      {-657434.0, "1/1/100"}, {2958465.0, "12/31/9999"}, {25570.0, "1/2/1970"},
      {32875.0 + 13.5 / 24, "1/2/1990 1:30:00 PM"}, {32875.0, "1/2/1990"},
      {29221.33333333, "1/1/1980 8:00:00 AM"}, {29221.7508765432, "1/1/1980 6:01:16 PM"},
      {29221.9888884444, "1/1/1980 11:44:00 PM"}, {-5.25, "12/25/1899 6:00:00 AM"},
      {-5.9999884259259, "12/25/1899 11:59:59 PM"}, {-4.0, "12/26/1899"}, {1.0, "12/31/1899"},
      {-1.0, "12/29/1899"}, {100000.0, "10/14/2173"}, {2.0, "1/1/1900"}, {29221.0, "1/1/1980"},
      {33238.0, "12/31/1990"}, {1.99999999, "1/1/1900"},  // rounds to the next midnight
  };
  for (const Row& r : rows) EXPECT_EQ(Variant::Date(r.in).ToText(), r.out) << r.in;
  for (double bad : {2958466.0, -657435.0, std::nan("")}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant::Date(bad).ToText(); }), testing::kOverflow) << bad;
  }
}

using GermanTextFormTest = testing::DeDeTest;

TEST_F(GermanTextFormTest, DecimalCommaAndDayFirstDates) {
  struct Row { Variant in; const char* out; };
  const Row rows[] = {
      {Variant(1.2e15), "1,2E+15"}, {Variant(3.14159265359), "3,14159265359"}, {Variant(0.5f), "0,5"},
      {Variant::Currency(9), "0,0009"}, {Variant(1234.5), "1234,5"},
      {Variant::Date(25570.0), "02.01.1970"}, {Variant::Date(32875.0 + 13.5 / 24), "02.01.1990 13:30:00"},
      {Variant::Date(0.25), "06:00:00"}, {Variant(true), "True"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.in.ToText(), r.out);
}

// The text form reads back as the same value.
TEST_F(TextFormTest, TextFormsReadBack) {
  for (double d : {1.5, -2.25, 1e20, 5.6789e-12, 123456.789, 0.1}) {
    EXPECT_EQ(Variant(Variant(d).ToText()).ToR8(), d) << d;
  }
  for (double serial : {25570.0, 32875.5625, 0.25, -657434.0, 2958465.5}) {
    EXPECT_EQ(Variant(Variant::Date(serial).ToText()).ToDate(), serial) << serial;
  }
}

}  // namespace
}  // namespace tessel
