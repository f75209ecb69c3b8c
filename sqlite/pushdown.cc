#include "sqlite/pushdown.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/date_serial.hpp"
#include "engine/catalogue/field_def.hpp"
#include "sqlite/sql_values.hpp"

namespace tessel::sql {
namespace {

using search::Keyword;
using Verdict = Pushdown::Verdict;

bool IsNumber(const SqlValue& v) {
  return v.kind == SqlValue::Kind::kInteger || v.kind == SqlValue::Kind::kReal;
}

// SQLite's order of a real and an integer: exact, with no rounding of
// either side.
int CompareRealInteger(double r, int64_t i) {
  if (r < -9223372036854775808.0) return -1;
  if (r >= 9223372036854775808.0) return 1;
  const auto whole = static_cast<int64_t>(r);  // exact: r is in range
  if (whole != i) return whole < i ? -1 : 1;
  const double w = static_cast<double>(whole);  // an integral double, exact
  return r < w ? -1 : r > w ? 1 : 0;
}

int CompareSql(int64_t x, const SqlValue& c) {
  if (c.kind == SqlValue::Kind::kInteger) return (x > c.integer) - (x < c.integer);
  return -CompareRealInteger(c.real, x);
}

int CompareSql(double x, const SqlValue& c) {
  if (c.kind == SqlValue::Kind::kInteger) return CompareRealInteger(x, c.integer);
  return (x > c.real) - (x < c.real);
}

// Reals in the order of their values, as integers: keys of -0.0 and +0.0
// are neighbours, NaN has none.
int64_t KeyOfDouble(double d) {
  const auto bits = std::bit_cast<int64_t>(d);
  return bits >= 0 ? bits : -(bits & std::numeric_limits<int64_t>::max()) - 1;
}
double DoubleOfKey(int64_t key) {
  const int64_t bits = key >= 0 ? key : (-(key + 1)) | std::numeric_limits<int64_t>::min();
  return std::bit_cast<double>(bits);
}
int64_t KeyOfFloat(float f) {
  const auto bits = std::bit_cast<int32_t>(f);
  return bits >= 0 ? bits : -int64_t{bits & std::numeric_limits<int32_t>::max()} - 1;
}
float FloatOfKey(int64_t key) {
  const auto bits = static_cast<int32_t>(key >= 0 ? key : (-(key + 1)) | int64_t{1} << 31);
  return std::bit_cast<float>(bits);
}

// The first key of [a, b] for which pred holds, pred being false then true
// along the keys; nothing when it holds for none.
std::optional<int64_t> FirstTrue(int64_t a, int64_t b, const std::function<bool(int64_t)>& pred) {
  if (!pred(b)) return std::nullopt;
  while (a < b) {
    const auto mid =
        static_cast<int64_t>(static_cast<uint64_t>(a) + (static_cast<uint64_t>(b) - static_cast<uint64_t>(a)) / 2);
    if (pred(mid)) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return a;
}

// A field's stored values as ordered keys, with SQL's comparison of the
// value of each key against the constant and the engine item of a key.
struct Domain {
  int64_t first;
  int64_t last;
  std::function<int(int64_t)> compare;  // SQL: value of key against c
  std::function<Variant(int64_t)> item;
  bool hasNan;        // stored NaN reads as NULL in SQL
  bool distinctKeys;  // each key has its own SQL value
};

std::optional<Domain> NumericDomain(int16_t type, const SqlValue& c) {
  switch (type) {
    case kTypeInteger:
    case kTypeLong: {
      const bool narrow = type == kTypeInteger;
      return Domain{narrow ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min(),
                    narrow ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max(),
                    [c](int64_t k) { return CompareSql(k, c); },
                    [](int64_t k) { return Variant(static_cast<int32_t>(k)); }, false, true};
    }
    case kTypeCurrency:
      return Domain{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                    [c](int64_t k) { return CompareSql(CurrencyReal(k), c); },
                    [](int64_t k) { return Variant::Currency(k); }, false, false};
    case kTypeSingle:
      return Domain{KeyOfFloat(-INFINITY), KeyOfFloat(INFINITY),
                    [c](int64_t k) { return CompareSql(double{FloatOfKey(k)}, c); },
                    [](int64_t k) { return Variant(FloatOfKey(k)); }, true, true};
    case kTypeDouble:
      return Domain{KeyOfDouble(-INFINITY), KeyOfDouble(INFINITY),
                    [c](int64_t k) { return CompareSql(DoubleOfKey(k), c); },
                    [](int64_t k) { return Variant(DoubleOfKey(k)); }, true, true};
    default:
      return std::nullopt;
  }
}

Pushdown NoRows() { return Pushdown{Verdict::kNoRows, {}}; }

// The tests that keep exactly the keys lo..hi of the domain.
Pushdown Interval(const Domain& d, int64_t lo, int64_t hi) {
  if (lo > hi) return NoRows();
  Pushdown p{Verdict::kExact, {}};
  if (lo == hi) {
    p.tests.push_back({Keyword::kEqual, d.item(lo)});
    return p;
  }
  if (lo > d.first) p.tests.push_back({Keyword::kGreaterEqual, d.item(lo)});
  if (hi < d.last || d.hasNan) p.tests.push_back({Keyword::kLessEqual, d.item(hi)});
  return p;
}

Pushdown PlanNumeric(int16_t type, SqlOp op, const SqlValue& c) {
  if (c.kind == SqlValue::Kind::kNull) return NoRows();
  if (!IsNumber(c)) return {};
  const std::optional<Domain> domain = NumericDomain(type, c);
  if (!domain) return {};
  const Domain& d = *domain;
  const auto first_where = [&](auto pred) -> std::optional<int64_t> {
    return FirstTrue(d.first, d.last, [&](int64_t k) { return pred(d.compare(k)); });
  };
  // The keys at and above which the comparison is >= 0, and > 0.
  const std::optional<int64_t> ge = first_where([](int r) { return r >= 0; });
  const std::optional<int64_t> gt = first_where([](int r) { return r > 0; });
  switch (op) {
    case SqlOp::kGe: return ge ? Interval(d, *ge, d.last) : NoRows();
    case SqlOp::kGt: return gt ? Interval(d, *gt, d.last) : NoRows();
    case SqlOp::kLt:
      if (ge && *ge == d.first) return NoRows();
      return Interval(d, d.first, ge ? *ge - 1 : d.last);
    case SqlOp::kLe:
      if (gt && *gt == d.first) return NoRows();
      return Interval(d, d.first, gt ? *gt - 1 : d.last);
    case SqlOp::kEq: {
      if (!ge || (gt && *gt == *ge)) return NoRows();
      return Interval(d, *ge, gt ? *gt - 1 : d.last);
    }
    case SqlOp::kNe: {
      const bool none_equal = !ge || (gt && *gt == *ge);
      Pushdown p{Verdict::kExact, {}};
      if (!none_equal) {
        const int64_t hi = gt ? *gt - 1 : d.last;
        // The engine's <> leaves out the values equal to one item; that is
        // the whole equal run only when each key has its own value.
        if (hi != *ge && !d.distinctKeys) return {};
        p.tests.push_back({Keyword::kNotEqual, d.item(*ge)});
      }
      if (d.hasNan) p.tests.push_back({Keyword::kLessEqual, d.item(d.last)});
      return p;
    }
    default:
      return {};
  }
}

// Dates: the SQL form of a serial, or nothing (NULL) outside the range.
// Ordered as text, with "no form" after every text.
int CompareDateForm(double serial, const std::string& c) {
  char form[kIsoDateTimeSize];
  if (!FormatIsoDateTime(serial, form)) return 1;
  const int r = std::memcmp(form, c.data(), std::min(sizeof form, c.size()));
  if (r != 0) return r < 0 ? -1 : 1;
  return sizeof form < c.size() ? -1 : sizeof form > c.size() ? 1 : 0;
}

constexpr std::string_view kFirstOrderedDay = "1899-12-31";

Pushdown PlanDate(SqlOp op, SqlCollation collation, const SqlValue& c) {
  if (c.kind == SqlValue::Kind::kNull) return NoRows();
  if (c.kind != SqlValue::Kind::kText || collation != SqlCollation::kBinary) return {};
  if (c.text < kFirstOrderedDay) return {};
  // From serial 1 on the form grows with the serial; the top of the search
  // has no form, so every predicate below holds there.
  const int64_t a = KeyOfDouble(1.0);
  const int64_t b = KeyOfDouble(kMaxDateSerial + 1.0);
  const auto first_where = [&](auto pred) {
    return DoubleOfKey(*FirstTrue(a, b, [&](int64_t k) { return pred(CompareDateForm(DoubleOfKey(k), c.text)); }));
  };
  const double end = DoubleOfKey(*FirstTrue(a, b, [](int64_t k) {
    char form[kIsoDateTimeSize];
    return !FormatIsoDateTime(DoubleOfKey(k), form);
  }));
  const Variant before_first(kMinDateSerial - 1.0);  // every valid serial lies above
  const double ge = first_where([](int r) { return r >= 0; });
  const double gt = first_where([](int r) { return r > 0; });
  Pushdown p{Verdict::kExact, {}};
  const auto from = [&](double lo) {
    if (lo >= end) return NoRows();
    p.tests.push_back({Keyword::kGreaterEqual, Variant(lo)});
    p.tests.push_back({Keyword::kLess, Variant(end)});
    return p;
  };
  const auto below = [&](double hi) {
    p.tests.push_back({Keyword::kGreater, before_first});
    p.tests.push_back({Keyword::kLess, Variant(hi)});
    return p;
  };
  switch (op) {
    case SqlOp::kGe: return from(ge);
    case SqlOp::kGt: return from(gt);
    case SqlOp::kLt: return below(ge);
    case SqlOp::kLe: return below(gt);
    case SqlOp::kEq:
      if (ge >= gt) return NoRows();
      p.tests.push_back({Keyword::kGreaterEqual, Variant(ge)});
      p.tests.push_back({Keyword::kLess, Variant(gt)});
      return p;
    default:
      return {};
  }
}

bool IsAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Whether the engine's text order takes each ASCII letter of text as equal
// to its other case, as SQL's NOCASE and LIKE do.
bool EngineFoldsLettersOf(std::string_view text) {
  for (const char ch : text) {
    if (!IsAsciiLetter(ch)) continue;
    const char lower = static_cast<char>(ch | 0x20);
    const char upper = static_cast<char>(ch & ~0x20);
    if (CompareText(std::string_view(&lower, 1), std::string_view(&upper, 1)) != 0) return false;
  }
  return true;
}

Pushdown PlanText(SqlOp op, SqlCollation collation, const SqlValue& c) {
  if (c.kind != SqlValue::Kind::kText) return {};
  if (op == SqlOp::kEq) {
    if (collation == SqlCollation::kOther) return {};
    const std::optional<std::string> item = Utf8ToCp1252Exact(c.text);
    if (!item) return NoRows();
    if (collation == SqlCollation::kNocase && !EngineFoldsLettersOf(*item)) return {};
    return Pushdown{Verdict::kSuperset, {{Keyword::kEqual, Variant(*item)}}};
  }
  if (op != SqlOp::kLike && op != SqlOp::kGlob) return {};
  const std::string_view wildcards = op == SqlOp::kLike ? "%_" : "*?[";
  const size_t cut = c.text.find_first_of(wildcards);
  const std::string_view literal = std::string_view(c.text).substr(0, cut);
  if (literal.empty()) return {};
  const std::optional<std::string> item = Utf8ToCp1252Exact(literal);
  if (!item) return {};
  if (op == SqlOp::kLike && !EngineFoldsLettersOf(*item)) return {};
  const Keyword keyword = cut == std::string::npos ? Keyword::kEqual : Keyword::kStartLike;
  return Pushdown{Verdict::kSuperset, {{keyword, Variant(*item)}}};
}

}  // namespace

Pushdown PlanPushdown(const Column& column, SqlOp op, SqlCollation collation,
                      const SqlValue& value, bool currencyAsText) {
  if (column.type == kTypeText) return PlanText(op, collation, value);
  if (op == SqlOp::kLike || op == SqlOp::kGlob) return {};
  if (column.type == kTypeDate) return PlanDate(op, collation, value);
  if (column.type == kTypeCurrency && currencyAsText) return {};
  return PlanNumeric(column.type, op, value);
}

bool MayPush(const Column& column, SqlOp op, SqlCollation collation, bool currencyAsText) {
  if (column.type == kTypeText) {
    return op == SqlOp::kLike || op == SqlOp::kGlob ||
           (op == SqlOp::kEq && collation != SqlCollation::kOther);
  }
  if (op == SqlOp::kLike || op == SqlOp::kGlob) return false;
  if (column.type == kTypeDate) return op != SqlOp::kNe && collation == SqlCollation::kBinary;
  return !(column.type == kTypeCurrency && currencyAsText);
}

std::optional<RecordRange> RowidRange(SqlOp op, const SqlValue& value) {
  if (value.kind == SqlValue::Kind::kNull) return RecordRange{1, 0};
  if (!IsNumber(value)) return std::nullopt;
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max() - 1;
  const auto first_where = [&](auto pred) {
    return FirstTrue(1, kLast, [&](int64_t k) { return pred(CompareSql(k, value)); });
  };
  const int64_t ge = first_where([](int r) { return r >= 0; }).value_or(kLast + 1);
  const int64_t gt = first_where([](int r) { return r > 0; }).value_or(kLast + 1);
  switch (op) {
    case SqlOp::kEq: return RecordRange{ge, gt - 1};
    case SqlOp::kGe: return RecordRange{ge, kLast};
    case SqlOp::kGt: return RecordRange{gt, kLast};
    case SqlOp::kLt: return RecordRange{1, ge - 1};
    case SqlOp::kLe: return RecordRange{1, gt - 1};
    default: return std::nullopt;
  }
}

}  // namespace tessel::sql
