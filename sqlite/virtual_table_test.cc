// The extension as SQLite's shell and programs load it: columns, pushdown
// checked against SQLite's own evaluation, refusals, writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <fstream>
#include <string>

#include "automation/variant/locale.hpp"
#include "engine/testing/range_cases.hpp"
#include "sqlite/every_type_fixture.hpp"
#include "sqlite/shell_command.hpp"
#include "sqlite/sqlite_session.hpp"

namespace tessel::sql {
namespace {

namespace fs = std::filesystem;
using testing::Rows;
using testing::SqliteSession;

class VirtualTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessel_vtab_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    file_ = (dir_ / "every.tdb").string();
    testing::WriteEveryTypeFixture(file_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Create(const std::string& name, const std::string& options = "") {
    return "CREATE VIRTUAL TABLE " + name + " USING tessel('" + file_ + "'" + options + ")";
  }

  fs::path dir_;
  std::string file_;
};

TEST_F(VirtualTableTest, FieldsAreTypedColumnsAndRecordNumbersAreRowids) {
  SqliteSession s;
  s.Query(Create("c"));
  EXPECT_EQ(s.Query("SELECT rowid, * FROM c WHERE rowid = 2"),
            (Rows{{"i:2", "i:0", "t:Z\xc3\xbcrich", "i:-32768", "i:-2147483648", "r:-922337203685477.62",
                   "r:-3.3999999521443642e+38", "r:-1.7976931348623157e+308", "t:1850-02-03 10:00:00"}}));
  // SQLite's date functions read the date form, before 1900 and after.
  EXPECT_EQ(s.Query("SELECT date(Born, '+1 day'), strftime('%H:%M', Born) FROM c WHERE rowid IN (2, 6)"),
            (Rows{{"t:1850-02-04", "t:10:00"}, {"t:1899-12-30", "t:18:00"}}));
  EXPECT_EQ(s.One("SELECT group_concat(typeof(Pay)) FROM c WHERE rowid < 3"), "t:real,real");
  s.Query(Create("exact", ", currency=text"));
  EXPECT_EQ(s.Query("SELECT Pay FROM exact WHERE rowid IN (1, 2, 3)"),
            (Rows{{"t:1234.5678"}, {"t:-922337203685477.5808"}, {"t:922337203685477.5807"}}));
  EXPECT_EQ(s.One("SELECT count(*) FROM c"), "i:8");
}

// Each WHERE gives the same rows through the pushdown, without it, and on a
// native copy of the table: the pushdown never loses a row nor adds one.
TEST_F(VirtualTableTest, PushdownGivesSqlitesOwnAnswer) {
  SqliteSession s;
  s.Query(Create("c"));
  s.Query(Create("plain", ", pushdown=off"));
  s.Query("CREATE TABLE native AS SELECT rowid AS rid, * FROM plain");
  const char* const wheres[] = {
      "Age > 40", "Age >= 7.5", "Age = 7.0", "Age > '40'", "Age < '40'", "Age = NULL", "Age <> 7",
      "Pop BETWEEN -1 AND 7", "Pop < -2147483648", "Pop >= 2147483647.5",
      "Ratio = 0.1", "Ratio > 0.1", "Ratio < 0.100000001490116", "Ratio <> 0", "Ratio <= -3.4e38",
      "Ratio >= 1e-46", "Big < 9007199254740993", "Big <> 0", "Big > -1e308", "Big = -0.0",
      "Pay > 0.00005", "Pay = 1234.5678", "Pay <= -922337203685477", "Pay <> 0.0001", "Pay > 9e14",
      "Born < '1900'", "Born < '1899-12-31'", "Born >= '1899-12-31'", "Born = '2000-02-29 01:02:03'",
      "Born > '9999-12-31 23:59:58'", "Born <= '1980-05-01 12:30:00'", "Born = 0", "Born > 5",
      "City = 'paris'", "City = 'Paris' COLLATE NOCASE", "City LIKE 'PA%'", "City LIKE 'pa_is'",
      "City GLOB 'Pa*'", "City = 'Z\xc3\xbcrich'", "City = '\xe4\xb8\xad'", "City = ''",
      "City LIKE '%quoted%'", "City LIKE 'a\\tb%' ESCAPE '\\'", "City = 42", "City > 'M'", "City = 'a\tb,c\\d\"e''f'",
      "Deleted <> 0", "rowid BETWEEN 2 AND 4", "rowid > 6.5", "rowid = '3'",
      "Age > 0 AND City LIKE 'p%' AND Born >= '1950-01-01'", "Age < 0 OR Pop > 100",
      "Pop IN (7, 100, -1)", "rowid IN (2, 5, 9)",
  };
  // A stored table keeps no negative zero, hence Big + 0.0.
  const std::string columns = ", Deleted, City, Age, Pop, Pay, Ratio, Big + 0.0, Born FROM ";
  for (const char* where : wheres) {
    const std::string select = std::string(" WHERE ") + where;
    const Rows native = SqliteSession::Sorted(s.Query("SELECT rid" + columns + "native" + select));
    EXPECT_EQ(SqliteSession::Sorted(s.Query("SELECT rowid" + columns + "c" + select)), native) << where;
    EXPECT_EQ(SqliteSession::Sorted(s.Query("SELECT rowid" + columns + "plain" + select)), native) << where;
  }
  // A value bound after planning goes through the same rule.
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(s.db(), "SELECT count(*) FROM c WHERE Ratio > ?", -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_double(stmt, 1, 0.1);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), std::stoi(s.One("SELECT count(*) FROM native WHERE Ratio > 0.1").substr(2)));
  sqlite3_finalize(stmt);
}

TEST_F(VirtualTableTest, PushdownShowsInThePlanAndInRecordsPassed) {
  SqliteSession s;
  s.Query(Create("c"));
  s.Query(Create("plain", ", pushdown=off"));
  const Rows plan = s.Query("EXPLAIN QUERY PLAN SELECT City FROM c WHERE Age > 40 AND City LIKE 'p%'");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_NE(plan[0].back().find("Age > (engine, exact) AND City LIKE (engine, rechecked)"), std::string::npos)
      << plan[0].back();
  EXPECT_EQ(s.One("SELECT count(*) FROM c WHERE Pop = 7"), "i:1");
  EXPECT_EQ(s.One("SELECT tessel_records_passed('c')"), "i:1");
  EXPECT_EQ(s.One("SELECT count(*) FROM plain WHERE Pop = 7"), "i:1");
  EXPECT_EQ(s.One("SELECT tessel_records_passed('plain')"), "i:8");
  EXPECT_EQ(s.One("SELECT count(*) FROM c WHERE rowid = 3"), "i:1");
  EXPECT_EQ(s.One("SELECT tessel_records_passed('c')"), "i:2");
  // An IN list on a field is one scan that SQLite filters, not one per value.
  EXPECT_EQ(s.One("SELECT count(*) FROM c WHERE Age IN (7, 42, 100)"), "i:3");
  EXPECT_EQ(s.One("SELECT tessel_records_passed('c')"), "i:10");
  std::string error;
  s.TryQuery("SELECT tessel_records_passed('nosuch')", error);
  EXPECT_NE(error.find("no tessel table nosuch"), std::string::npos) << error;
}

TEST_F(VirtualTableTest, RefusesWhatItCannotReadWithClearErrors) {
  SqliteSession s;
  const std::string text = (dir_ / "notes.txt").string();
  std::ofstream(text) << "These are some notes, not a database at all.\n";
  const struct {
    std::string sql;
    std::string message;
  } cases[] = {
      {"CREATE VIRTUAL TABLE t USING tessel('" + text + "')", "is not a database file"},
      {"CREATE VIRTUAL TABLE t USING tessel('" + (dir_ / "missing.tdb").string() + "')",
       "error 53: File not found (no database file '" + (dir_ / "missing.tdb").string() + "')"},
      {"CREATE VIRTUAL TABLE t USING tessel('" + (dir_ / "none" / "x.tdb").string() + "')",
       "(no folder '" + (dir_ / "none").string() + "', so no database file"},
      {"CREATE VIRTUAL TABLE t USING tessel('" + dir_.string() + "')", "is a folder"},
      {"CREATE VIRTUAL TABLE t USING tessel()", "tessel needs a database file"},
      {Create("t", ", sideways"), "unknown option 'sideways'"},
      {"SELECT * FROM tessel('" + file_ + "')", "CREATE VIRTUAL TABLE name USING tessel('file.tdb')"},
  };
  for (const auto& c : cases) {
    std::string error;
    s.TryQuery(c.sql, error);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.sql << ": " << error;
  }
}

TEST_F(VirtualTableTest, WritesGoThroughTheEngineAndItsErrors) {
  SqliteSession s;
  s.Query(Create("ro"));
  std::string error;
  s.TryQuery("UPDATE ro SET Age = 1 WHERE rowid = 1", error);
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;

  s.Query(Create("w", ", writable"));
  s.Query("INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) "
          "VALUES('K\xc3\xb6ln', 12, 9, 2.5, 0.25, 3, '2024-02-29 08:00:00')");
  EXPECT_EQ(s.Query("SELECT rowid, Deleted, City, Age, Pay, Born FROM w WHERE rowid = 9"),
            (Rows{{"i:9", "i:0", "t:K\xc3\xb6ln", "i:12", "r:2.5", "t:2024-02-29 08:00:00"}}));
  s.Query("UPDATE w SET Age = Age + 1, City = 'Lyon' WHERE Pop = 9");
  EXPECT_EQ(s.Query("SELECT City, Age, Born FROM ro WHERE rowid = 9"),
            (Rows{{"t:Lyon", "i:13", "t:2024-02-29 08:00:00"}}));

  const struct {
    const char* sql;
    const char* message;
  } refused[] = {
      {"UPDATE w SET Age = 40000 WHERE rowid = 9", "Age: error 310"},
      {"UPDATE w SET City = '\xe4\xb8\xad' WHERE rowid = 9", "U+4E2D"},
      {"UPDATE w SET City = 'far too long for a field of twenty-four' WHERE rowid = 9", "City: error 310"},
      {"DELETE FROM w WHERE rowid = 9", "never removed"},
      {"INSERT INTO w(rowid, City) VALUES(50, 'x')", "rowid cannot be chosen"},
      {"UPDATE w SET rowid = 50 WHERE rowid = 9", "rowid cannot change"},
  };
  for (const auto& r : refused) {
    s.TryQuery(r.sql, error);
    EXPECT_NE(error.find(r.message), std::string::npos) << r.sql << ": " << error;
  }
  // Nothing refused reached the file.
  EXPECT_EQ(s.Query("SELECT count(*), max(rowid) FROM ro"), (Rows{{"i:9", "i:9"}}));
  EXPECT_EQ(s.Query("SELECT City, Age FROM ro WHERE rowid = 9"), (Rows{{"t:Lyon", "i:13"}}));
}

// A refused INSERT leaves nothing pending: the UPDATE after it changes its
// own record, and the next INSERT appends only its own values.
TEST_F(VirtualTableTest, ARefusedInsertLeavesNothingForTheNextWrite) {
  SqliteSession s;
  s.Query(Create("w", ", writable"));
  std::string error;
  for (const char* refused : {
           "INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) VALUES('a', 1, 1, 1, 1, 1, X'41')",
           "INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) VALUES('a', 1, 1, 1, 1, 1, NULL)",
           "INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) VALUES('a', 40000, 1, 1, 1, 1, '2000-01-01')",
       }) {
    s.TryQuery(refused, error);
    ASSERT_FALSE(error.empty()) << refused;
    s.Query("UPDATE w SET City = 'Lyon' WHERE rowid = 1");
    EXPECT_EQ(s.Query("SELECT count(*), max(rowid) FROM w"), (Rows{{"i:8", "i:8"}})) << refused;
    EXPECT_EQ(s.One("SELECT City FROM w WHERE rowid = 1"), "t:Lyon") << refused;
    s.Query("UPDATE w SET City = 'Nice' WHERE rowid = 1");
  }
  s.Query("INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) VALUES('b', 2, 2, 2, 2, 2, '2001-01-01')");
  EXPECT_EQ(s.Query("SELECT rowid, City, Age FROM w WHERE rowid > 8"), (Rows{{"i:9", "t:b", "i:2"}}));
  EXPECT_EQ(s.One("SELECT last_insert_rowid()"), "i:9");
}

// An UPDATE of record 1 ("Age = 2.0") and what comes of it: stored as
// `stored` says when it is a value as read back ("i:2"), else refused with
// error 310 and that reason, the column keeping what it held.
struct SetCase {
  const char* set;
  const char* stored;
};

void ExpectSetsOrRefusals(SqliteSession& s, std::initializer_list<SetCase> cases) {
  for (const SetCase& c : cases) {
    const std::string set = c.set, stored = c.stored;
    const std::string column = set.substr(0, set.find(' '));
    const std::string read = "SELECT " + column + " FROM w WHERE rowid = 1";
    const std::string before = s.One(read);
    std::string error;
    s.TryQuery("UPDATE w SET " + set + " WHERE rowid = 1", error);
    if (stored.find(':') == 1) {
      EXPECT_EQ(error, "") << set;
      EXPECT_EQ(s.One(read), stored) << set;
      continue;
    }
    EXPECT_EQ(error, "tessel: " + column + ": error 310: Invalid Field Information (" + stored + ")") << set;
    EXPECT_EQ(s.One(read), before) << set;
  }
}

// A REAL that a whole-number or currency column would round is refused with
// the column and why, and nothing is written; one it holds as given (a whole
// real, a price such as 19.99, a product off in its last bit) is stored.
TEST_F(VirtualTableTest, ARealAColumnWouldRoundIsRefusedNotRounded) {
  SqliteSession s;
  s.Query(Create("w", ", writable"));
  ExpectSetsOrRefusals(s, {
      {"Age = 2.0", "i:2"},
      {"Pop = -3e6", "i:-3000000"},
      {"Pay = 19.99", "r:19.989999999999998"},  // the double nearest 19.99
      {"Pay = 0.1 + 0.2", "r:0.29999999999999999"},
      {"Pay = 19.99 * 3", "r:59.969999999999999"},
      {"Age = 1.5", "1.5 is not a whole number; the field holds whole numbers only"},
      {"Pop = 7 / 2.0", "3.5 is not a whole number; the field holds whole numbers only"},
      {"Pay = 0.12345", "0.12345 has more than four decimal places; the field holds ten-thousandths"},
      {"Ratio = 1e-50", "1e-50 is nearer 0 than a single field keeps any number but 0 (1e-45); a double field holds it"},
      {"Ratio = 0.1", "r:0.10000000149011612"},  // single precision, as the field keeps it
      // A text the assignment would read as another number: the locale's
      // grouping takes '1,5' for 15.
      {"Pop = '1,500'", "i:1500"},
      {"Pop = '1,5'",
       "'1,5' has a thousands separator ',' that does not group digits in threes (the decimal "
       "separator is '.')"},
      {"Age = '2.5'", "'2.5' is not a whole number; the field holds whole numbers only"},
      // A text it reads as no number at all.
      {"Age = 'many'", "'many' reads as no number"},
      // A text wider than its column, and one that just fits.
      {"City = 'Llanfairpwllgwyngyllgogerych'", "28 characters, more than the field's 24"},
      {"City = 'Llanfairpwllgwyngyllgog'", "t:Llanfairpwllgwyngyllgog"},
  });
  std::string error;
  s.TryQuery("INSERT INTO w(City, Age, Pop, Pay, Ratio, Big, Born) VALUES('a', 2.5, 1, 1, 1, 1, '2000-01-01')",
             error);
  EXPECT_NE(error.find("Age: error 310"), std::string::npos) << error;
  // A number or date column left out is named, where Update said "Not Date".
  s.TryQuery("INSERT INTO w(City, Age, Pop, Pay, Ratio, Big) VALUES('a', 2, 1, 1, 1, 1)", error);
  EXPECT_EQ(error, "tessel: Born: error 310: Invalid Field Information (not given, or NULL: a number "
                   "or date column has no empty value and holds no NULL)");
  EXPECT_EQ(s.One("SELECT count(*) FROM w"), "i:8");
}

// A TEXT at the bounds of a number or date column is taken as the field's
// assignment takes it, or refused with why: beyond the range, which is given.
// A number beyond it says the same.
TEST_F(VirtualTableTest, ValuesAtEachBoundAreTakenOrRefusedWithTheRange) {
  const std::string bounds = (dir_ / "bounds.tdb").string();
  {
    Tessel db;
    tessel::testing::CreateBoundsFile(db, bounds);
  }
  SqliteSession s;
  s.Query("CREATE VIRTUAL TABLE b USING tessel('" + bounds + "', writable)");
  s.Query("INSERT INTO b(I, L, C, S, D, W) VALUES(0, 0, 0, 0, 0, '2000-01-01')");
  const auto expect = [&](const std::string& column, const std::string& value, const char* reason) {
    std::string error;
    s.TryQuery("UPDATE b SET " + column + " = " + value + " WHERE rowid = 1", error);
    EXPECT_EQ(error, reason ? "tessel: " + column + ": error 310: Invalid Field Information (" + reason + ")" : "")
        << column << " = " << value;
  };
  for (const tessel::testing::RangeCase& c : tessel::testing::RangeCases()) {
    expect(c.field, "'" + std::string(c.text) + "'", c.reason);
  }
  expect("I", "-32768", nullptr);
  expect("I", "32768", "32768 is outside the field's range, -32768 to 32767");
  expect("L", "2147483648", "2147483648 is outside the field's range, -2147483648 to 2147483647");
  expect("C", "922337203685477", nullptr);
  expect("C", "922337203685478",
         "922337203685478 is outside the field's range, -922337203685477.5808 to 922337203685477.5807");
  // An integer beyond currency's range is quoted as given, not as the double it became.
  expect("C", "1000000000000000",
         "1000000000000000 is outside the field's range, -922337203685477.5808 to 922337203685477.5807");
  expect("L", "-1000000000000000000",
         "-1000000000000000000 is outside the field's range, -2147483648 to 2147483647");
  // Beyond currency an integer is the double that is it exactly, or refused.
  expect("D", "1180591620717411303424", nullptr);  // 2^70, read by SQLite as a REAL
  expect("D", "4611686018427387904", nullptr);     // 2^62
  expect("D", "9223372036854775807",
         "9223372036854775807 is outside currency's range, -922337203685477.5808 to 922337203685477.5807, and "
         "no double is exactly it: no number field holds it");
  expect("L", "4611686018427387904", "4611686018427387904 is outside the field's range, -2147483648 to 2147483647");
  expect("S", "-3.4028235e38", nullptr);
  expect("S", "-3.5e38", "-3.5e+38 is outside the field's range, -3.4028235e+38 to 3.4028235e+38");
  // SQLite reads 1e999 as infinity, which the field took and Update refused
  // without naming it.
  expect("D", "1e999", "inf is not a finite number; no number field holds it");
  expect("W", "45000", "45000 is a number, and the field holds dates: give a date or its text");
  EXPECT_EQ(s.One("SELECT count(*) FROM b"), "i:1");
}

// SQL is the same in every locale: under de-DE, whose forms read '1.5' as 15
// and '1/2/2020' as 1 February, a TEXT for a number column reads with a
// decimal point and one for a date column not in the ISO form by the en-US
// forms. The extension takes its locale from the environment it is loaded
// in, so the sqlite3 shell is run under de-DE for it.
TEST_F(VirtualTableTest, ATextNumberOrDateReadsTheSameInEveryLocale) {
  try {
    ScopedLocale german("de_DE.UTF-8");
  } catch (const std::invalid_argument&) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  const std::string shell =
      "LC_ALL=de_DE.UTF-8 sqlite3 -batch :memory: " + testing::ShellQuote(std::string(".load ") + TESSEL_SQLITE_EXTENSION);
  if (testing::RunShell(shell + " 'SELECT 1' 2>/dev/null").output != "1\n") {
    GTEST_SKIP() << "the sqlite3 shell cannot load this build's extension (a sanitizer build needs the "
                    "runtime of its program)";
  }
  // Each run is a session of its own over the same file; the shell stops at
  // the first statement that fails.
  const auto run = [&](const std::string& sql) {
    return testing::RunShell(shell + " " + testing::ShellQuote(Create("w", ", writable")) + " " +
                             testing::ShellQuote(sql) + " 2>&1");
  };
  EXPECT_EQ(run("UPDATE w SET Ratio = '1.5', Pop = '1,500', Born = '1/2/2020' WHERE rowid = 1").output, "");
  EXPECT_EQ(run("SELECT Ratio, Pop, Born FROM w WHERE rowid = 1").output, "1.5|1500|2020-01-02 00:00:00\n");
  const auto refused = run("UPDATE w SET Ratio = '1,5' WHERE rowid = 1");
  EXPECT_NE(refused.output.find("'1,5' has a thousands separator ','"), std::string::npos) << refused.output;
  EXPECT_EQ(run("SELECT Ratio FROM w WHERE rowid = 1").output, "1.5\n");
}

// A date column's TEXT in the ISO form is read exactly, in every locale; one
// of that form that names no day is refused with why, where the locale's
// rules read "0012-01-02" as a day of 2002 (1 December under en-US, 12
// January under de-DE). Other forms are read by the en-US rules.
TEST_F(VirtualTableTest, AnIsoDateIsReadExactlyOrRefused) {
  SqliteSession s;
  s.Query(Create("w", ", writable"));
  ExpectSetsOrRefusals(s, {
      {"Born = '2024-02-29T08:00'", "t:2024-02-29 08:00:00"},
      {"Born = '2024-02-29 08:00:01'", "t:2024-02-29 08:00:01"},
      {"Born = '1/2/2020'", "t:2020-01-02 00:00:00"},
      {"Born = '0012-01-02'", "'0012-01-02' is a day of the year 12, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"Born = '2023-02-29'", "'2023-02-29' is no day between 0100-01-01 and 9999-12-31"},
      {"Born = 'soon'", "'soon' reads as no date"},
      {"Born = '2024-01-01 10:00Z'",
       "'2024-01-01 10:00Z' carries a time zone, which a date field cannot keep: give the local date and time"},
  });
}

// An UPDATE writes the columns it sets and leaves every other stored value
// as it was, even one whose SQL form is rounded: a currency of more digits
// than a real holds.
TEST_F(VirtualTableTest, AnUpdateLeavesTheColumnsItDoesNotSet) {
  SqliteSession s;
  s.Query(Create("w", ", writable"));
  s.Query(Create("exact", ", currency=text, writable"));
  s.Query("INSERT INTO exact(City, Age, Pop, Pay, Ratio, Big, Born) "
          "VALUES('Bern', 1, 2, '90071992547409.9993', 0.5, 0.25, '2001-02-03 04:05:06')");
  const std::string everything =
      "SELECT rowid, Deleted, Age, Pop, Pay, Ratio, Big, Born FROM exact WHERE rowid > 3";
  const Rows before = s.Query(everything);
  ASSERT_EQ(before.back()[4], "t:90071992547409.9993");
  // Records 2 and 3 hold the extreme reals, whose text form the object's
  // Update check does not read back as a number; they are left out here.
  s.Query("UPDATE w SET City = 'Lyon' WHERE rowid > 3");
  EXPECT_EQ(s.Query(everything), before);
  EXPECT_EQ(s.One("SELECT count(*) FROM w WHERE City = 'Lyon'"), "i:6");
}

// The table only reads unless it is opened writable: a file its user may
// read but not write is a table like any other, and writing to it fails
// with a reason. As root the shell runs as nobody, whom the mode binds.
TEST_F(VirtualTableTest, ReadsAFileItMayNotWrite) {
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string as = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
  const std::string shell = as + "sqlite3 :memory: " + testing::ShellQuote(std::string(".load ") + TESSEL_SQLITE_EXTENSION);
  if (testing::RunShell(shell + " 'SELECT 1' 2>/dev/null").output != "1\n") {
    GTEST_SKIP() << "the sqlite3 shell cannot load this build's extension as "
                 << (as.empty() ? "this user" : "nobody") << " (a sanitizer build needs the runtime of its program)";
  }
  const auto read = testing::RunShell(shell + " " + testing::ShellQuote("CREATE VIRTUAL TABLE c USING tessel('" + file_ + "')") +
                                      " 'SELECT count(*), max(Pop) FROM c' 2>&1");
  EXPECT_EQ(read.output, "8|2147483647\n");
  const auto write = testing::RunShell(
      shell + " " + testing::ShellQuote("CREATE VIRTUAL TABLE c USING tessel('" + file_ + "', writable)") +
      " 'UPDATE c SET Age = 1 WHERE rowid = 1' 2>&1");
  EXPECT_NE(write.status, 0);
  EXPECT_NE(write.output.find("cannot open '" + file_ + "' for writing"), std::string::npos) << write.output;
}

}  // namespace
}  // namespace tessel::sql
