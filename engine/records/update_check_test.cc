// The shortcut of Update's check pass must give the text-form route's
// answer for every value it answers for.
#include "engine/records/update_check.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

// The listed values sit at the edges of each subtype (extremes, smallest steps, negative zero, the
// ends of the date range); the random ones fill the space between them.
std::vector<Variant> Samples() {
  std::vector<Variant> v = {
      Variant(int16_t{0}), Variant(int16_t{-32768}), Variant(int16_t{32767}),
      Variant(int32_t{INT32_MIN}), Variant(int32_t{INT32_MAX}),
      Variant::Currency(INT64_MIN), Variant::Currency(INT64_MAX), Variant::Currency(1),
      Variant(std::numeric_limits<float>::max()), Variant(-std::numeric_limits<float>::max()),
      Variant(std::numeric_limits<float>::denorm_min()), Variant(-0.0f), Variant(1e-7f),
      Variant(std::numeric_limits<double>::max()), Variant(std::numeric_limits<double>::lowest()),
      Variant(std::numeric_limits<double>::denorm_min()), Variant(-0.0), Variant(1e15), Variant(1e-16),
      Variant(0.1), Variant(123456789012345678.0),
      Variant::Date(kMinDateSerial), Variant::Date(kMaxDateSerial - 1e-9), Variant::Date(0.0),
      Variant::Date(-0.5), Variant::Date(1e-9), Variant::Date(0.99999999), Variant::Date(-1.75),
      Variant::Date(kMaxDateSerial - 0.5),
  };
  // The fixed seed draws the same sequence on each run, so a failing value can be met again.
  std::mt19937_64 rng(20261220);
  std::uniform_real_distribution<double> serial(kMinDateSerial, kMaxDateSerial);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  for (int i = 0; i < 2000; ++i) {
    v.push_back(Variant::Date(serial(rng)));
    // At most 10 * 10^300 = 1e301 in size, so no drawn double passes the shortcut's 1e308 bound.
    v.push_back(Variant(mantissa(rng) * std::pow(10.0, exponent(rng))));
    // The integer division narrows the exponent to -30..30; 10 * 10^30 = 1e31 still fits a float,
    // so no infinity is drawn.
    v.push_back(Variant(static_cast<float>(mantissa(rng) * std::pow(10.0, exponent(rng) / 10))));
    v.push_back(Variant::Currency(static_cast<int64_t>(rng())));
  }
  return v;
}

TEST(UpdateCheck, ShortcutAgreesWithTheTextFormInEachLocale) {
  const std::vector<Variant> values = Samples();
  for (const char* locale : {"en_US", "de_DE"}) {
    // German writes a decimal comma, so a form has to be made and read back under the same locale.
    ScopedLocale in(locale);
    int answered = 0;
    for (const Variant& v : values) {
      for (bool numeric : {true, false}) {
        const std::optional<bool> known = KnownToReadAs(v, numeric);
        if (!known) continue;
        // A number is answered only when asked as numeric and a date only when asked as a date, so
        // each sample adds at most one: 29 listed and 4 * 2000 drawn make 8029, less the two
        // extreme doubles 8027.
        ++answered;
        ASSERT_EQ(*known, TextFormReadsAs(v, numeric))
            << locale << " subtype " << static_cast<int>(v.type()) << " form " << v.ToText();
      }
    }
    // The shortcut answers all but the doubles beyond 1e308.
    EXPECT_EQ(answered, static_cast<int>(values.size()) - 2) << locale;
  }
}

TEST(UpdateCheck, ValuesOutsideTheShortcutTakeTheTextForm) {
  // On an optional, EXPECT_FALSE asks whether an answer is held at all; a held false would fail
  // here.
  EXPECT_FALSE(KnownToReadAs(Variant(""), true));
  // Every comparison with NaN is false, so the 1e308 bound turns it away without a test of its
  // own.
  EXPECT_FALSE(KnownToReadAs(Variant(std::nan("")), true));
  EXPECT_FALSE(KnownToReadAs(Variant::Date(kMaxDateSerial + 5), false));
  EXPECT_FALSE(KnownToReadAs(Variant(int16_t{1}), false));  // a number is no date
  EXPECT_FALSE(TextFormReadsAs(Variant(std::nan("")), true));
  EXPECT_FALSE(TextFormReadsAs(Variant(int16_t{5}), false));
  // The outer spaces are trimmed before the form is read.
  EXPECT_TRUE(TextFormReadsAs(Variant(" 12 "), true));
  // The largest double prints as 1.79769313486232E+308, which no longer
  // reads as a number.
  EXPECT_FALSE(KnownToReadAs(Variant(std::numeric_limits<double>::max()), true));
  EXPECT_FALSE(TextFormReadsAs(Variant(std::numeric_limits<double>::max()), true));
}

}  // namespace
}  // namespace tessel
