// The same questions asked of a database file three ways, with the same
// answers: the command line's find, SQL through the virtual table (and the
// SQLite table that export --sqlite writes), and a PostgreSQL server loaded
// by export --sql. The fixture holds every type, accents, each type's
// extremes and dates before 1900.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/records/field_codec.hpp"
#include "sqlite/every_type_fixture.hpp"
#include "sqlite/postgres_server.hpp"
#include "sqlite/sqlite_session.hpp"

namespace tessel::sql {
namespace {

namespace fs = std::filesystem;
using testing::PostgresServer;
using testing::RunShell;
using testing::ShellQuote;
using testing::SqliteSession;

struct Question {
  const char* field;
  const char* keyword;
  const char* item;
  const char* sqlite;    // WHERE over the virtual table
  const char* postgres;  // WHERE over the loaded table
  size_t rows;           // how many records answer it
};

const Question kQuestions[] = {
    {"Age", ">", "40", "Age > 40", "\"Age\" > 40", 3},
    {"Pop", "<=", "0", "Pop <= 0", "\"Pop\" <= 0", 3},
    {"Pay", ">=", "1000.5", "Pay >= 1000.5", "\"Pay\" >= 1000.5", 2},
    {"Ratio", "<", "0", "Ratio < 0", "\"Ratio\" < 0", 2},
    {"Big", ">", "1e300", "Big > 1e300", "\"Big\" > 1e300", 1},
    {"Born", "<", "1900-01-01", "Born < '1900-01-01'", "\"Born\" < '1900-01-01'", 5},
    {"Born", ">=", "1980-05-01 12:30:00", "Born >= '1980-05-01 12:30:00'",
     "\"Born\" >= '1980-05-01 12:30:00'", 3},
    {"City", "STARTLIKE", "pa", "City LIKE 'pa%'", "\"City\" ILIKE 'pa%'", 2},
    {"City", "=", "Z\xc3\xbcrich", "City = 'Z\xc3\xbcrich'", "\"City\" = 'Z\xc3\xbcrich'", 1},
    {"City", "HASLIKE", "\xc3\xb8", "instr(City, '\xc3\xb8') > 0", "strpos(\"City\", '\xc3\xb8') > 0", 1},
    {"Deleted", "<>", "0", "Deleted <> 0", "\"Deleted\" <> 0", 1},
};

// The Pop of each record in the command line's JSON listing.
std::multiset<std::string> PopsOfListing(const std::string& json) {
  std::multiset<std::string> pops;
  const std::regex pop("\"Pop\":\\s*(-?[0-9]+)");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), pop); it != std::sregex_iterator(); ++it) {
    pops.insert((*it)[1].str());
  }
  return pops;
}

std::multiset<std::string> PopsOfLines(const std::string& lines) {
  std::multiset<std::string> pops;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) pops.insert(line);
  }
  return pops;
}

// A real in the shortest digits that read back as the same value, at the
// field's precision: "0.1" from PostgreSQL's real and SQLite's
// 0.100000001490116 are the same single.
std::string Canonical(const std::string& text, bool single) {
  const double d = std::strtod(text.c_str(), nullptr);
  char buf[64];
  const auto end = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d)).ptr
                          : std::to_chars(buf, buf + sizeof buf, d).ptr;
  return std::string(buf, end);
}

class SqlEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessel_sql_engines_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = (dir_ / "every.tdb").string();
    testing::WriteEveryTypeFixture(file_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Cli(const std::string& arguments) const {
    return "LC_ALL=en_US.UTF-8 " + ShellQuote(TESSEL_CLI) + " " + arguments;
  }

  fs::path dir_;
  std::string file_;
};

TEST_F(SqlEnginesTest, FindSqliteAndPostgresqlGiveTheSameRows) {
  PostgresServer pg;
  if (!pg.running()) GTEST_SKIP() << "PostgreSQL cannot run here: " << pg.why();
  ASSERT_EQ(RunShell(Cli("export " + ShellQuote(file_) + " --sql --dialect postgresql --table every | " +
                         pg.Psql(">/dev/null")))
                .status,
            0);
  const std::string exported = (dir_ / "exported.db").string();
  ASSERT_EQ(RunShell(Cli("export " + ShellQuote(file_) + " --sqlite " + ShellQuote(exported))).status, 0);

  SqliteSession s;
  s.Query("CREATE VIRTUAL TABLE c USING tessel('" + file_ + "', currency=text)");
  s.Query("ATTACH '" + exported + "' AS out");

  for (const Question& q : kQuestions) {
    const std::string where = q.sqlite;
    const auto found = RunShell(Cli("find " + ShellQuote(file_) + " " + ShellQuote(q.field) + " " +
                                    ShellQuote(q.keyword) + " " + ShellQuote(q.item) + " --all --format json"));
    const std::multiset<std::string> byFind = PopsOfListing(found.output);
    std::multiset<std::string> bySqlite;
    for (const auto& row : s.Query("SELECT Pop FROM c WHERE " + where)) bySqlite.insert(row[0].substr(2));
    std::multiset<std::string> byExport;
    for (const auto& row : s.Query("SELECT Pop FROM out.every WHERE " + where)) byExport.insert(row[0].substr(2));
    const auto pgRows = pg.Query(std::string("SELECT \"Pop\" FROM every WHERE ") + q.postgres);
    ASSERT_EQ(pgRows.status, 0) << q.postgres;
    const std::multiset<std::string> byPostgres = PopsOfLines(pgRows.output);

    EXPECT_EQ(byFind.size(), q.rows) << q.field << " " << q.keyword << " " << q.item << "\n" << found.output;
    EXPECT_EQ(bySqlite, byFind) << where;
    EXPECT_EQ(byExport, byFind) << where;
    EXPECT_EQ(byPostgres, byFind) << q.postgres;
  }

  // Whole rows: every value the same in the three tables, reals compared at
  // their field's precision.
  const auto sqliteRows = s.Query(
      "SELECT Deleted, City, Age, Pop, Pay, Ratio, Big, Born, typeof(Born) FROM c ORDER BY Pop");
  const auto exportRows = s.Query(
      "SELECT Deleted, City, Age, Pop, printf('%.4f', Pay), Ratio, Big, Born, typeof(Born) FROM out.every "
      "ORDER BY Pop");
  const auto pgRows = pg.Query(
      "SELECT \"Deleted\", \"City\", \"Age\", \"Pop\", \"Pay\", \"Ratio\", \"Big\", \"Born\" FROM every "
      "ORDER BY \"Pop\"");
  ASSERT_EQ(pgRows.status, 0);
  std::vector<std::vector<std::string>> fromPg;
  std::istringstream in(pgRows.output);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (int i = 0; i < 7; ++i) {
      // City holds no |, and it is the only text before the last field.
      const size_t bar = line.find('|', from);
      fields.push_back(line.substr(from, bar - from));
      from = bar + 1;
    }
    fields.push_back(line.substr(from));
    fromPg.push_back(fields);
  }
  ASSERT_EQ(sqliteRows.size(), std::size(testing::kFixtureRows));
  ASSERT_EQ(fromPg.size(), sqliteRows.size());
  ASSERT_EQ(exportRows.size(), sqliteRows.size());
  for (size_t r = 0; r < sqliteRows.size(); ++r) {
    const auto& v = sqliteRows[r];
    const auto& e = exportRows[r];
    const auto& p = fromPg[r];
    const auto plain = [](const std::string& tagged) { return tagged.substr(2); };
    EXPECT_EQ(v[8], "t:text");
    for (const int i : {0, 1, 2, 3, 7}) {
      EXPECT_EQ(plain(v[static_cast<size_t>(i)]), p[static_cast<size_t>(i)]) << "row " << r << " column " << i;
      EXPECT_EQ(e[static_cast<size_t>(i)], v[static_cast<size_t>(i)]) << "row " << r << " column " << i;
    }
    EXPECT_EQ(plain(v[4]), p[4]) << "row " << r << ": currency, exact";
    EXPECT_EQ(Canonical(plain(e[4]), false), Canonical(plain(v[4]), false)) << "row " << r;
    EXPECT_EQ(Canonical(plain(v[5]), true), Canonical(p[5], true)) << "row " << r;
    EXPECT_EQ(Canonical(plain(v[6]), false), Canonical(p[6], false)) << "row " << r;
    EXPECT_EQ(e[5], v[5]) << "row " << r;
    // SQLite stores an integral real as an integer, which has no negative
    // zero: the one value the exported table cannot keep.
    EXPECT_EQ(e[6] == "r:0" && v[6] == "r:-0" ? v[6] : e[6], v[6]) << "row " << r;
  }
}

// A NaN real and a date outside the years 100 to 9999 have no form in
// SQLite: NULL there, counted, and the export's exit status is 1.
// PostgreSQL has a NaN; the date is NULL there too.
TEST_F(SqlEnginesTest, ValuesWithoutFormAreNullAndCounted) {
  {
    const int16_t types[] = {3, 10, 3, 4, 5, 6, 7, 8};
    const int16_t lengths[] = {0, 24, 0, 0, 0, 0, 0, 0};
    const Variant values[] = {Variant(int16_t{0}), Variant(std::string("odd")), Variant(int16_t{1}),
                              Variant(int32_t{555}), Variant::Currency(0), Variant(1.0f),
                              Variant(std::nan("")), Variant::Date(1e300)};
    std::vector<std::byte> record;
    for (size_t i = 0; i < std::size(types); ++i) {
      const size_t at = record.size();
      record.resize(at + static_cast<size_t>(FieldSize(types[i], lengths[i])));
      EncodeField(types[i], lengths[i], values[i], record.data() + at);
    }
    std::ofstream(file_, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
  SqliteSession s;
  s.Query("CREATE VIRTUAL TABLE c USING tessel('" + file_ + "')");
  EXPECT_EQ(s.Query("SELECT Big, Born FROM c WHERE Pop = 555"), (testing::Rows{{"NULL", "NULL"}}));
  EXPECT_EQ(s.One("SELECT tessel_values_without_form('c')"), "i:2");

  const std::string out = (dir_ / "out.db").string();
  const auto exported = RunShell(Cli("export " + ShellQuote(file_) + " --sqlite " + ShellQuote(out) + " 2>&1"));
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.output.find("2 values written as NULL"), std::string::npos) << exported.output;
  s.Query("ATTACH '" + out + "' AS out");
  EXPECT_EQ(s.Query("SELECT rowid, Big, Born FROM out.every WHERE Pop = 555"),
            (testing::Rows{{"i:9", "NULL", "NULL"}}));

  const auto sql = RunShell(Cli("export " + ShellQuote(file_) + " --sql --dialect sqlite 2>/dev/null"));
  EXPECT_EQ(sql.status, 1);
  EXPECT_NE(sql.output.find("'odd', 1, 555, 0.0, 1.0, NULL, NULL);"), std::string::npos) << sql.output;
  const auto copy = RunShell(Cli("export " + ShellQuote(file_) + " --sql 2>/dev/null"));
  EXPECT_EQ(copy.status, 1);
  EXPECT_NE(copy.output.find("odd\t1\t555\t0.0000\t1\tNaN\t\\N\n"), std::string::npos) << copy.output;
}

TEST_F(SqlEnginesTest, ExportsRefuseWhatTheyCannotWrite) {
  const std::string text = (dir_ / "notes.csv").string();
  std::ofstream(text) << "City,Age\nParis,42\n";
  const std::string out = (dir_ / "out.db").string();
  const auto refused = RunShell(Cli("export " + ShellQuote(text) + " --sqlite " + ShellQuote(out) + " 2>&1"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("is not a database file"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(RunShell(Cli("export " + ShellQuote(file_) + " --sqlite " + ShellQuote(out))).status, 0);
  const auto again = RunShell(Cli("export " + ShellQuote(file_) + " --sqlite " + ShellQuote(out) + " 2>&1"));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;
  SqliteSession s(out);
  EXPECT_EQ(s.One("SELECT count(*) FROM every"), "i:8");
}

TEST_F(SqlEnginesTest, PostgresqlLoadIsAllOrNothing) {
  PostgresServer pg;
  if (!pg.running()) GTEST_SKIP() << "PostgreSQL cannot run here: " << pg.why();
  // A table of that name already exists: the load fails as a whole.
  ASSERT_EQ(pg.Query("CREATE TABLE every (x integer)").status, 0);
  EXPECT_NE(RunShell(Cli("export " + ShellQuote(file_) + " --sql --table every | " + pg.Psql(">/dev/null 2>&1")))
                .status,
            0);
  EXPECT_EQ(pg.Query("SELECT count(*) FROM every").output, "0\n");
  // A name that would break out of its quotes stays one identifier.
  const std::string odd = "odd\"; DROP TABLE every; --";
  ASSERT_EQ(RunShell(Cli("export " + ShellQuote(file_) + " --sql --table " + ShellQuote(odd) + " | " +
                         pg.Psql(">/dev/null")))
                .status,
            0);
  EXPECT_EQ(pg.Query("SELECT count(*) FROM \"odd\"\"; DROP TABLE every; --\"").output, "8\n");
  EXPECT_EQ(pg.Query("SELECT count(*) FROM every").output, "0\n");
}

}  // namespace
}  // namespace tessel::sql
