// Which of SQL's constraints on a column the engine's compiled scan answers,
// and how.
//
// THE RULE. A constraint goes to the engine only as engine tests whose
// matches contain every row SQL would return; so pushing down can never
// lose a row. Where the tests match exactly the rows SQL would return, the
// constraint is exact and SQLite skips its own check; otherwise SQLite
// checks each row the engine lets through.
//
// Numbers (integer, currency as a real, single and double fields) against
// an integer or real value: exact. The set of stored values for which SQL's
// comparison holds is worked out in the field's own domain, where both
// orders agree, as an interval of stored values found by bisection with
// SQL's own comparison (integers against reals exactly, as SQLite compares
// them). Its ends become engine items of the field's own type, which the
// scan compares without conversion: so a real never rounds into a single's
// precision, a currency never rounds to four places, and a 2^53 + 1 is not
// a 2^53. A stored NaN, which SQL sees as NULL and which satisfies no
// comparison, sorts after every number in the engine: every interval of a
// real field is closed above (at +infinity if need be) to leave it out.
// NULL on the right matches nothing. Text or a blob on the right is not
// pushed: SQL's type affinity may read '40' as 40 or leave it text.
//
// Dates, whose SQL form is ISO 8601 text, against text under the binary
// collation: exact, from 31 December 1899 on. The fixed-width form sorts
// as the serial does for serials of 1 and more; every earlier serial (the
// negative ones keep their time of day as a positive fraction, so they do
// not sort chronologically) forms a text below "1899-12-31" and lies in the
// interval's lower part as a whole. A constant below "1899-12-31" is not
// pushed; nor are numbers, other collations or "<>".
//
// Text against text: only = (binary or NOCASE), LIKE and GLOB, with SQLite
// rechecking. The engine's = ignores letter case in the locale's order, so
// it holds for every pair SQL calls equal; LIKE 'x%' and GLOB 'x*' become
// STARTLIKE of the literal prefix (= when there is no wildcard). Where SQL
// folds ASCII letters (NOCASE, LIKE), each letter of the constant is
// checked to be equal to its other case in the engine's order first (not so
// in every locale). A constant with a character outside code page 1252
// equals no stored text, whose SQL form comes from that code page: = then
// matches no row; LIKE and GLOB are not pushed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "engine/search/keywords.hpp"
#include "sqlite/table_file.hpp"

namespace tessel::sql {

enum class SqlOp : uint8_t { kEq, kNe, kLt, kLe, kGt, kGe, kLike, kGlob };
enum class SqlCollation : uint8_t { kBinary, kNocase, kOther };

// A value on the right of a constraint, as SQLite holds it.
struct SqlValue {
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // UTF-8, for kText
};

// One test of the engine's scan: the field matches keyword with item.
struct EngineTest {
  search::Keyword keyword;
  Variant item;
};

struct Pushdown {
  enum class Verdict : uint8_t {
    kNotPushed,  // every record goes to SQLite
    kSuperset,   // the tests keep every row SQL returns; SQLite rechecks
    kExact,      // the tests keep exactly the rows SQL returns
    kNoRows,     // SQL returns no row whatever the file holds
  };
  Verdict verdict = Verdict::kNotPushed;
  std::vector<EngineTest> tests;  // all must match
};

// The pushdown of `column OP value`. currencyAsText: currency columns are
// exact decimal text (not pushed).
Pushdown PlanPushdown(const Column& column, SqlOp op, SqlCollation collation,
                      const SqlValue& value, bool currencyAsText);

// Whether some right-hand value could be pushed for this column and
// operator, for planning before the value is known.
bool MayPush(const Column& column, SqlOp op, SqlCollation collation, bool currencyAsText);

// The record numbers (from 1) that `rowid OP value` leaves, exactly, as
// lo..hi (empty when lo > hi); nothing when the value is not a number.
struct RecordRange {
  int64_t lo;
  int64_t hi;
};
std::optional<RecordRange> RowidRange(SqlOp op, const SqlValue& value);

}  // namespace tessel::sql
