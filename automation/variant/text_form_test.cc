// Text forms of every subtype.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "automation/variant/test_support.hpp"
#include "automation/variant/text_form.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {
namespace {

using testing::ErrorOf;
using TextFormTest = testing::EnUsTest;

// The rows sit on both sides of the switch to exponent form. 5.6789e-11 has five digits and
// exponent -11, so it needs 4 + 11 = 15 decimals and stays plain; 5.6789e-12 needs 16 and
// switches. With fifteen digits kept, 1.0 / 30 already switches at exponent -2.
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

// Seven digits bring the upper switch down to 10^7. The float nearest to 1e-6 is about
// 9.99999997e-7: rounding carries through all seven nines and leaves digit 1 with exponent -6,
// hence "0.000001".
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

// ToText must not raise for these values. IsNumeric refuses both text that ParseNumber rejects and
// text whose value is infinite, so either route satisfies the check.
TEST_F(TextFormTest, NonFiniteRealsHaveAFormAndReadBackAsNoNumber) {
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const std::string text = Variant(d).ToText();
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(Variant(text).IsNumeric()) << text;
  }
  EXPECT_EQ(Variant(std::nanf("")).ToText(), "NaN");
  EXPECT_EQ(Variant(-std::numeric_limits<double>::infinity()).ToText(), "-Inf");
}

// Currency takes a count of ten-thousandths, so 15000 is 1.5. The smallest int64_t has no positive
// counterpart, which is why its magnitude must be taken unsigned. For -9 the whole part is 0, so
// the sign has to be written separately.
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
  // Null raises 94 here, not the type mismatch that the other conversions raise for it.
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToText(); }), 94);
}

// Day 0 is 30 December 1899. In a negative serial the whole part counts days back while the
// fraction still counts forward from midnight, so -5.25 is 6:00 AM on 25 December. Times round to
// whole seconds: 1.99999999 is under a millisecond short of midnight and shows day 2 without a
// time.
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
  // The first two lie one day beyond the ends of the range, -657434 and 2958465, which the rows
  // above accept.
  for (double bad : {2958466.0, -657435.0, std::nan("")}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant::Date(bad).ToText(); }), testing::kOverflow) << bad;
  }
}

using GermanTextFormTest = testing::DeDeTest;

// Besides the comma and the day order, these rows need a padded hour and a 24-hour clock without a
// designator.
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
  // These values have short decimal forms, so the text loses nothing. 1.0 / 3 would not come back
  // equal, because its text stops at fifteen digits.
  for (double d : {1.5, -2.25, 1e20, 5.6789e-12, 123456.789, 0.1}) {
    EXPECT_EQ(Variant(Variant(d).ToText()).ToR8(), d) << d;
  }
  // The text carries whole seconds only, so each serial falls on one: 0.5625 of a day is 13:30:00.
  for (double serial : {25570.0, 32875.5625, 0.25, -657434.0, 2958465.5}) {
    EXPECT_EQ(Variant(Variant::Date(serial).ToText()).ToDate(), serial) << serial;
  }
}

// A real's text form as its significant digits and the decimal exponent of
// the first: "-0.00125" and "-1.25E-03" both give "-125e-3".
std::string Canonical(const std::string& text) {
  std::string sign, digits;
  int exponent = 0, pointAt = -1;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') sign = "-", ++i;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      pointAt = static_cast<int>(digits.size());
    } else {
      digits.push_back(text[i]);
    }
  }
  if (i < text.size()) exponent = std::stoi(text.substr(i + 1));
  if (pointAt < 0) pointAt = static_cast<int>(digits.size());
  // Needs a nonzero digit, or lead would be npos; the callers skip zero.
  const size_t lead = digits.find_first_not_of('0');
  // For "-0.00125" the digits are "000125", pointAt is 1 and lead is 3, giving 0 + 1 - 1 - 3 = -3.
  // "-1.25E-03" gives -3 + 1 - 1 - 0, also -3.
  exponent += pointAt - 1 - static_cast<int>(lead);
  digits.erase(0, lead);
  digits.erase(digits.find_last_not_of('0') + 1);
  return sign + digits + "e" + std::to_string(exponent);
}

// The same from the value's exact binary expansion (every digit of it),
// rounded to `precision` digits with a tie away from zero.
template <typename T>
std::string ExactlyRounded(T value, int precision) {
  // A finite double has at most 767 significant digits, so 1100 places after the point write it
  // out in full, padded with zeros, and still fit the buffer.
  std::vector<char> buf(1200);
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                       std::chars_format::scientific, 1100);
  const std::string text(buf.data(), end);
  std::string digits = text.substr(0, 1) + text.substr(2, text.find('e') - 2);
  int exponent = std::stoi(text.substr(text.find('e') + 1));
  // With the full expansion at hand this digit decides alone: 5 means a tie or more, and both
  // round up in magnitude.
  const bool up = digits[precision] >= '5';
  digits.resize(precision);
  if (up) {
    int i = precision - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // Every kept digit was a nine, as with 999999999999999.5. They are zeros now, so a leading 1
    // goes in, the last zero goes out to keep the length, and the exponent rises from 14 to 15.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return (value < 0 ? "-" : "") + digits + "e" + std::to_string(exponent);
}

// Ties and near-ties in the exact binary value, and reals from every range,
// round as the exact value does; the appending forms write the same text.
TEST_F(TextFormTest, RealsRoundAsTheirExactBinaryValueDoes) {
  const Locale& locale = CurrentLocale();
  std::vector<double> doubles;
  // Sixteen digits ending in an exact 5: a tie at the fifteenth, either sign,
  // and the reals just beside it.
  for (double tie : {100000000000000.5, 999999999999999.5, 123456789012345.5, 12345678901234.25,
                     1234567890123.125, 0.5, 2.5, 1.0000000000000025}) {
    // Near 100000000000000.5 adjacent doubles are 1/64 apart, so the lower neighbour ends in
    // .484375 and must round down where the tie rounds up.
    for (double d : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
      doubles.push_back(d);
      doubles.push_back(-d);
    }
  }
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261220);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 305);
  for (int i = 0; i < 20000; ++i) {
    doubles.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    doubles.push_back(static_cast<double>(random()) / static_cast<double>(random() | 1));
    // The shifts bind before the &, so the mask comes down to bit 62, the top of the exponent
    // field. Clearing it rules out infinities and NaN and keeps the magnitude below 2, with either
    // sign.
    doubles.push_back(std::bit_cast<double>(random() & ~(uint64_t{0x7FF} << 52 & uint64_t{1} << 62)));
  }
  for (double d : doubles) {
    if (!std::isfinite(d) || d == 0) continue;
    const std::string text = FormatDouble(d, locale);
    ASSERT_EQ(Canonical(text), ExactlyRounded(d, 15)) << text;
    std::string appended = "x";
    AppendDouble(appended, d, locale);
    ASSERT_EQ(appended, "x" + text);
  }
  for (int i = 0; i < 20000; ++i) {
    // The mask clears bits 30 and 23, so the exponent field is at most 126 and the value is finite
    // and below 1 in magnitude.
    const float f = std::bit_cast<float>(static_cast<uint32_t>(random()) & 0xBF7FFFFFu);
    if (!std::isfinite(f) || f == 0) continue;
    const std::string text = FormatSingle(f, locale);
    ASSERT_EQ(Canonical(text), ExactlyRounded(f, 7)) << text;
  }
  // These literals do not depend on the two helpers above. In 12345678901234.25 the fifteenth
  // digit is the 2 after the point and an exact 5 follows, so it becomes .3; the next double down
  // continues with 48 and stays .2.
  EXPECT_EQ(FormatDouble(100000000000000.5, locale), "100000000000001");
  EXPECT_EQ(FormatDouble(-12345678901234.25, locale), "-12345678901234.3");
  EXPECT_EQ(FormatDouble(std::nextafter(12345678901234.25, 0.0), locale), "12345678901234.2");
}

}  // namespace
}  // namespace tessel
