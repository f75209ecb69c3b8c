/*
 * Checks which constraints PlanPushdown hands to the engine, and that the tests it plans keep the
 * right stored values. One group of tests compares verdicts alone. Another encodes a value as a
 * field's bytes, plans a constraint for it and runs the plan through the engine's own
 * search::Predicate by way of Passes, so plan and scan are checked together. RowidRange takes no
 * column and is checked on its own at the end.
 */
#include "sqlite/pushdown.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/catalogue/field_def.hpp"
#include "engine/search/predicate.hpp"

namespace tessel::sql {
namespace {

using Verdict = Pushdown::Verdict;

// The size comes from FieldSize, so it agrees with the type and length given. Only text columns
// need a length here; the others leave it 0.
Column ColumnOf(int16_t type, int16_t length = 0) {
  Column c;
  c.index = 2;
  c.name = "F";
  c.type = type;
  c.length = length;
  c.size = FieldSize(type, length);
  return c;
}

SqlValue Int(int64_t i) { return {SqlValue::Kind::kInteger, i, 0, {}}; }
SqlValue Real(double d) { return {SqlValue::Kind::kReal, 0, d, {}}; }
SqlValue Text(std::string t) { return {SqlValue::Kind::kText, 0, 0, std::move(t)}; }
SqlValue Null() { return {}; }

// Whether the stored bytes pass every engine test of the pushdown.
bool Passes(const Pushdown& p, const Column& c, const std::byte* stored) {
  // This has to come before the loop: a plan with no tests passes every record there, which is
  // right for kNotPushed and the opposite of kNoRows.
  if (p.verdict == Verdict::kNoRows) return false;
  for (const EngineTest& t : p.tests) {
    if (!search::Predicate(c.type, c.length, t.keyword, t.item).Matches(stored)) return false;
  }
  return true;
}

// Copies the value's memory as it stands, so T must be the type the field stores: float for a
// single, double for a double or a date, int64_t in ten-thousandths for currency.
template <typename T>
std::vector<std::byte> Bytes(T v) {
  std::vector<std::byte> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

struct Case {
  const char* what;
  int16_t type;
  SqlOp op;
  SqlValue value;
  Verdict verdict;
};

TEST(PushdownTest, VerdictsFollowTheRule) {
  // Some rows rest on numbers. 40000 is above 32767, the largest 16-bit value. Near 9e14 doubles
  // lie 0.125 apart, so some 1250 currency values share one real, while 1e15 is past the currency
  // limit of about 9.22e14 and so differs from every stored value. In the text outside the code
  // page the first character, the euro sign, is in code page 1252 and the second is not; one such
  // character is enough.
  const Case cases[] = {
      {"integer against integer", kTypeInteger, SqlOp::kGt, Int(40), Verdict::kExact},
      {"integer against real", kTypeLong, SqlOp::kLe, Real(2.5), Verdict::kExact},
      {"integer = fraction matches nothing", kTypeLong, SqlOp::kEq, Real(2.5), Verdict::kNoRows},
      {"16-bit field beyond its range", kTypeInteger, SqlOp::kGt, Int(40000), Verdict::kNoRows},
      {"NULL on the right", kTypeDouble, SqlOp::kNe, Null(), Verdict::kNoRows},
      {"text on a numeric field: affinity decides", kTypeInteger, SqlOp::kGt, Text("40"), Verdict::kNotPushed},
      {"single = the double 0.1 holds for no single", kTypeSingle, SqlOp::kEq, Real(0.1), Verdict::kNoRows},
      {"currency <> a real many values round to", kTypeCurrency, SqlOp::kNe, Real(9e14), Verdict::kNotPushed},
      {"currency <> beyond its range", kTypeCurrency, SqlOp::kNe, Real(1e15), Verdict::kExact},
      {"currency < real", kTypeCurrency, SqlOp::kLt, Real(0.00005), Verdict::kExact},
      {"date from 1900 on", kTypeDate, SqlOp::kGe, Text("1990-01-01"), Verdict::kExact},
      {"date before 1900", kTypeDate, SqlOp::kLt, Text("1850-01-01"), Verdict::kNotPushed},
      {"date against a number", kTypeDate, SqlOp::kGt, Int(5), Verdict::kNotPushed},
      {"date <>", kTypeDate, SqlOp::kNe, Text("1990-01-01"), Verdict::kNotPushed},
      {"text =", kTypeText, SqlOp::kEq, Text("Paris"), Verdict::kSuperset},
      {"text = outside the code page", kTypeText, SqlOp::kEq, Text("\xe2\x82\xac\xe4\xb8\xad"), Verdict::kNoRows},
      {"text LIKE prefix", kTypeText, SqlOp::kLike, Text("pa%"), Verdict::kSuperset},
      {"text LIKE leading wildcard", kTypeText, SqlOp::kLike, Text("%ri"), Verdict::kNotPushed},
      {"text GLOB prefix", kTypeText, SqlOp::kGlob, Text("Pa*"), Verdict::kSuperset},
      {"text order is SQL's own", kTypeText, SqlOp::kLt, Text("M"), Verdict::kNotPushed},
      {"text against a number", kTypeText, SqlOp::kEq, Int(42), Verdict::kNotPushed},
  };
  for (const Case& c : cases) {
    const Column column = ColumnOf(c.type, c.type == kTypeText ? 10 : 0);
    EXPECT_EQ(PlanPushdown(column, c.op, SqlCollation::kBinary, c.value, false).verdict, c.verdict)
        << c.what;
  }
}

// Each constraint here would be pushed but for one thing: the collation in the first and third,
// the text form of currency in the last. NOCASE on a text column is the contrast that still goes
// to the engine.
TEST(PushdownTest, OtherCollationsAndCurrencyTextAreNotPushed) {
  EXPECT_EQ(PlanPushdown(ColumnOf(kTypeText, 5), SqlOp::kEq, SqlCollation::kOther, Text("a"), false).verdict,
            Verdict::kNotPushed);
  EXPECT_EQ(PlanPushdown(ColumnOf(kTypeText, 5), SqlOp::kEq, SqlCollation::kNocase, Text("a"), false).verdict,
            Verdict::kSuperset);
  EXPECT_EQ(PlanPushdown(ColumnOf(kTypeDate), SqlOp::kGe, SqlCollation::kNocase, Text("2000"), false).verdict,
            Verdict::kNotPushed);
  EXPECT_EQ(PlanPushdown(ColumnOf(kTypeCurrency), SqlOp::kGt, SqlCollation::kBinary, Int(1), true).verdict,
            Verdict::kNotPushed);
}

// Exact pushdowns keep exactly the stored values whose SQL form satisfies
// the comparison, at the edges where a careless conversion would not.
TEST(PushdownTest, ExactIntervalsKeepWhatSqlKeeps) {
  {
    // A single holding 0.1 is 0.100000001490116 to SQL: above the double 0.1.
    const Column c = ColumnOf(kTypeSingle);
    const auto stored = Bytes(0.1f);
    EXPECT_TRUE(Passes(PlanPushdown(c, SqlOp::kGt, SqlCollation::kBinary, Real(0.1), false), c, stored.data()));
    EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kLe, SqlCollation::kBinary, Real(0.1), false), c, stored.data()));
    // A NaN is NULL to SQL and satisfies nothing.
    const auto nan = Bytes(std::numeric_limits<float>::quiet_NaN());
    // NaN sorts last in the engine, so > and <> are the operators that would let it in if the
    // interval had no upper end.
    EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kGt, SqlCollation::kBinary, Real(0), false), c, nan.data()));
    EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kNe, SqlCollation::kBinary, Real(0), false), c, nan.data()));
  }
  {
    // 2^53 + 1 against the double 2^53: SQL compares them exactly.
    const Column c = ColumnOf(kTypeDouble);
    const auto stored = Bytes(9007199254740992.0);
    // This integer has no double of its own: it lies midway between 2^53 and 2^53 + 2 and would
    // round to 2^53. A plan that converted it first would lose the row for < and wrongly keep it
    // for =.
    const SqlValue above = Int(9007199254740993LL);
    EXPECT_TRUE(Passes(PlanPushdown(c, SqlOp::kLt, SqlCollation::kBinary, above, false), c, stored.data()));
    EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kEq, SqlCollation::kBinary, above, false), c, stored.data()));
  }
  {
    // Currency 0.0001 is the real 0.0001 to SQL; 0.00005 lies below it.
    const Column c = ColumnOf(kTypeCurrency);
    const auto one = Bytes(int64_t{1});
    const auto zero = Bytes(int64_t{0});
    // In stored units the constant is 0.5, between the two values 0 and 1. Rounded up to 0.0001 it
    // would make > drop the stored 1.
    const Pushdown p = PlanPushdown(c, SqlOp::kGt, SqlCollation::kBinary, Real(0.00005), false);
    EXPECT_TRUE(Passes(p, c, one.data()));
    EXPECT_FALSE(Passes(p, c, zero.data()));
  }
  {
    const Column c = ColumnOf(kTypeDate);
    const auto noon = Bytes(32874.5);  // 1990-01-01 12:00:00
    const auto before = Bytes(-20000.25);  // 1845, which "<" takes as a whole
    const auto nan = Bytes(std::numeric_limits<double>::quiet_NaN());
    const Pushdown eq = PlanPushdown(c, SqlOp::kEq, SqlCollation::kBinary, Text("1990-01-01 12:00:00"), false);
    // The verdict is checked too, because a plan without tests would also pass the next
    // expectation.
    EXPECT_EQ(eq.verdict, Verdict::kExact);
    EXPECT_TRUE(Passes(eq, c, noon.data()));
    // The bare day is a prefix of every text formed on that day and sorts before them all,
    // midnight included, so < leaves out the whole of 1 January.
    const Pushdown lt = PlanPushdown(c, SqlOp::kLt, SqlCollation::kBinary, Text("1990-01-01"), false);
    EXPECT_TRUE(Passes(lt, c, before.data()));
    EXPECT_FALSE(Passes(lt, c, noon.data()));
    EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kGt, SqlCollation::kBinary, Text("1990"), false), c, nan.data()));
  }
}

// These plans are only supersets, so what matters is that rows SQL returns get through. A row is
// expected to be refused only where its prefix differs even with letter case ignored.
TEST(PushdownTest, TextPushdownsContainSqlMatches) {
  const Column c = ColumnOf(kTypeText, 8);
  // Pads with blanks to 8 bytes, the length of the column above, as the field is stored.
  const auto stored = [](std::string s) {
    s.resize(8, ' ');
    return std::vector<std::byte>(reinterpret_cast<const std::byte*>(s.data()),
                                  reinterpret_cast<const std::byte*>(s.data()) + s.size());
  };
  const auto paris = stored("PARIS");
  const auto zurich = stored("Z\xfcrich");  // code page 1252
  EXPECT_TRUE(Passes(PlanPushdown(c, SqlOp::kLike, SqlCollation::kBinary, Text("par%"), false), c, paris.data()));
  // The same letter is one byte, fc, in the stored field and two, c3 bc, in the UTF-8 constant, so
  // this holds only if the constant is converted before the engine compares.
  EXPECT_TRUE(Passes(PlanPushdown(c, SqlOp::kEq, SqlCollation::kBinary, Text("Z\xc3\xbcrich"), false), c,
                     zurich.data()));
  EXPECT_FALSE(Passes(PlanPushdown(c, SqlOp::kGlob, SqlCollation::kBinary, Text("Lo*"), false), c, paris.data()));
}

TEST(PushdownTest, RowidRangesAreExact) {
  // Caps hi at 100 so that ranges without an upper limit can be compared. The cap only lowers hi,
  // so an empty range stays empty. A missing range becomes -1..-1, which is not empty, so the lo >
  // hi checks below fail on it.
  const auto range = [](SqlOp op, SqlValue v) {
    const auto r = RowidRange(op, v);
    return r ? std::make_pair(r->lo, std::min<int64_t>(r->hi, 100)) : std::make_pair(int64_t{-1}, int64_t{-1});
  };
  EXPECT_EQ(range(SqlOp::kEq, Int(5)), std::make_pair(int64_t{5}, int64_t{5}));
  EXPECT_EQ(range(SqlOp::kGt, Real(2.5)), std::make_pair(int64_t{3}, int64_t{100}));
  EXPECT_EQ(range(SqlOp::kLe, Real(2.5)), std::make_pair(int64_t{1}, int64_t{2}));
  // No whole number equals 2.5, and no record number lies below -4 since they start at 1. Both
  // give an empty range, not a missing one; only the text below gives none.
  EXPECT_EQ(range(SqlOp::kEq, Real(2.5)).first > range(SqlOp::kEq, Real(2.5)).second, true);
  EXPECT_EQ(range(SqlOp::kLt, Int(-4)).first > range(SqlOp::kLt, Int(-4)).second, true);
  EXPECT_FALSE(RowidRange(SqlOp::kEq, Text("5")).has_value());
}

}  // namespace
}  // namespace tessel::sql
