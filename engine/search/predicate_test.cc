// The compiled scan must agree with MatchValue on the decoded value, record
// by record, for every field type, keyword and item subtype: a differential
// test on random inputs.
#include "engine/search/predicate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/rounding.hpp"
#include "base/coding.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/search/match.hpp"

namespace tessel::search {
namespace {

// Random tests follow one chain: Generator draws an item, a Predicate is built from it, Generator
// writes record bytes near that item, and OutcomeOf turns each answer or raised error into a
// comparable value. The first random test checks Matches on one record against MatchValue; the
// second takes Matches as its reference for FirstMatch and LastMatch, so read a failure of the
// first before one of the second. The remaining tests use fixed records to pin positions, trimming
// and the moment an error appears. The fixture holds one locale in force throughout each test.
constexpr int16_t kTextWidth = 12;

// Both random tests loop over this list, so a keyword missing from it gets no random coverage.
constexpr Keyword kAllKeywords[] = {
    Keyword::kEqual,        Keyword::kNotEqual,   Keyword::kLess,      Keyword::kGreater,
    Keyword::kLessEqual,    Keyword::kGreaterEqual, Keyword::kHasLike, Keyword::kStartLike,
    Keyword::kEndLike,      Keyword::kStartGreater, Keyword::kEndGreater, Keyword::kStartLess,
    Keyword::kEndLess,
};

// The answer of one test, or the number of the error it raised.
struct Outcome {
  bool matched = false;
  std::optional<int32_t> error;
  // Compares both members, so a plain "no match" is not equal to an error, and two errors are
  // equal only with the same number.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <typename F>
Outcome OutcomeOf(F f) {
  Outcome o;
  try {
    // When f throws, this assignment never happens and matched stays false, so two failed outcomes
    // differ only by error number. Exceptions other than Error pass through and fail the test.
    o.matched = f();
  } catch (const Error& e) {
    o.error = e.number();
  }
  return o;
}

// Called from the streamed part of an assertion, which gtest evaluates only on failure, so the
// random loops don't pay for it.
std::string Describe(const Variant& v) {
  if (v.isNull()) return "Null";
  if (v.isEmpty()) return "Empty";
  std::string s = "type " + std::to_string(static_cast<int>(v.type())) + " '";
  s += v.isText() ? v.text() : v.ToText();
  return s + "'";
}

// Every value comes from the one rng_, so a failure repeats under the same seed and standard
// library. Adding, removing or reordering a draw changes all the values after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Both ends are inclusive, which is why callers that index an array pass its size less one.
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Coin() { return Uniform(0, 1) == 1; }

  // Mixed-case letters with accented code page 1252 letters (é É è ö Ö à
  // À), letters written as two (ß æ Æ œ Œ þ Þ) beside the two (s e o t h),
  // digits, punctuation and symbols, and inner spaces.
  std::string Text(int max_len) {
    // The space after \xDE is a member of the alphabet and also ends the escape: a hex escape
    // takes every hex digit that follows, so 0123 directly after it would be read as part of it.
    static const std::string kAlphabet =
        "aAbBeEsSzZtThHoO\xE9\xC9\xE8\xDF\xF6\xD6\xE0\xC0\xE6\xC6\x9C\x8C\xFE\xDE 0123-.'#_@%&";
    std::string s;
    const int len = Uniform(0, max_len);
    for (int i = 0; i < len; ++i) s += kAlphabet[static_cast<size_t>(Uniform(0, kAlphabet.size() - 1))];
    return s;
  }

  double Real() {
    switch (Uniform(0, 9)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      // Equals 0.0 in a comparison although its bytes differ, so a test of raw bytes would give
      // the wrong answer.
      case 2: return -0.0;
      // Not exact in binary: the single nearest 0.1 and the double nearest 0.1 are different
      // numbers, which shows at what precision a comparison is made.
      case 3: return 0.1;
      case 4: return 1e300;
      // Reals whose exact product with 10,000 rounds to currency otherwise
      // than the double product does, and exact ties.
      case 5: {
        // 0.03125 is exact in binary and scales to 312.5, a true tie. The last two entries
        // straddle the lower and upper concerns of a 64-bit count: 922337203685476.0 scales to a
        // value that fits, -922337203685477.6 to one just below the minimum.
        static const double kCurrencyEdges[] = {0.00005, -0.00005, 0.00025, 0.00035, 100.00005,
                                                0.03125, -0.09375, 922337203685476.0, -922337203685477.6};
        return kCurrencyEdges[static_cast<size_t>(Uniform(0, std::size(kCurrencyEdges) - 1))];
      }
      // Quarters from -10 to 10 are exact in binary and coincide with the currency and date items,
      // so equal values turn up often.
      default: return Uniform(-40, 40) / 4.0;
    }
  }

  Variant Item() {
    switch (Uniform(0, 11)) {
      case 0: return Variant::Empty();
      case 1: return Variant::Null();
      case 2: return Variant(static_cast<int16_t>(Uniform(-10, 10)));
      // The larger factor gives values up to a million either way, beyond what a 16-bit field can
      // hold.
      case 3: return Variant(static_cast<int32_t>(Uniform(-10, 10) * (Coin() ? 1 : 100000)));
      case 4: return Variant(static_cast<float>(Real()));
      case 5: return Variant(Real());
      // The argument counts ten-thousandths: 2500 is 0.25, so these run from -10 to 10 in
      // quarters.
      case 6: return Variant::Currency(static_cast<int64_t>(Uniform(-40, 40)) * 2500);
      case 7: return Variant::Date(Uniform(-40, 40) / 4.0);
      case 8: return Variant::Bool(Coin());
      case 9: return Variant(std::to_string(Uniform(-10, 10)));
      default: return Variant(Text(5));
    }
  }

  // The stored bytes of a field of the type, near the item's value often
  // enough to hit equality.
  std::vector<std::byte> Field(int16_t type, const Variant& item) {
    // A size below zero is raised to zero, giving an empty buffer. The bytes start as zeros and
    // stay so for a type the switch doesn't write.
    std::vector<std::byte> b(static_cast<size_t>(std::max<int32_t>(FieldSize(type, kTextWidth), 0)));
    double near = 0;
    // Other items, and those whose conversion fails, leave near at 0.
    if (item.isNumber() || item.type() == VarType::kDate) {
      try {
        near = item.ToR8();
      } catch (const Error&) {
      }
    }
    // Half the draws land on the item or close by: for 2.5 they are 1.5, 2.25, 2.5, 2.75 or 3.5,
    // with 2.5 itself one time in three.
    const double v = Coin() ? near + Uniform(-1, 1) * (Coin() ? 1 : 0.25) : Real();
    // Converting a NaN or an out-of-range double to an integer is undefined, so values pass
    // through here first. NaN is tested by name because both comparisons are false for it; 1e300
    // becomes 32767 for a 16-bit field.
    auto clamp = [](double x, double lo, double hi) {
      return std::isnan(x) ? 0 : x < lo ? lo : x > hi ? hi : x;
    };
    switch (type) {
      case kTypeInteger:
        EncodeFixed16(b.data(), static_cast<int16_t>(clamp(std::round(v), -32768, 32767)));
        break;
      case kTypeLong:
        EncodeFixed32(b.data(), static_cast<int32_t>(clamp(std::round(v), -2147483648.0, 2147483647.0)));
        break;
      case kTypeCurrency: {
        // Often the item as currency or a ten-thousandth either side of it.
        const std::optional<int64_t> cy = RealToCurrency(near);
        // Coin is drawn only when near has a currency form. Otherwise v is held to 1e12 either
        // way, so the product stays within 1e16 and fits 64 bits; the cast then cuts toward zero.
        EncodeFixed64(b.data(), cy && Coin() ? *cy + Uniform(-1, 1)
                                             : static_cast<int64_t>(clamp(v, -1e12, 1e12) * 10000));
        break;
      }
      case kTypeSingle:
        EncodeFloat(b.data(), static_cast<float>(v));
        break;
      case kTypeDouble:
      case kTypeDate:
        EncodeDouble(b.data(), v);
        break;
      case kTypeText: {
        std::string t;
        if (item.isText() && Coin()) {
          // The item wrapped in other text, in another letter case.
          t = Text(2) + item.text() + Text(2);
          for (char& c : t) {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which bytes above 0x7F are where char is signed.
            if (Coin()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          }
        } else {
          t = Text(kTextWidth);
        }
        // A leading space makes the reader trim at the front too. A wrapped item has at most 2 + 5
        // + 2 letters, so even with this space it fits the 12 bytes uncut.
        if (Coin()) t = " " + t;
        // Pads a short text with filler and cuts one of 13 bytes, a full-width text with the space
        // in front, back to 12.
        t.resize(kTextWidth, ' ');
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::byte>(t[i]);
        break;
      }
      default:
        break;
    }
    return b;
  }

 private:
  std::mt19937 rng_;
};

// The decoded value, as a record read gives it to MatchValue.
Variant Decoded(int16_t type, const std::vector<std::byte>& bytes) {
  if (!HasStoredForm(type)) return Variant();
  return DecodeField(type, kTextWidth, bytes.data(), bytes.size());
}

class PredicateTest : public ::testing::Test {
 protected:
  // Built before each test body and destroyed after it, so the locale is in force while predicates
  // are built and used, whatever the machine's own settings.
  ScopedLocale locale_{EnUsLocale()};
};

TEST_F(PredicateTest, AgreesWithMatchValueOnRandomRecords) {
  const int16_t types[] = {kTypeInteger, kTypeLong, kTypeCurrency, kTypeSingle,
                           kTypeDouble,  kTypeDate, kTypeText,     int16_t{9}};
  Generator gen(20261220);
  for (int16_t type : types) {
    for (Keyword keyword : kAllKeywords) {
      for (int trial = 0; trial < 60; ++trial) {
        const Variant item = gen.Item();
        // Built outside OutcomeOf, so an item that can't be tested must not raise here; its error
        // belongs to Matches, where it is compared. One predicate then serves eight records.
        const Predicate predicate(type, kTextWidth, keyword, item);
        for (int r = 0; r < 8; ++r) {
          const std::vector<std::byte> bytes = gen.Field(type, item);
          const Variant value = Decoded(type, bytes);
          const Outcome want = OutcomeOf([&] { return MatchValue(value, keyword, item); });
          const Outcome got = OutcomeOf([&] { return predicate.Matches(bytes.data()); });
          ASSERT_EQ(got, want) << "field type " << type << " value " << Describe(value)
                               << " keyword " << static_cast<int>(keyword) << " item "
                               << Describe(item);
        }
      }
    }
  }
}

// Scans of many records (tested several at a time, with quick tests in
// front of the full one) find the first and the last record that the test
// of each record alone finds, for every field type and keyword.
TEST_F(PredicateTest, ScansOfRandomRecordsAgreeWithTheTestOfEachRecord) {
  const int16_t types[] = {kTypeInteger, kTypeLong, kTypeCurrency, kTypeSingle,
                           kTypeDouble,  kTypeDate, kTypeText};
  Generator gen(1222);
  for (int16_t type : types) {
    // The size is cast without the floor of zero that Generator::Field applies, so only types with
    // a real stored size belong in the list above.
    const auto width = static_cast<size_t>(FieldSize(type, kTextWidth));
    for (Keyword keyword : kAllKeywords) {
      for (int trial = 0; trial < 30; ++trial) {
        const Variant item = gen.Item();
        const Predicate predicate(type, kTextWidth, keyword, item);
        const size_t stride = width + static_cast<size_t>(gen.Uniform(0, 5));
        const auto n = static_cast<size_t>(gen.Uniform(0, 13));
        // The last record has no gap after it, so the block ends exactly with its field: width 12,
        // stride 15 and 3 records take 2 * 15 + 12 = 42 bytes. Zero records need their own case
        // because n - 1 would wrap around.
        std::vector<std::byte> block(n == 0 ? 0 : (n - 1) * stride + width);
        std::vector<Outcome> each;
        for (size_t i = 0; i < n; ++i) {
          const std::vector<std::byte> bytes = gen.Field(type, item);
          std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(i * stride));
          each.push_back(OutcomeOf([&] { return predicate.Matches(block.data() + i * stride); }));
        }
        // The scan ends at the first record, in its order, that matches or
        // whose test fails.
        auto expected = [&](bool forwards) {
          for (size_t k = 0; k < n; ++k) {
            const size_t i = forwards ? k : n - 1 - k;
            // An error stops the scan just as a match does. With records "no match, error, match",
            // the forward scan must raise the error while the backward scan must succeed at the
            // last record. Success is written as true because the scans below report whether their
            // index was right.
            if (each[i].error || each[i].matched) return each[i].error ? each[i] : Outcome{true, std::nullopt};
          }
          return Outcome{true, std::nullopt};
        };
        auto index = [&](bool forwards) {
          for (size_t k = 0; k < n; ++k) {
            const size_t i = forwards ? k : n - 1 - k;
            // Records that raise are passed over here. That is harmless: when one comes before the
            // match, the scan throws and this index is never weighed.
            if (each[i].matched) return i;
          }
          // No match is reported as the record count, in both directions.
          return n;
        };
        // Comparing the index inside the call folds position and error into one Outcome, so a
        // single assertion covers both.
        const Outcome forward =
            OutcomeOf([&] { return predicate.FirstMatch(block.data(), stride, n) == index(true); });
        const Outcome backward =
            OutcomeOf([&] { return predicate.LastMatch(block.data(), stride, n) == index(false); });
        ASSERT_EQ(forward, expected(true)) << "type " << type << " keyword " << static_cast<int>(keyword) << " item "
                                 << Describe(item) << ", " << n << " records";
        ASSERT_EQ(backward, expected(false)) << "type " << type << " keyword " << static_cast<int>(keyword) << " item "
                                  << Describe(item) << ", " << n << " records";
      }
    }
  }
}

TEST_F(PredicateTest, FirstAndLastMatchOverStridedRecords) {
  // Records of 7 bytes with a 16-bit field at offset 3; matches at 2 and 5.
  constexpr size_t kStride = 7;
  const int16_t values[] = {1, 4, 9, 4, 0, 9, 3};
  // The bytes around each field are filled with 0x55, so a read at a wrong offset picks up values
  // that are not in the list.
  std::vector<std::byte> rows(kStride * std::size(values), std::byte{0x55});
  for (size_t i = 0; i < std::size(values); ++i) EncodeFixed16(&rows[i * kStride + 3], values[i]);

  const Predicate nine(kTypeInteger, 0, Keyword::kEqual, Variant(int16_t{9}));
  EXPECT_EQ(nine.FirstMatch(&rows[3], kStride, std::size(values)), 2u);
  EXPECT_EQ(nine.LastMatch(&rows[3], kStride, std::size(values)), 5u);
  // The first match lies just past the count, so this 2 is the count returned for no match, not
  // the position found above.
  EXPECT_EQ(nine.FirstMatch(&rows[3], kStride, 2), 2u) << "none among the first two";

  const Predicate absent(kTypeInteger, 0, Keyword::kEqual, Variant(int16_t{7}));
  EXPECT_EQ(absent.FirstMatch(&rows[3], kStride, std::size(values)), std::size(values));
  EXPECT_EQ(absent.LastMatch(&rows[3], kStride, std::size(values)), std::size(values));

  // A number orders before this text, so every record matches and the scans must stop at their
  // very first step, at 0 and at 6.
  const Predicate always(kTypeInteger, 0, Keyword::kLess, Variant("text"));
  EXPECT_EQ(always.FirstMatch(&rows[3], kStride, std::size(values)), 0u);
  EXPECT_EQ(always.LastMatch(&rows[3], kStride, std::size(values)), std::size(values) - 1);
}

TEST_F(PredicateTest, ScansFindTheFirstAndLastMatchAtEveryPosition) {
  // Runs of records are tested several at a time; whatever the count and
  // wherever the matches lie, the first and last in scan order must win.
  constexpr size_t kStride = 5;
  // The same value in three subtypes. The text "7" equals no integer field, so its scans must find
  // nothing whatever the records hold.
  for (const Variant& item : {Variant(int16_t{7}), Variant(7.0), Variant("7")}) {
    const Predicate seven(kTypeInteger, 0, Keyword::kEqual, item);
    for (size_t n = 0; n <= 13; ++n) {
      // Each bit of pattern marks one record as a hit. Up to 3 records every pattern runs; the
      // step then grows, to 4 for 12 and 13 records, to keep the number of runs down.
      for (unsigned pattern = 0; pattern < (1u << n); pattern += 1 + n / 4) {
        // The extra byte keeps the buffer from being empty when n is 0.
        std::vector<std::byte> rows(kStride * n + 1);
        size_t first = n, last = n;
        for (size_t i = 0; i < n; ++i) {
          const bool hit = ((pattern >> i) & 1) != 0 && !item.isText();
          // The others hold 100 to 112, so none equals 7 by accident.
          EncodeFixed16(&rows[i * kStride], hit ? int16_t{7} : static_cast<int16_t>(100 + i));
          if (hit && first == n) first = i;
          if (hit) last = i;
        }
        ASSERT_EQ(seven.FirstMatch(rows.data(), kStride, n), first) << n << " records, pattern " << pattern;
        ASSERT_EQ(seven.LastMatch(rows.data(), kStride, n), last) << n << " records, pattern " << pattern;
      }
    }
  }
}

TEST_F(PredicateTest, TextFieldsAreTrimmedBeforeTheyAreTested) {
  const std::string stored = "  Paris     ";  // 12 bytes
  const auto* field = reinterpret_cast<const std::byte*>(stored.data());
  EXPECT_TRUE(Predicate(kTypeText, kTextWidth, Keyword::kEqual, Variant("PARIS")).Matches(field));
  EXPECT_TRUE(Predicate(kTypeText, kTextWidth, Keyword::kStartLike, Variant("pa")).Matches(field));
  EXPECT_TRUE(Predicate(kTypeText, kTextWidth, Keyword::kEndLike, Variant("IS")).Matches(field));
  // The stored bytes do contain "s ", so this would match if the filler were not trimmed first;
  // the next line checks the front in the same way.
  EXPECT_FALSE(Predicate(kTypeText, kTextWidth, Keyword::kHasLike, Variant("s ")).Matches(field));
  EXPECT_FALSE(Predicate(kTypeText, kTextWidth, Keyword::kHasLike, Variant(" p")).Matches(field));

  // The same among many records, so that every scan path meets them.
  std::string rows;
  for (int i = 0; i < 9; ++i) {
    // Only row 6 matches. The "Pari" rows share its first four letters, so a test of the leading
    // bytes can't settle them, and row 6 begins with filler, so a test of its first byte must not
    // rule it out.
    std::string row = i == 6 ? "   paris" : i == 2 ? " Lyon" : "Pari" + std::to_string(i);
    row.resize(kTextWidth, ' ');
    rows += row;
  }
  const auto* first_row = reinterpret_cast<const std::byte*>(rows.data());
  for (Keyword k : {Keyword::kEqual, Keyword::kStartLike, Keyword::kEndLike, Keyword::kHasLike}) {
    const Predicate paris(kTypeText, kTextWidth, k, Variant(k == Keyword::kHasLike ? "ARIS" : "Paris"));
    EXPECT_EQ(paris.FirstMatch(first_row, kTextWidth, 9), 6u) << static_cast<int>(k);
    EXPECT_EQ(paris.LastMatch(first_row, kTextWidth, 9), 6u) << static_cast<int>(k);
  }
  // Row 0 is "Pari0", equal to the item apart from case, so the first unequal record is row 1.
  const Predicate not_lyon(kTypeText, kTextWidth, Keyword::kNotEqual, Variant("pari0"));
  EXPECT_EQ(not_lyon.FirstMatch(first_row, kTextWidth, 9), 1u);

  const std::string blank(kTextWidth, ' ');
  const auto* empty = reinterpret_cast<const std::byte*>(blank.data());
  // A field of nothing but filler trims to no text at all, which an Empty item equals.
  EXPECT_TRUE(Predicate(kTypeText, kTextWidth, Keyword::kEqual, Variant::Empty()).Matches(empty));
  EXPECT_FALSE(Predicate(kTypeText, kTextWidth, Keyword::kHasLike, Variant("")).Matches(empty));
}

TEST_F(PredicateTest, ItemsWithoutALengthOrTextFailOnlyWhenARecordIsTested) {
  // A null has no length; a date far outside the calendar has no text form.
  struct Row {
    Keyword keyword;
    Variant item;
  };
  const Row rows[] = {{Keyword::kStartLike, Variant::Null()},
                      {Keyword::kEndLess, Variant::Null()},
                      {Keyword::kHasLike, Variant::Date(1e300)},
                      {Keyword::kStartGreater, Variant::Date(-1e300)}};
  const std::string stored(kTextWidth, 'x');
  const auto* field = reinterpret_cast<const std::byte*>(stored.data());
  for (const Row& row : rows) {
    const Predicate p(kTypeText, kTextWidth, row.keyword, row.item);
    // Building the predicate and scanning zero records must both succeed; the error may come only
    // once a record is tested.
    EXPECT_EQ(p.FirstMatch(field, kTextWidth, 0), 0u) << "no record, no test, no error";
    const Outcome want = OutcomeOf([&] { return MatchValue(Variant(stored), row.keyword, row.item); });
    // Makes sure the reference really raises. Without this, two plain "no match" answers would
    // also agree and the row would prove nothing.
    ASSERT_TRUE(want.error.has_value()) << static_cast<int>(row.keyword);
    EXPECT_EQ(OutcomeOf([&] { return p.Matches(field); }), want) << static_cast<int>(row.keyword);
  }
  // The loop only compares the two sides with each other; this fixes the number itself.
  EXPECT_EQ(OutcomeOf([&] { return MatchValue(Variant("x"), Keyword::kStartLike, Variant::Null()); }).error, 94);
}

}  // namespace
}  // namespace tessel::search
