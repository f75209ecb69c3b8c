// The variant's conversion and order rules along every path a value takes:
// the variant itself, a Field assignment that stores it, and a find that
// compares stored values with an item (the compiled scan and MatchValue
// agreeing on each record).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/search/match.hpp"
#include "engine/search/predicate.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

constexpr int16_t kTextWidth = 20;

// The error number a call raised, or nullopt.
template <typename F>
std::optional<int32_t> ErrorOf(F f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return std::nullopt;
}

// One database of one field of the given type, on an in-memory host.
class OneField {
 public:
  explicit OneField(int16_t type) : type_(type) {
    Tessel maker(env_);
    maker.StartCreate();
    std::string name = "F";
    int16_t t = type;
    int16_t length = type == kTypeText ? kTextWidth : 0;
    maker.AddField(name, t, length);
    std::string path = path_;
    int16_t overwrite = 0;
    maker.CreateDataBase(path, overwrite);
    std::string p = path_;
    db_.OpenDataBase(p);
  }

  // Assigns the value through Field in a new record and appends it: the
  // stored value, or the error number of the assignment.
  std::variant<Variant, int32_t> Append(Variant value) {
    db_.AddNew();
    try {
      db_.put_Field(Variant("F"), value);
    } catch (const Error& e) {
      return e.number();
    }
    db_.Update();
    return db_.get_Field(Variant("F"));
  }

  // The record FindFirst stops at, 0 when nothing matches.
  int32_t FindFirst(const char* comparison, Variant item) {
    std::string f = "F", c = comparison;
    db_.FindFirst(f, c, item);
    return db_.get_NoMatch() ? 0 : db_.get_Record();
  }

 private:
  int16_t type_;
  host::MemEnv env_;
  Tessel db_{env_};
  std::string path_ = "paths.tdb";
};

// Whether the compiled test and MatchValue give the same answer for the
// value stored in a field of the type.
::testing::AssertionResult ScanAgrees(int16_t type, const Variant& stored, search::Keyword keyword,
                                      const Variant& item) {
  std::vector<std::byte> bytes(static_cast<size_t>(FieldSize(type, kTextWidth)));
  EncodeField(type, kTextWidth, stored, bytes.data());
  const Variant decoded = DecodeField(type, kTextWidth, bytes.data(), bytes.size());
  const bool want = search::MatchValue(decoded, keyword, item);
  const bool got = search::Predicate(type, kTextWidth, keyword, item).Matches(bytes.data());
  if (want == got) return ::testing::AssertionSuccess() << (got ? "matches" : "does not match");
  return ::testing::AssertionFailure() << "MatchValue says " << want << ", the compiled scan " << got;
}

class VariantPaths : public ::testing::Test {
 protected:
  ScopedLocale locale_{EnUsLocale()};
};

// Dates read from text: the order of three numbers and times among them.
struct DateRow {
  const char* text;
  std::optional<double> serial;  // nullopt: no date
};

void CheckDates(const std::vector<DateRow>& rows) {
  OneField table(kTypeDate);
  int32_t record = 0;
  for (const DateRow& row : rows) {
    SCOPED_TRACE(row.text);
    const Variant text(row.text);
    const auto stored = table.Append(text);
    if (!row.serial) {
      EXPECT_EQ(ErrorOf([&] { (void)text.ChangeType(VarType::kDate); }), 13);
      EXPECT_FALSE(text.IsDate());
      EXPECT_EQ(std::get<int32_t>(stored), 310) << "the assignment refuses it";
      continue;
    }
    ++record;
    EXPECT_DOUBLE_EQ(text.ChangeType(VarType::kDate).date(), *row.serial);
    ASSERT_TRUE(std::holds_alternative<Variant>(stored));
    EXPECT_TRUE(std::get<Variant>(stored) == Variant::Date(*row.serial));
    // Each serial is stored once, so the find stops at this very record.
    EXPECT_EQ(table.FindFirst("=", Variant::Date(*row.serial)), record);
  }
}

TEST_F(VariantPaths, DatesOfThreeNumbersAndTimesAmongThem) {
  CheckDates({{"14 2 3", 41673},
              {"13/2/3", 41308},
              {"1 2 3", 37623},
              {"25/12/2020", 44190},
              {"1/2/1990 12:30:45", 32875.521354166666},
              {"1 2.3 4", std::nullopt},
              {"1 2 am 3", std::nullopt},
              {"1/2.5/1990", std::nullopt},
              {"0.0", std::nullopt}});
}

TEST_F(VariantPaths, GermanDatesKeepTheirDayFirstOrder) {
  ScopedLocale german("de_DE");
  CheckDates({{"14.2.3", 37666}, {"2014.2.3", 41673}, {"1 2:3 4", std::nullopt}});
}

// Reals become currency by the exact product with 10,000, rounded half to
// even, on every path: ChangeType, Field assignment, Compare and the find.
TEST_F(VariantPaths, RealsBecomeCurrencyByTheExactProduct) {
  struct Row {
    double real;
    std::optional<int64_t> scaled;  // nullopt: overflow
  };
  const Row rows[] = {{0.00005, 1},
                      {0.00025, 3},
                      {0.00035, 3},
                      {100.00005, 1000001},
                      {0.03125, 312},
                      {0.09375, 938},
                      {922337203685476.0, 9223372036854760000},
                      {-922337203685477.5, -9223372036854775000},
                      {-922337203685477.6, std::nullopt},
                      {922337203685478.0, std::nullopt}};
  OneField table(kTypeCurrency);
  std::vector<int64_t> appended;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.real);
    const Variant real(row.real);
    const auto stored = table.Append(real);
    if (!row.scaled) {
      EXPECT_EQ(ErrorOf([&] { (void)real.ChangeType(VarType::kCy); }), 6);
      EXPECT_EQ(std::get<int32_t>(stored), 310);
      continue;
    }
    appended.push_back(*row.scaled);
    const Variant currency = Variant::Currency(*row.scaled);
    EXPECT_TRUE(real.ChangeType(VarType::kCy) == currency);
    EXPECT_TRUE(std::get<Variant>(stored) == currency);
    EXPECT_EQ(Compare(currency, real), CompareResult::kEqual);
    EXPECT_EQ(Compare(Variant::Currency(*row.scaled - 1), real), CompareResult::kLess);
    // The first record holding that currency value.
    const auto first = std::find(appended.begin(), appended.end(), *row.scaled) - appended.begin();
    EXPECT_EQ(table.FindFirst("=", real), first + 1);
    for (search::Keyword k : {search::Keyword::kEqual, search::Keyword::kLess, search::Keyword::kGreaterEqual}) {
      for (int64_t near : {*row.scaled - 1, *row.scaled, *row.scaled + 1}) {
        EXPECT_TRUE(ScanAgrees(kTypeCurrency, Variant::Currency(near), k, real)) << near;
      }
    }
  }
  // A real beyond the range is beyond every currency value.
  EXPECT_EQ(Compare(Variant::Currency(std::numeric_limits<int64_t>::min()), Variant(-922337203685477.6)),
            CompareResult::kGreater);
  EXPECT_TRUE(ScanAgrees(kTypeCurrency, Variant::Currency(std::numeric_limits<int64_t>::min()),
                         search::Keyword::kGreater, Variant(-922337203685477.6)));
}

// Texts: letters written as two equal the two, and symbols order as word
// sorting orders them, in the variant, in stored values and in finds.
struct TextRow {
  const char* value;
  const char* item;
  CompareResult order;  // of value against item
};

void CheckTextOrder(const std::vector<TextRow>& rows) {
  OneField table(kTypeText);
  std::vector<std::string> appended;
  for (const TextRow& row : rows) {
    SCOPED_TRACE(std::string(row.value) + " against " + row.item);
    const Variant value(row.value);
    const Variant item(row.item);
    EXPECT_EQ(Compare(value, item), row.order);
    const auto stored = table.Append(value);
    ASSERT_TRUE(std::holds_alternative<Variant>(stored));
    EXPECT_TRUE(std::get<Variant>(stored) == value);
    appended.push_back(row.value);
    for (search::Keyword k : {search::Keyword::kEqual, search::Keyword::kNotEqual, search::Keyword::kLess,
                              search::Keyword::kGreater, search::Keyword::kStartLike,
                              search::Keyword::kEndLike, search::Keyword::kStartGreater,
                              search::Keyword::kEndLess, search::Keyword::kHasLike}) {
      EXPECT_TRUE(ScanAgrees(kTypeText, value, k, item)) << static_cast<int>(k);
    }
    EXPECT_EQ(search::MatchValue(value, search::Keyword::kEqual, item), row.order == CompareResult::kEqual);
    EXPECT_EQ(search::MatchValue(value, search::Keyword::kLess, item), row.order == CompareResult::kLess);
  }
  // The find stops at the first stored text equal to each item.
  for (const TextRow& row : rows) {
    int32_t want = 0;
    for (size_t i = 0; i < appended.size() && want == 0; ++i) {
      if (Compare(Variant(appended[i]), Variant(row.item)) == CompareResult::kEqual) want = static_cast<int32_t>(i + 1);
    }
    EXPECT_EQ(table.FindFirst("=", Variant(row.item)), want) << row.item;
  }
}

const std::vector<TextRow> kTextRows = {
    {"Stra\xDF" "e", "STRASSE", CompareResult::kEqual},
    {"STRASSE", "stra\xDF" "e", CompareResult::kEqual},
    {"\xC6ther", "aether", CompareResult::kEqual},
    {"\x9C" "uvre", "OEUVRE", CompareResult::kEqual},
    {"\xDE" "orn", "thorn", CompareResult::kEqual},
    {"Stra\xDF" "e", "Strasser", CompareResult::kLess},
    {"a#b", "a.b", CompareResult::kLess},
    {"a_b", "a.b", CompareResult::kGreater},
    {"x@", "x#", CompareResult::kGreater},
    {"x:", "x;", CompareResult::kLess},
    {"x%", "x&", CompareResult::kLess},
    {"x^", "x_", CompareResult::kLess},
    {"co-op", "coop", CompareResult::kGreater},
    {"co-op", "cop", CompareResult::kLess},
};

TEST_F(VariantPaths, TextOrderOfLettersWrittenAsTwoAndOfSymbols) { CheckTextOrder(kTextRows); }

TEST_F(VariantPaths, GermanTextOrderOfLettersWrittenAsTwoAndOfSymbols) {
  ScopedLocale german("de_DE");
  CheckTextOrder(kTextRows);
}

}  // namespace
}  // namespace tessel
