// The tessel command, run as a user runs it: each case's standard output,
// standard error and exit status against a golden file in testdata/.
// TESSEL_UPDATE_GOLDEN=1 rewrites the golden files (read the diff before
// committing it).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/range_cases.hpp"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class TesselCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessel-cli-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `tessel args...` in the test's folder under locale_ (the en-US
  // rules unless a test says otherwise), with standard input from `input`.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    const fs::path in = dir_ / ".stdin", out = dir_ / ".stdout", err = dir_ / ".stderr";
    WriteFile(in, input);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      freopen(in.c_str(), "rb", stdin);
      freopen(out.c_str(), "wb", stdout);
      freopen(err.c_str(), "wb", stderr);
      if (runAs_ && (setgid(*runAs_) != 0 || setuid(*runAs_) != 0)) _exit(126);
      setenv("LC_ALL", locale_.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(TESSEL_CLI_PATH));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TESSEL_CLI_PATH, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }

  // Runs and expects success, for set-up steps.
  void Ok(const std::vector<std::string>& args, const std::string& input = "") {
    const Result r = Run(args, input);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // A transcript of several runs compared with testdata/<name>.golden.
  void ExpectGolden(const std::string& name, const std::vector<std::vector<std::string>>& runs) {
    std::string transcript;
    for (const auto& args : runs) {
      const Result r = Run(args);
      transcript += "$ tessel";
      for (const std::string& a : args) transcript += " " + a;
      transcript += "\n" + r.out;
      if (!r.err.empty()) transcript += "[stderr]\n" + r.err;
      transcript += "[exit " + std::to_string(r.status) + "]\n";
    }
    const fs::path golden = fs::path(TESSEL_CLI_GOLDEN_DIR) / (name + ".golden");
    if (std::getenv("TESSEL_UPDATE_GOLDEN")) WriteFile(golden, transcript);
    EXPECT_EQ(transcript, ReadFile(golden)) << "golden file " << golden;
  }

  void MakeCities() {
    Ok({"create", "cities.tdb", "City:text:30", "Age:integer"});
    Ok({"append", "cities.tdb", "City=Paris", "Age=42"});
    Ok({"append", "cities.tdb", "City=Lyon", "Age=7"});
    Ok({"append", "cities.tdb", "City=Paris", "Age=19"});
  }

  fs::path dir_;
  std::optional<uid_t> runAs_;  // run the command as this user (root only)
  std::string locale_ = "C";  // LC_ALL of the runs
};

// Runs under another locale for the rest of the scope.
class UnderLocale {
 public:
  UnderLocale(std::string& locale, const std::string& name) : locale_(locale), saved_(locale) {
    locale_ = name;
  }
  ~UnderLocale() { locale_ = saved_; }

 private:
  std::string& locale_;
  std::string saved_;
};

TEST_F(TesselCli, CreateAndSchema) {
  ExpectGolden("create_schema",
               {{"create", "cities.tdb", "City:text:30", "Age:integer"},
                {"schema", "cities.tdb"},
                {"create", "cities.tdb", "City:text:30"},
                {"create", "typed.tdb", "L:long", "C:5", "S:single", "D:double", "W:date", "T:TEXT:1"},
                {"schema", "typed.tdb"}});
}

TEST_F(TesselCli, ErrorsNameTheCatalogueNumber) {
  ExpectGolden("errors", {{"schema", "missing.tdb"},
                          {"create", "bad.tdb", "12:integer"},
                          {"create", "bad.tdb", "City:text"},
                          {"create", "bad.tdb", "City:blob"},
                          {"create", "nofolder/x.tdb", "A:integer"}});
}

TEST_F(TesselCli, AppendSetAndDumpInEveryFormat) {
  MakeCities();
  ExpectGolden("dump", {{"dump", "cities.tdb"},
                        {"set", "cities.tdb", "2", "Age=8", "Deleted=1"},
                        {"dump", "cities.tdb", "--format", "csv"},
                        {"dump", "cities.tdb", "--format", "json", "--from", "2", "--limit", "1"},
                        {"append", "cities.tdb", "Age=40000"},
                        {"set", "cities.tdb", "9", "Age=1"}});
}

// The table's columns hold every cell as it prints: an escaped control byte
// takes four columns, an accented letter one, so a row holding either stays
// aligned; the widths come from the records shown.
TEST_F(TesselCli, TableColumnsHoldEveryCellAsItPrints) {
  Ok({"create", "t.tdb", "City:text:10", "Größe:integer"});
  Ok({"import", "t.tdb", "--csv", "-"},
     "City,Größe\n\"Paris\nNord\",1\nZürich,2\n\"a\tb\tc\td\",3\nLyon,4\n");
  // The widest currency, and dates with times, under two locales' forms.
  Ok({"create", "m.tdb", "Pay:currency", "When:date"});
  Ok({"append", "m.tdb", "Pay=-922337203685477.5808", "When=2024-12-31T23:59:59"});
  Ok({"append", "m.tdb", "Pay=1.5", "When=2024-01-02"});
  ExpectGolden("table_widths", {{"dump", "t.tdb"},
                                {"dump", "t.tdb", "--from", "4"},
                                {"find", "t.tdb", "Größe", ">", "1", "--all"},
                                {"find", "t.tdb", "City", "=", "Lyon"},
                                {"dump", "m.tdb"}});
  UnderLocale german(locale_, "de_DE.UTF-8");
  ExpectGolden("table_widths_de", {{"dump", "m.tdb"}});
}

// append and set take a date in ISO 8601 too, as export writes it and
// import reads it, and refuse one that names no day or carries a zone.
TEST_F(TesselCli, AppendAndSetTakeIsoDates) {
  Ok({"create", "d.tdb", "When:date", "N:integer"});
  Ok({"append", "d.tdb", "When=2024-02-29T13:45:00"});
  Ok({"append", "d.tdb", "3=1", "1=0"});
  Ok({"set", "d.tdb", "2", "When=1999-12-31"});
  const Result noDay = Run({"set", "d.tdb", "2", "When=2023-02-29"});
  EXPECT_EQ(noDay.status, 1);
  EXPECT_EQ(noDay.err,
            "tessel: in When=2023-02-29\n"
            "tessel: error 310: Invalid Field Information ('2023-02-29' is no day between 0100-01-01 and "
            "9999-12-31)\n");
  EXPECT_EQ(Run({"append", "d.tdb", "When=2024-01-01T10:00Z"}).status, 1);
  EXPECT_EQ(Run({"export", "d.tdb", "--csv"}).out,
            "Deleted,When,N\n0,2024-02-29T13:45:00,0\n0,1999-12-31,1\n");
  const Result find = Run({"find", "d.tdb", "When", "<", "soon", "--all"});
  EXPECT_EQ(find.err, "tessel: search item 'soon' is no date, and the field When holds dates\n");
  EXPECT_EQ(find.out, "");
  EXPECT_EQ(Run({"find", "d.tdb", "When", "<", "2000-01-01", "--format", "csv"}).out,
            "Deleted,When,N\n0,1999-12-31,1\n");
}

// find reads its item for the field the object finds by that name, its
// case ignored as the code page's letters have it ("NÉE" is "Née"): the
// item was read by an ASCII-only match, so it stayed a text for such a name
// and the object's comparison of a text with a number found nothing.
TEST_F(TesselCli, FindReadsTheItemForTheFieldTheObjectMatches) {
  Ok({"create", "n.tdb", "N\xc3\xa9" "e:integer", "Born:date"});
  Ok({"append", "n.tdb", "N\xc3\xa9" "e=42", "Born=1930-05-01"});
  EXPECT_EQ(Run({"find", "n.tdb", "N\xc3\x89" "E", "=", "42", "--format", "csv"}).out,
            "Deleted,N\xc3\xa9" "e,Born\n0,42,1930-05-01\n");
  EXPECT_EQ(Run({"find", "n.tdb", "BORN", "<", "1931-01-01", "--format", "csv"}).out,
            "Deleted,N\xc3\xa9" "e,Born\n0,42,1930-05-01\n");
  const Result refused = Run({"find", "n.tdb", "n\xc3\xa9" "E", "<", "soon", "--all"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tessel: search item 'soon' is no number, and the field N\xc3\xa9" "e holds numbers\n");
  EXPECT_EQ(refused.out, "");
}

// append, set and find read a number by the locale's rules, which take a
// thousands separator anywhere: "1,5" was stored as 15 under en-US and "1.5"
// as 15 under de-DE, and "2.5" into an integer as 2. Such a value is refused,
// naming why, and the record keeps its value; a well-grouped one is taken.
// A single field keeps no number as near 0 as 1e-50 (it would store 0): such
// a value is refused, naming why, where it was stored as 0.
TEST_F(TesselCli, ANumberTooNearZeroForASingleIsRefused) {
  Ok({"create", "s.tdb", "S:single"});
  const Result r = Run({"append", "s.tdb", "S=1e-50"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tessel: in S=1e-50\ntessel: error 310: Invalid Field Information ('1e-50': 1e-50 is nearer 0 than a single field "
                   "keeps any number but 0 (1e-45); a double field holds it)\n");
  Ok({"append", "s.tdb", "S=2e-30"});
  EXPECT_EQ(Run({"export", "s.tdb", "--csv"}).out, "Deleted,S\n0,2E-30\n");
  // Nearer 0 than its smallest normal number a single keeps fewer digits,
  // but a number, which export writes and import reads back as it is.
  Ok({"append", "s.tdb", "S=1e-40"});
  const std::string exported = Run({"export", "s.tdb", "--csv"}).out;
  Ok({"create", "t.tdb", "S:single"});
  WriteFile(dir_ / "s.csv", exported);
  Ok({"import", "t.tdb", "--csv", "s.csv"});
  EXPECT_EQ(Run({"export", "t.tdb", "--csv"}).out, exported);
}

// append and set take a text at the bounds of a number or date field as the
// field's assignment takes it, or refuse it saying why: beyond the range,
// which is given, where they said only error 310.
TEST_F(TesselCli, TextAtEachBoundIsTakenOrRefusedWithTheRange) {
  std::vector<std::string> create{"create", "b.tdb"};
  for (const tessel::testing::BoundsField& f : tessel::testing::kBoundsFields) {
    create.push_back(std::string(f.name) + ":" + std::to_string(f.type));
  }
  Ok(create);
  Ok({"append", "b.tdb", "W=2000-01-01"});
  for (const tessel::testing::RangeCase& c : tessel::testing::RangeCases()) {
    const std::string assignment = std::string(c.field) + "=" + c.text;
    const Result r = Run({"set", "b.tdb", "1", assignment});
    if (c.reason == nullptr) {
      EXPECT_EQ(r.status, 0) << assignment << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << assignment;
    EXPECT_EQ(r.err, "tessel: in " + assignment + "\ntessel: error 310: Invalid Field Information (" + c.reason + ")\n");
  }
}

TEST_F(TesselCli, ANumberTheLocaleWouldReadAsAnotherIsRefused) {
  Ok({"create", "n.tdb", "Pay:double", "N:integer"});
  Ok({"append", "n.tdb", "Pay=7", "N=7"});
  const struct {
    const char* locale;
    const char* assignment;
    const char* stored;  // the CSV row after it, or nullptr when refused
    const char* why;
  } cases[] = {
      {"C", "Pay=1,5", nullptr, "'1,5' has a thousands separator ',' that does not group digits in threes"},
      {"C", "Pay=12345,67", nullptr, "'12345,67' has a thousands separator ','"},
      {"C", "N=2.5", nullptr, "'2.5' is not a whole number"},
      {"C", "Pay=1,500.25", "0,1500.25,7", nullptr},
      {"C", "Pay=0.5", "0,0.5,7", nullptr},
      {"de_DE.UTF-8", "Pay=1.5", nullptr, "'1.5' has a thousands separator '.'"},
      {"de_DE.UTF-8", "Pay=1.500", nullptr, "'1.500' is ambiguous"},
      {"de_DE.UTF-8", "N=2,5", nullptr, "'2,5' is not a whole number"},
      {"de_DE.UTF-8", "Pay=1,25", "0,1.25,7", nullptr},
      {"de_DE.UTF-8", "Pay=1.234,5", "0,1234.5,7", nullptr},
  };
  for (const auto& c : cases) {
    UnderLocale locale(locale_, c.locale);
    const std::string before = Run({"export", "n.tdb", "--csv"}).out;
    for (const char* command : {"set", "append"}) {
      std::vector<std::string> args{command, "n.tdb"};
      if (std::string(command) == "set") args.push_back("1");
      args.push_back(c.assignment);
      const Result r = Run(args);
      if (c.stored == nullptr) {
        EXPECT_EQ(r.status, 1) << c.locale << " " << c.assignment;
        EXPECT_NE(r.err.find("tessel: error 310: Invalid Field Information (" + std::string(c.why)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Run({"export", "n.tdb", "--csv"}).out, before) << c.locale << " " << c.assignment;
      } else if (std::string(command) == "set") {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Run({"dump", "n.tdb", "--format", "csv", "--limit", "1"}).out,
                  "Deleted,Pay,N\n" + std::string(c.stored) + "\n")
            << c.locale << " " << c.assignment;
        Ok({"set", "n.tdb", "1", "Pay=7"});
      }
    }
  }
  // A search item the same: the find would compare with another number.
  const Result find = Run({"find", "n.tdb", "Pay", ">", "0,5"});
  EXPECT_EQ(find.status, 1);
  EXPECT_NE(find.err.find("search item '0,5' has a thousands separator"), std::string::npos) << find.err;
  EXPECT_EQ(find.out, "");
  // A text that reads as no number: the object's comparison of a text with a
  // number put it after every record.
  const Result text = Run({"find", "n.tdb", "Pay", "<", "abc", "--all"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "tessel: search item 'abc' is no number, and the field Pay holds numbers\n");
  EXPECT_EQ(text.out, "");
  UnderLocale german(locale_, "de_DE.UTF-8");
  EXPECT_EQ(Run({"find", "n.tdb", "Pay", "=", "7,0", "--format", "csv"}).out, "Deleted,Pay,N\n0,7,7\n");
}

// An export whose output names the database file itself is refused before
// anything is opened for writing: the file is left whole.
TEST_F(TesselCli, ExportRefusesToWriteOverTheDatabaseItself) {
  MakeCities();
  const std::string before = ReadFile(dir_ / "cities.tdb");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"export", "cities.tdb", "--csv", "./cities.tdb"},
                                             {"export", "cities.tdb", "--json", "cities.tdb"},
                                             {"export", "cities.tdb", "--sql", "cities.tdb"},
                                             {"export", "cities.tdb", "--sqlite", "cities.tdb"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args[2];
    EXPECT_NE(r.err.find("is the database file itself"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "cities.tdb"), before) << args[2];
  }
}

// --csv and --json without a file are standard output (export) and
// standard input (import), as "-" is.
TEST_F(TesselCli, CsvAndJsonWithoutAFileAreTheStandardStreams) {
  MakeCities();
  const Result csv = Run({"export", "cities.tdb", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, Run({"export", "cities.tdb", "--csv", "-"}).out);
  const Result json = Run({"export", "cities.tdb", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, Run({"export", "cities.tdb", "--json", "-"}).out);
  Ok({"import", "copy.tdb", "--csv", "--create"}, csv.out);
  Ok({"create", "fromjson.tdb", "City:text:30", "Age:integer"});
  Ok({"import", "fromjson.tdb", "--json"}, json.out);
  EXPECT_EQ(Run({"export", "copy.tdb", "--csv"}).out, csv.out);
  EXPECT_EQ(Run({"export", "fromjson.tdb", "--csv"}).out, csv.out);
}

// append gives the fields it is not told of their empty value, exactly as
// an import gives an empty cell (before, an unnamed number failed with 310).
TEST_F(TesselCli, AppendGivesUnnamedFieldsTheEmptyValueAnEmptyCellGives) {
  for (const char* name : {"appended.tdb", "imported.tdb"}) {
    Ok({"create", name, "City:text:10", "Age:integer", "N:long", "When:date", "Pay:currency",
        "S:single", "D:double"});
  }
  Ok({"append", "appended.tdb", "City=Lyon"});
  Ok({"append", "appended.tdb", "3=7"});
  Ok({"import", "imported.tdb", "--csv", "-"}, "City,Age,N,When,Pay,S,D\nLyon,,,,,,\n,7,,,,,\n");
  EXPECT_EQ(ReadFile(dir_ / "appended.tdb"), ReadFile(dir_ / "imported.tdb"));
}

TEST_F(TesselCli, SkipDeletedLeavesOutMarkedRecordsOnly) {
  MakeCities();
  Ok({"append", "cities.tdb", "City=Nice", "Age=3"});
  Ok({"set", "cities.tdb", "1", "Deleted=1"});
  Ok({"set", "cities.tdb", "3", "Deleted=-1"});
  ExpectGolden("skip_deleted",
               {{"dump", "cities.tdb", "--skip-deleted"},
                {"dump", "cities.tdb", "--skip-deleted", "--limit", "1", "--format", "csv"},
                {"find", "cities.tdb", "City", "=", "Paris", "--skip-deleted"},
                {"find", "cities.tdb", "Age", ">", "0", "--all", "--last", "--skip-deleted"},
                {"find", "cities.tdb", "City", "=", "Paris", "--all", "--skip-deleted",
                 "--format", "json"},
                {"export", "cities.tdb", "--csv", "-", "--skip-deleted"},
                {"dump", "cities.tdb", "--format", "csv"}});
}

TEST_F(TesselCli, FindFirstLastAllAndNone) {
  MakeCities();
  ExpectGolden("find", {{"find", "cities.tdb", "City", "=", "paris"},
                        {"find", "cities.tdb", "City", "=", "Paris", "--all"},
                        {"find", "cities.tdb", "City", "=", "Paris", "--last", "--all"},
                        {"find", "cities.tdb", "Age", ">", "10", "--all", "--format", "csv"},
                        {"find", "cities.tdb", "City", "HASLIKE", "zz"},
                        // A comparison the field does not take, and one there is
                        // none of, say so.
                        {"find", "cities.tdb", "Age", "HASLIKE", "4"},
                        {"find", "cities.tdb", "City", "LIKE", "P%"},
                        // --from: the first match at or after it, either way.
                        {"find", "cities.tdb", "City", "=", "Paris", "--from", "2"},
                        {"find", "cities.tdb", "City", "=", "Paris", "--last", "--all", "--from", "2"},
                        {"find", "cities.tdb", "City", "=", "Paris", "--from", "4"},
                        // A name that is no field lists the fields.
                        {"find", "cities.tdb", "Town", "=", "Paris"}});
}

TEST_F(TesselCli, ABadRowStopsTheImportWithNothingWritten) {
  Ok({"create", "cities.tdb", "City:text:30", "Age:integer"});
  WriteFile(dir_ / "in.csv", "City,Age\nParis,42\n\"Lyon, old town\",7\nNice,old\nRome,3\n");
  ExpectGolden("import_bad_row", {{"import", "cities.tdb", "--csv", "in.csv"},
                                  {"dump", "cities.tdb"}});
}

TEST_F(TesselCli, ExportThenImportReproducesTheFileByteForByteAcrossLocales) {
  const std::vector<std::string> fields = {"Name:text:12", "N:integer", "L:long", "C:currency",
                                           "S:single",     "D:double",  "W:date"};
  std::vector<std::string> create = {"create", "a.tdb"};
  create.insert(create.end(), fields.begin(), fields.end());
  Ok(create);
  Ok({"append", "a.tdb", "Name=Zoë, \"q\"", "N=-2", "L=123456789", "C=1.5", "S=0.1", "D=0.1",
      "W=1/2/1990 1:30:00 PM"});
  Ok({"append", "a.tdb", "Name=", "N=0", "L=-1", "C=-922337203685477.5808", "S=3.4028235E+38",
      "D=0.3333333333333333", "W=12/31/9999"});
  Ok({"append", "a.tdb", "Name=x", "N=32767", "L=1234567", "C=0.0001", "S=1e-7", "D=1e300",
      "W=1/1/100", "Deleted=1"});
  Ok({"append", "a.tdb", "Name=1,5", "N=1", "L=1000", "C=1234.5", "S=1234.5", "D=-1234.5678",
      "W=12/30/1899 6:00:00 AM"});

  // The machine forms do not depend on the locale: the same text under each.
  std::string text;
  for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    UnderLocale under(locale_, locale);
    const Result csv = Run({"export", "a.tdb", "--csv", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    if (text.empty()) text = csv.out;
    EXPECT_EQ(csv.out, text) << locale;
  }
  EXPECT_NE(text.find("1990-01-02T13:30:00"), std::string::npos) << text;
  EXPECT_NE(text.find(",1234.5,"), std::string::npos) << text;

  const struct {
    const char* exportLocale;
    const char* importLocale;
    std::vector<std::string> exportFlags, importFlags;
  } cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", {}, {}},
      {"en_US.UTF-8", "de_DE.UTF-8", {}, {}},
      // The locale's own forms read back within that locale.
      {"de_DE.UTF-8", "de_DE.UTF-8", {"--locale"}, {"--locale"}},
      // As a spreadsheet of a comma locale reads it: semicolons between fields.
      {"de_DE.UTF-8", "de_DE.UTF-8", {"--locale", "--delimiter", ";"}, {"--locale", "--delimiter", ";"}},
      {"de_DE.UTF-8", "en_US.UTF-8", {"--delimiter", "\t"}, {"--delimiter", "\t"}},
      {"de_DE.UTF-8", "en_US.UTF-8", {"--json"}, {"--json"}},
      {"en_US.UTF-8", "de_DE.UTF-8", {"--json"}, {"--json"}},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exportLocale) + " -> " + c.importLocale);
    const std::string csv = "r" + std::to_string(round) + ".csv";
    const std::string copy = "b" + std::to_string(round++) + ".tdb";
    // --json in place of --csv; any other flag added.
    const auto command = [&](std::vector<std::string> args, const std::vector<std::string>& flags) {
      for (const std::string& f : flags) {
        if (f == "--json") {
          args[2] = "--json";
        } else {
          args.push_back(f);
        }
      }
      return args;
    };
    {
      UnderLocale under(locale_, c.exportLocale);
      Ok(command({"export", "a.tdb", "--csv", csv}, c.exportFlags));
    }
    create[1] = copy;
    Ok(create);
    UnderLocale under(locale_, c.importLocale);
    const std::vector<std::string> args = command({"import", copy, "--csv", csv}, c.importFlags);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "imported 4 records\n");
    EXPECT_EQ(ReadFile(dir_ / "a.tdb"), ReadFile(dir_ / copy)) << ReadFile(dir_ / csv);
  }

  const Result json = Run({"export", "a.tdb", "--json", "-"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"Name\": \"Zoë, \\\"q\\\"\", \"N\": -2, \"L\": 123456789, \"C\": 1.5"),
            std::string::npos)
      << json.out;
}

// import --create --locale chooses the types by the locale's forms, as the
// import then reads the values: a German CSV's decimal commas and dates made
// text columns. A thousands separator out of place is refused there too

// A text field keeps no spaces at its ends (the file pads with spaces): an
// import that drops some says how many values lost them, and still succeeds.
TEST_F(TesselCli, AnImportSaysHowManyTextsLostTheSpacesAtTheirEnds) {
  Ok({"create", "s.tdb", "A:text:8", "N:integer"});
  const Result r = Run({"import", "s.tdb", "--csv", "-"}, "A,N\n x,1\n\"  z  \",2\nin side,3\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "imported 3 records\ntessel: 2 text values lost the spaces at their ends: a text "
                   "field keeps none\n");
  EXPECT_EQ(Run({"export", "s.tdb", "--csv"}).out, "Deleted,A,N\n0,x,1\n0,z,2\n0,in side,3\n");
  EXPECT_EQ(Run({"import", "s.tdb", "--csv", "-"}, "A,N\ny,4\n").err, "imported 1 record\n");
}

// export --delimiter puts its character between fields and quotes a cell
// that holds it, as import --delimiter reads it; only CSV takes it.
TEST_F(TesselCli, ExportSeparatesCsvFieldsByTheDelimiterGiven) {
  Ok({"create", "d.tdb", "City:text:10", "Pay:double"});
  Ok({"append", "d.tdb", "City=Lyon;Nord", "Pay=1.5"});
  UnderLocale german(locale_, "de_DE.UTF-8");
  EXPECT_EQ(Run({"export", "d.tdb", "--csv", "--delimiter", ";", "--locale"}).out,
            "Deleted;City;Pay\n0;\"Lyon;Nord\";1,5\n");
  const struct { std::vector<std::string> args; int status; const char* error; } refused[] = {
      {{"export", "d.tdb", "--json", "--delimiter", ";"}, 2, "--delimiter applies to --csv"},
      {{"export", "d.tdb", "--csv", "--delimiter", "ab"}, 2, "give one character"},
      {{"export", "d.tdb", "--csv", "--delimiter", "\""}, 2, "give one character"},
  };
  for (const auto& r : refused) {
    const Result result = Run(r.args);
    EXPECT_EQ(result.status, r.status) << r.error;
    EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
  }
}
// (the locale's forms round as the assignment does, but "1,5" is no 15).
TEST_F(TesselCli, CreateWithTheLocalesFormsTypesByThem) {
  {
    UnderLocale german(locale_, "de_DE.UTF-8");
    const Result r = Run({"import", "de.tdb", "--csv", "-", "--create", "--delimiter", ";", "--locale"},
                         "Betrag;Datum;Menge;Name\n1,5;24.12.2020;3;x\n1.234,25;01.02.2021;4;y\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created de.tdb with fields Betrag:double Datum:date Menge:integer Name:text:1\n");
  }
  EXPECT_EQ(Run({"export", "de.tdb", "--csv"}).out,
            "Deleted,Betrag,Datum,Menge,Name\n0,1.5,2020-12-24,3,x\n0,1234.25,2021-02-01,4,y\n");
  const Result misread = Run({"import", "en.tdb", "--csv", "-", "--create", "--types", "Amount:double",
                              "--locale"},
                             "Amount\n\"1,5\"\n");
  EXPECT_EQ(misread.status, 1);
  EXPECT_NE(misread.err.find("line 2, field Amount, value '1,5': '1,5' has a thousands separator"),
            std::string::npos)
      << misread.err;
  EXPECT_FALSE(fs::exists(dir_ / "en.tdb"));
}

// import --json --create makes the file from the objects' keys, in the
// order they first appear (any letter case names one field), with types as
// for a CSV, except that a JSON string is never a number: so export --json
// then import --json --create reproduces the file byte for byte.
TEST_F(TesselCli, JsonCreateTakesTheFieldsFromTheKeys) {
  Ok({"create", "a.tdb", "Name:text:12", "N:integer", "L:long", "Pay:currency", "D:double", "When:date"});
  Ok({"append", "a.tdb", "Name=Zoë, \"q\"", "N=-2", "L=123456789", "Pay=1.5", "D=0.1", "When=2020-01-02T13:45:00"});
  Ok({"append", "a.tdb", "Name=01234", "N=7", "L=-1", "Pay=2", "D=-1e300", "When=1999-12-31"});
  Ok({"set", "a.tdb", "2", "Deleted=1"});
  const Result json = Run({"export", "a.tdb", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Result created = Run({"import", "b.tdb", "--json", "-", "--create", "--types", "Pay:currency"}, json.out);
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out,
            "created b.tdb with fields Name:text:8 N:integer L:long Pay:currency D:double When:date\n");
  // The widths are the data's, as for a CSV; otherwise the same bytes.
  Ok({"create", "c.tdb", "Name:text:8", "N:integer", "L:long", "Pay:currency", "D:double", "When:date"});
  Ok({"import", "c.tdb", "--json", "-"}, json.out);
  EXPECT_EQ(ReadFile(dir_ / "b.tdb"), ReadFile(dir_ / "c.tdb"));
  EXPECT_EQ(Run({"export", "b.tdb", "--json"}).out, json.out);

  Ok({"import", "k.tdb", "--json", "-", "--create"},
     "[{\"zip\": \"01234\", \"n\": 1}, {\"N\": 2.5, \"extra\": \"x\", \"ZIP\": \"9\"}, {}]");
  EXPECT_EQ(Run({"export", "k.tdb", "--csv"}).out, "Deleted,zip,n,extra\n0,01234,1,\n0,9,2.5,x\n0,,0,\n");
  const struct { const char* input; const char* error; } refused[] = {
      {"[]", "the input has no object with a key"},
      {" \n", "line 2: the input is empty: it must be a JSON array of objects"},
      {"{\"a\": 1}\n{\"a\": 2}\n", "line 1: '[' expected: the input must be one JSON array of objects; objects "
                                    "one a line (JSON Lines) make one as `jq -s .` does"},
      {"[{\"Łódź\": 1}]", "the key 'Łódź' has a character code page 1252 lacks"},
      {"[{\"a\": [1]}]", "is an array or an object"},
  };
  for (const auto& r : refused) {
    const Result result = Run({"import", "r.tdb", "--json", "-", "--create"}, r.input);
    EXPECT_EQ(result.status, 1) << r.input;
    EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "r.tdb")) << r.input;
  }
}

// Two columns naming one field are refused (the second would silently
// replace the first's values), with --create too, which then makes nothing;
// a text too long for its field says how long each is; a column naming no
// field lists the fields; an input that cannot be read says why; a missing file says
// how to make it.
TEST_F(TesselCli, ImportRefusalsSayWhatIsWrongAndWhatToDo) {
  Ok({"create", "c.tdb", "City:text:5", "Age:integer"});
  WriteFile(dir_ / "repeated.csv", "City,Age,CITY\nA,1,B\n");
  WriteFile(dir_ / "long.csv", "City,Age\nBordeaux,1\n");
  WriteFile(dir_ / "town.csv", "Town,Age\nBordeaux,1\n");
  ExpectGolden("import_columns", {{"import", "c.tdb", "--csv", "repeated.csv"},
                                  {"import", "c.tdb", "--csv", "town.csv"},
                                  {"import", "c.tdb", "--csv", "."},
                                  {"import", "c.tdb", "--csv", "none.csv"},
                                  {"import", "new.tdb", "--csv", "repeated.csv", "--create"},
                                  {"schema", "new.tdb"},
                                  {"import", "c.tdb", "--csv", "long.csv"},
                                  {"dump", "c.tdb"},
                                  {"import", "missing.tdb", "--csv", "long.csv"},
                                  {"schema", "missing.tdb"}});
}

TEST_F(TesselCli, MachineFormatsWriteAndReadIsoDatesAndPointDecimals) {
  Ok({"create", "t.tdb", "Name:text:8", "D:double", "W:date"});
  WriteFile(dir_ / "in.csv",
            "Name,D,W\n"
            "iso,1.5,2020-01-02\n"
            "isoT,-0.25,2020-01-02T13:45:00\n"
            "space,1e3,2020-01-02 13:45\n"
            "field,2.5,1/3/2020\n"
            "empty,,\n");
  WriteFile(dir_ / "zone.csv", "Name,W\nz,2020-01-02T13:45:00Z\n");
  WriteFile(dir_ / "offset.csv", "Name,W\nz,2020-01-02T13:45:00+01:00\n");
  WriteFile(dir_ / "noday.csv", "Name,W\nz,2021-02-29\n");
  WriteFile(dir_ / "comma.csv", "Name,D\nc,\"1,5\"\n");
  locale_ = "de_DE.UTF-8";
  ExpectGolden("machine_forms", {{"import", "t.tdb", "--csv", "in.csv"},
                                 {"import", "t.tdb", "--csv", "zone.csv"},
                                 {"import", "t.tdb", "--csv", "offset.csv"},
                                 {"import", "t.tdb", "--csv", "noday.csv"},
                                 {"import", "t.tdb", "--csv", "comma.csv"},
                                 {"dump", "t.tdb", "--format", "csv"},
                                 {"dump", "t.tdb", "--format", "json", "--limit", "2"},
                                 {"dump", "t.tdb", "--format", "csv", "--locale", "--limit", "2"},
                                 {"dump", "t.tdb", "--limit", "2"},
                                 {"find", "t.tdb", "W", "=", "2020-01-02", "--format", "csv"},
                                 {"import", "t.tdb", "--csv", "comma.csv", "--locale"},
                                 {"dump", "t.tdb", "--from", "6", "--format", "csv"}});
}

TEST_F(TesselCli, MachineFormsReadNumbersExactlyAsTheFieldAssignmentDoes) {
  // Under the en-US rules --locale reads each cell by the Field assignment
  // itself; without it the machine forms must store the very same bytes.
  const std::vector<std::string> fields = {"N:integer", "L:long", "C:currency", "S:single",
                                           "D:double"};
  std::string csv = "N,L,C,S,D\n";
  for (const char* row : {"2,3,0.0005,3.4028235e38,0.1",
                          "-2,-3,-0.0015,1e-46,1e-320",
                          "32767,2147483647,922337203685477.5807,16777217,0.30000000000000004",
                          "+7, 7 ,$5,(7),7-",
                          "&H10,&HFFFFFFFF,1e2,1.5e-3,-0",
                          "1.0000,2.5e1,1.2345000,0.1,1e308"}) {
    csv += std::string(row) + "\n";
  }
  WriteFile(dir_ / "n.csv", csv);
  for (const char* name : {"machine.tdb", "assigned.tdb"}) {
    std::vector<std::string> create = {"create", name};
    create.insert(create.end(), fields.begin(), fields.end());
    Ok(create);
  }
  const Result machine = Run({"import", "machine.tdb", "--csv", "n.csv"});
  const Result assigned = Run({"import", "assigned.tdb", "--csv", "n.csv", "--locale"});
  EXPECT_EQ(machine.status, 0) << machine.err;
  EXPECT_EQ(assigned.status, 0) << assigned.err;
  EXPECT_EQ(ReadFile(dir_ / "machine.tdb"), ReadFile(dir_ / "assigned.tdb"));

  // And a cell each refuses, refused alike.
  for (const char* bad : {"40000,0,0,0,0", "0,0,1e400,0,0", "0,0,0,1e39,0", "0,0,0,0,1e309",
                          "0,0,0,0,1.7976931348623157e308"}) {
    WriteFile(dir_ / "bad.csv", std::string("N,L,C,S,D\n") + bad + "\n");
    EXPECT_EQ(Run({"import", "machine.tdb", "--csv", "bad.csv"}).err,
              Run({"import", "assigned.tdb", "--csv", "bad.csv", "--locale"}).err)
        << bad;
  }
  // Digits a whole-number or currency field cannot hold: the assignment
  // rounds them, the machine forms refuse them and leave the file as it was.
  const std::string kept = ReadFile(dir_ / "machine.tdb");
  for (const char* inexact : {"2.5,0,0,0,0", "-0.5,0,0,0,0", "0,2147483647.49,0,0,0",
                              "0,0,0.00005,0,0", "1.00000000000000000001,0,0,0,0",
                              "0,15e-1,0,0,0", "0,0,1.23456789,0,0"}) {
    WriteFile(dir_ / "inexact.csv", std::string("N,L,C,S,D\n") + inexact + "\n");
    const Result refused = Run({"import", "machine.tdb", "--csv", "inexact.csv"});
    EXPECT_EQ(refused.status, 1) << inexact;
    EXPECT_NE(refused.err.find("rounds nothing"), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"import", "assigned.tdb", "--csv", "inexact.csv", "--locale"}).status, 0)
        << inexact;
  }
  EXPECT_EQ(ReadFile(dir_ / "machine.tdb"), kept);
}

TEST_F(TesselCli, AnImportIsAllOrNothing) {
  Ok({"create", "t.tdb", "Name:text:10", "Age:integer"});
  Ok({"append", "t.tdb", "Name=before", "Age=1"});
  const std::string before = ReadFile(dir_ / "t.tdb");
  std::string csv = "Name,Age\n";
  for (int row = 1; row <= 1200; ++row) {
    csv += row == 1000 ? "bad,40000\n" : "n" + std::to_string(row) + "," + std::to_string(row % 100) + "\n";
  }
  WriteFile(dir_ / "bad.csv", csv);
  const Result bad = Run({"import", "t.tdb", "--csv", "bad.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "tessel: line 1001, field Age, value '40000': error 310: Invalid Field Information (a number "
            "outside the field's range, -32768 to 32767)\n");
  EXPECT_EQ(ReadFile(dir_ / "t.tdb"), before);

  // From standard input the same, and a good input goes in whole.
  const Result piped = Run({"import", "t.tdb", "--csv", "-"}, csv);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(ReadFile(dir_ / "t.tdb"), before);
  const Result good = Run({"import", "t.tdb", "--csv", "-"}, "Name,Age\na,1\nb,2\n");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "imported 2 records\n");
  EXPECT_EQ(ReadFile(dir_ / "t.tdb").size(), before.size() + 2 * (2 + 10 + 2));
}

// --create on a file that is there appends to it, as an import does, and
// says so (run twice, the same command would double the data unseen); a
// header cell's type is then no part of the field's name.
TEST_F(TesselCli, CreateOnAFileThatIsThereAppendsAndSaysSo) {
  const std::string csv = "Name,N:long\na,1\nb,2\n";
  const Result first = Run({"import", "t.tdb", "--csv", "-", "--create"}, csv);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "imported 2 records\n");
  const Result again = Run({"import", "t.tdb", "--csv", "-", "--create"}, csv);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "tessel: 't.tdb' is there already: the rows are appended to it (--create makes only a file that "
            "is not there)\nimported 2 records\n");
  EXPECT_EQ(Run({"export", "t.tdb", "--csv"}).out, "Deleted,Name,N\n0,a,1\n0,b,2\n0,a,1\n0,b,2\n");
}

// A cell a number or date field refuses says why: no number or date in the
// forms read, or a number or date beyond the field's range, which is given.
TEST_F(TesselCli, ARefusedCellSaysWhyItsFieldRefusesIt) {
  Ok({"create", "w.tdb", "N:integer", "Born:date"});
  const struct { const char* csv; const char* why; std::vector<std::string> more; } cases[] = {
      {"N,Born\nold,2020-01-02\n", "(no number: digits with a point for decimals and no grouping)", {}},
      {"N,Born\n1e9,2020-01-02\n", "(a number outside the field's range, -32768 to 32767)", {}},
      {"N,Born\n1e9,2020-01-02\n", "(a number outside the field's range, -32768 to 32767)", {"--locale"}},
      {"N,Born\n1,1/1/10000\n", "(a day of the year 10000, outside the field's range, 0100-01-01 to 9999-12-31)", {}},
      {"N,Born\n1,soon\n", "(no date: give ISO 8601, 2020-01-02 or 2020-01-02T13:45:00)", {}},
      {"N,Born\n1,soon\n", "(no date in the locale's forms or ISO 8601)", {"--locale"}},
      {"N,Born\nold,2020-01-02\n", "(no number in the locale's forms)", {"--locale"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"import", "w.tdb", "--csv", "-"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Result r = Run(args, c.csv);
    EXPECT_EQ(r.status, 1) << c.csv;
    EXPECT_NE(r.err.find(std::string("error 310: Invalid Field Information ") + c.why + "\n"), std::string::npos)
        << r.err;
  }
}

// Input in another form than the one asked for says how to read it: a
// spreadsheet's code page, UTF-16, tab-separated values read as CSV.
TEST_F(TesselCli, InputInAnotherFormSaysHowToReadIt) {
  const struct { std::string input; const char* error; } cases[] = {
      {"Name\n\xe9t\xe9\n",
       "tessel: line 2, field Name: malformed UTF-8 at byte 0 (if the input is not UTF-8: --encoding cp1252 or latin1)\n"},
      {std::string("\xFF\xFEN\0a\0m\0e\0\n\0", 12),
       "tessel: the input is UTF-16 (its byte-order mark says so): convert it to UTF-8 first, as `iconv -f UTF-16 "
       "-t UTF-8` does\n"},
      {"Name\tAge\nx\t1\n",
       "tessel: line 1, column 1: the name 'Name\\x09Age' holds a control byte (a tab: for tab-separated input give "
       "--delimiter $'\\t')\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run({"import", "f.tdb", "--csv", "-", "--create"}, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_FALSE(fs::exists(dir_ / "f.tdb"));
  }
  const Result latin1 = Run({"import", "f.tdb", "--csv", "-", "--create", "--encoding", "cp1252"}, cases[0].input);
  EXPECT_EQ(latin1.status, 0) << latin1.err;
  const Result tabs = Run({"import", "t.tdb", "--csv", "-", "--create", "--delimiter", "\t"}, cases[2].input);
  EXPECT_EQ(tabs.out, "created t.tdb with fields Name:text:1 Age:integer\n");
}

// Digits after a leading zero are a code (a postcode, a telephone number),
// kept as text with its zeros, where a number would drop them; "0" and "0.5"
// are numbers.
TEST_F(TesselCli, CreateKeepsTheLeadingZerosOfCodes) {
  const Result r = Run({"import", "z.tdb", "--csv", "-", "--create"},
                       "Zip,Phone,N,R\n01234,+0049301,0,0.5\n10115,-007,7,-0.25\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created z.tdb with fields Zip:text:5 Phone:text:8 N:integer R:double\n");
  EXPECT_EQ(Run({"export", "z.tdb", "--csv"}).out, "Deleted,Zip,Phone,N,R\n0,01234,+0049301,0,0.5\n0,10115,-007,7,-0.25\n");
  // The same with a space after each comma, as people write CSV: the cells
  // are read without it.
  const Result padded = Run({"import", "p.tdb", "--csv", "-", "--create"},
                            "Zip, Phone, N\n01234, +0049301, 75001\n10115, -007, 7\n");
  EXPECT_EQ(padded.status, 0) << padded.err;
  EXPECT_EQ(padded.out, "created p.tdb with fields Zip:text:5 Phone:text:9 N:long\n");
  EXPECT_EQ(Run({"export", "p.tdb", "--csv"}).out, "Deleted,Zip,Phone,N\n0,01234,+0049301,75001\n0,10115,-007,7\n");
  // A cell of spaces alone reads as no number: its column is a text, wide
  // enough for it, and the import takes every row.
  const Result spaces = Run({"import", "s.tdb", "--csv", "-", "--create"}, "N,M\n1,2\n  ,3\n");
  EXPECT_EQ(spaces.status, 0) << spaces.err;
  EXPECT_EQ(spaces.out, "created s.tdb with fields N:text:2 M:integer\n");
}

// Under a header of one field a blank line, like "", is an empty cell, as a
// one-column CSV writes one; under a header of more it is no row.
TEST_F(TesselCli, ABlankLineIsAnEmptyCellOnlyInACsvOfOneColumn) {
  const std::string one = "Name\nA\n\nB\n\"\"\nC\n";
  const Result created = Run({"import", "one.tdb", "--csv", "-", "--create"}, one);
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(Run({"export", "one.tdb", "--csv"}).out, "Deleted,Name\n0,A\n0,\n0,B\n0,\n0,C\n");
  Ok({"import", "one.tdb", "--csv", "-"}, one);  // into the file that is there
  EXPECT_EQ(Run({"export", "one.tdb", "--csv"}).out,
            "Deleted,Name\n0,A\n0,\n0,B\n0,\n0,C\n0,A\n0,\n0,B\n0,\n0,C\n");
  const Result two = Run({"import", "two.tdb", "--csv", "-", "--create"}, "N,M\n1,2\n\n3,4\n\n");
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(Run({"export", "two.tdb", "--csv"}).out, "Deleted,N,M\n0,1,2\n0,3,4\n");
}

// Number and date fields no column names hold 0 or the date 0 in every
// record imported, which the import says (sqlite3 would hold NULL there).
TEST_F(TesselCli, AnImportSaysWhichNumberFieldsNoColumnNames) {
  Ok({"create", "u.tdb", "Name:text:5", "Age:integer", "Born:date", "Note:text:4"});
  EXPECT_EQ(Run({"import", "u.tdb", "--csv", "-"}, "Name\nx\ny\n").err,
            "imported 2 records\ntessel: no column names the fields Age, Born: every record imported holds 0 or "
            "the date 0 there\n");
  EXPECT_EQ(Run({"import", "u.tdb", "--csv", "-"}, "Name,Born\nz,2020-01-02\n").err,
            "imported 1 record\ntessel: no column names the field Age: every record imported holds 0 or the date 0 "
            "there\n");
  EXPECT_EQ(Run({"import", "u.tdb", "--csv", "-"}, "Name,Age,Born\n").err, "imported 0 records\n");
  EXPECT_EQ(Run({"export", "u.tdb", "--csv"}).out,
            "Deleted,Name,Age,Born,Note\n0,x,0,1899-12-30,\n0,y,0,1899-12-30,\n0,z,0,2020-01-02,\n");
}

// A header names its fields with spaces around them as people write it
// ("Name, Age"); a first row that reads as numbers is taken for data.
TEST_F(TesselCli, HeaderNamesAreTheFieldsWithoutTheSpacesAround) {
  const Result created = Run({"import", "h.tdb", "--csv", "-", "--create"}, " Name , Age \nx,1\n");
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "created h.tdb with fields Name:text:1 Age:integer\n");
  const Result again = Run({"import", "h.tdb", "--csv", "-"}, "name,   AGE\ny,2\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Run({"export", "h.tdb", "--csv"}).out, "Deleted,Name,Age\n0,x,1\n0,y,2\n");
  const Result data = Run({"import", "d.tdb", "--csv", "-", "--create"}, "1,2\n3,4\n");
  EXPECT_EQ(data.status, 1);
  EXPECT_EQ(data.err,
            "tessel: column 1 ('1'): error 240: Invalid Field Name (a field's name is no number: the first row "
            "must name the fields, and this one reads as data)\n");
  EXPECT_FALSE(fs::exists(dir_ / "d.tdb"));
}

// --create reads its input once: a pipe named as the input (as a shell's
// process substitution names one) can be read only once, and gave "the input
// is empty" when it was read again for the rows. The rows a JSON input gave
// before a key first appeared hold its empty value.
TEST_F(TesselCli, CreateReadsItsInputOnceFromAPipe) {
  const struct { const char* name; std::vector<std::string> format; std::string input, fields, csv; } cases[] = {
      {"csv.tdb", {"--csv"}, "Name,Age,Born\nAnna,31,1990-01-02\nBé,,\n",
       "Name:text:4 Age:integer Born:date",
       "Deleted,Name,Age,Born\n0,Anna,31,1990-01-02\n0,Bé,0,1899-12-30\n"},
      {"json.tdb", {"--json"}, "[{\"Name\": \"Anna\"}, {\"age\": 7, \"NAME\": \"Bé\"}]",
       "Name:text:4 age:integer", "Deleted,Name,age\n0,Anna,0\n0,Bé,7\n"},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    close(fds[1]);
    std::vector<std::string> args = {"import", c.name};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.insert(args.end(), {"/dev/fd/" + std::to_string(fds[0]), "--create"});
    const Result r = Run(args);
    close(fds[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created " + std::string(c.name) + " with fields " + c.fields + "\n");
    EXPECT_EQ(Run({"export", c.name, "--csv"}).out, c.csv);
  }
}

TEST_F(TesselCli, ImportReadsTheJsonThatExportWritesAndRefusesAnyOther) {
  MakeCities();
  WriteFile(dir_ / "good.json",
            "[\n  {\"city\": \"K\\u00f6ln\", \"Age\": 3},\n  {\"Age\": null},\n  {}\n]\n");
  WriteFile(dir_ / "key.json", "[{\"City\": \"x\"},\n {\"Town\": \"y\"}]");
  WriteFile(dir_ / "twice.json", "[{\"City\": \"x\", \"CITY\": \"y\"}]");
  WriteFile(dir_ / "nested.json", "[{\"City\": {\"name\": \"x\"}}]");
  WriteFile(dir_ / "emoji.json", "[{\"City\": \"\\ud83d\\ude00\"}]");
  WriteFile(dir_ / "lone.json", "[{\"City\": \"\\ud83d\"}]");
  WriteFile(dir_ / "tail.json", "[{\"City\": \"x\"}] [");
  WriteFile(dir_ / "open.json", "[{\"City\": \"x\"},");
  ExpectGolden("import_json", {{"import", "cities.tdb", "--json", "good.json"},
                               {"import", "cities.tdb", "--json", "key.json"},
                               {"import", "cities.tdb", "--json", "twice.json"},
                               {"import", "cities.tdb", "--json", "nested.json"},
                               {"import", "cities.tdb", "--json", "emoji.json"},
                               {"import", "cities.tdb", "--json", "lone.json"},
                               {"import", "cities.tdb", "--json", "tail.json"},
                               {"import", "cities.tdb", "--json", "open.json"},
                               {"dump", "cities.tdb", "--from", "4"}});
}

TEST_F(TesselCli, ImportCreateChoosesTypesFromTheData) {
  // A byte-order mark, semicolons, CRLF, a quoted line end, empty cells, and
  // a header that asks for currency.
  WriteFile(dir_ / "every.csv",
            "\xEF\xBB\xBFName;Small;Big;Price:currency;Ratio;Born;Note\r\n"
            "Anna;42;70000;1.25;0.5;2020-01-02;\"two\r\nlines\"\r\n"
            "Zoë;-7;-3;19.9999;1e3;2021-12-31T08:00:00;\r\n"
            ";;;;;;\r\n");
  WriteFile(dir_ / "cr.csv", "A,B\r1,x\r2,yy\r");
  WriteFile(dir_ / "money.csv", "Item,Cost,Rate\npen,1.5,0.12345\nink,20,2\n");
  WriteFile(dir_ / "latin1.csv", "Name\n\xE9t\xE9\n");
  WriteFile(dir_ / "c1.csv", "Name\n\x80\n");
  // Two signs are no number, so the column holds text.
  WriteFile(dir_ / "signs.csv", "N,M\n+-7,+7\n-8,-8\n");
  ExpectGolden("import_create",
               {{"import", "every.tdb", "--csv", "every.csv", "--create", "--delimiter", ";"},
                {"dump", "every.tdb", "--format", "csv"},
                {"import", "cr.tdb", "--csv", "cr.csv", "--create", "--types", "B:text:5"},
                {"schema", "cr.tdb"},
                {"dump", "cr.tdb"},
                {"import", "money.tdb", "--csv", "money.csv", "--create", "--currency"},
                {"import", "latin1.tdb", "--csv", "latin1.csv", "--create", "--encoding", "latin1"},
                {"dump", "latin1.tdb"},
                {"import", "c1.tdb", "--csv", "c1.csv", "--create", "--encoding", "latin1"},
                {"import", "signs.tdb", "--csv", "signs.csv", "--create"},
                {"dump", "signs.tdb", "--format", "csv"},
                {"import", "bad.tdb", "--csv", "cr.csv", "--create", "--types", "Nope:integer"},
                {"import", "bad.tdb", "--csv", "every.csv", "--create"}});
  // A failed --create leaves no file behind.
  EXPECT_FALSE(fs::exists(dir_ / "c1.tdb"));
  EXPECT_FALSE(fs::exists(dir_ / "bad.tdb"));
}

TEST_F(TesselCli, ValuesWithoutATextFormAreWrittenInTheirDocumentedFormAndCounted) {
  Ok({"create", "m.tdb", "Name:text:12", "D:double", "W:date"});
  Ok({"append", "m.tdb", "Name=ok", "D=1.5", "W=1/2/1990"});
  Ok({"append", "m.tdb", "Name=\x1b]0;owned\x07", "D=2.5", "W=1/3/1990"});
  Ok({"append", "m.tdb", "Name=last", "D=3.5", "W=1/4/1990"});
  // Record 1's date becomes the serial 1e300, record 2's double a NaN and
  // record 3's an infinity.
  std::string bytes = ReadFile(dir_ / "m.tdb");
  const size_t header = 2 + 29 * 4, record = 2 + 12 + 8 + 8;
  const auto put = [&](size_t at, double v) {
    bytes.replace(at, 8, reinterpret_cast<const char*>(&v), 8);
  };
  put(header + 22, 1e300);
  put(header + record + 14, std::nan(""));
  put(header + 2 * record + 14, -HUGE_VAL);
  WriteFile(dir_ / "m.tdb", bytes);
  ExpectGolden("unformatted", {{"dump", "m.tdb"},
                               {"dump", "m.tdb", "--format", "csv"},
                               {"export", "m.tdb", "--json", "-"},
                               {"find", "m.tdb", "Name", "<>", "x", "--all", "--format", "json"}});
}
TEST_F(TesselCli, CheckReportsWhatDoesNotDecode) {
  Ok({"create", "m.tdb", "D:double", "W:date"});
  Ok({"append", "m.tdb", "D=1.5", "W=1/2/1990"});
  Ok({"append", "m.tdb", "D=2.5", "W=1/3/1990"});
  ExpectGolden("check_clean", {{"check", "m.tdb"}});
  // Record 2's double becomes a NaN, record 1's date a serial past 9999,
  // and a half record trails the file.
  std::string bytes = ReadFile(dir_ / "m.tdb");
  const size_t header = 2 + 29 * 3, record = 2 + 8 + 8;
  const unsigned char nan[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
  bytes.replace(header + record + 2, 8, reinterpret_cast<const char*>(nan), 8);
  const unsigned char farDate[8] = {0, 0, 0, 0, 0, 0, 0x50, 0x41};  // 4194304.0
  bytes.replace(header + 10, 8, reinterpret_cast<const char*>(farDate), 8);
  bytes += std::string(7, '\0');
  WriteFile(dir_ / "m.tdb", bytes);
  ExpectGolden("check_damaged", {{"check", "m.tdb"}, {"schema", "m.tdb"}});
}

// A file ending in part of a record: the append fails without growing the
// file and names the remedy; check reports the tail; check --repair saves
// and cuts it; then appends work again. Pack removes the deleted records.
TEST_F(TesselCli, TornTailRepairThenPack) {
  MakeCities();
  Ok({"set", "cities.tdb", "2", "Deleted=1"});
  const std::string whole = ReadFile(dir_ / "cities.tdb");
  WriteFile(dir_ / "cities.tdb", whole + "xyz");
  ExpectGolden("torn_tail_pack", {{"append", "cities.tdb", "City=Bern", "Age=4"},
                                  {"check", "cities.tdb"},
                                  {"pack", "cities.tdb"},
                                  {"check", "--repair", "cities.tdb"},
                                  {"check", "--repair", "cities.tdb"},
                                  {"append", "cities.tdb", "City=Bern", "Age=4"},
                                  {"pack", "--dry-run", "cities.tdb"},
                                  {"pack", "cities.tdb"},
                                  {"dump", "cities.tdb"},
                                  {"pack", "cities.tdb"}});
  EXPECT_EQ(ReadFile(dir_ / ("cities.tdb.torn-" + std::to_string(whole.size()))), "xyz");
  EXPECT_FALSE(fs::exists(dir_ / "cities.tdb.tessel-new"));
}

// The new file an overwrite or pack killed part way leaves beside the
// database: check names it (exit 1), --repair removes it and says so, and
// the database itself is left as it was.
TEST_F(TesselCli, CheckReportsWhatAnUnfinishedReplaceLeftAndRepairRemovesIt) {
  MakeCities();
  const std::string whole = ReadFile(dir_ / "cities.tdb");
  WriteFile(dir_ / "cities.tdb.tessel-new", "half a database");
  const Result check = Run({"check", "cities.tdb"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("cities.tdb.tessel-new lies beside the file"), std::string::npos) << check.out;
  const Result repair = Run({"check", "--repair", "cities.tdb"});
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("removed cities.tdb.tessel-new"), std::string::npos) << repair.out;
  EXPECT_FALSE(fs::exists(dir_ / "cities.tdb.tessel-new"));
  EXPECT_EQ(ReadFile(dir_ / "cities.tdb"), whole);
}

// A file one may read but not write: every reading command works on it, the
// writing ones are refused. As root the permission bits stop nothing, so the
// commands then run as the unprivileged user 65534.
TEST_F(TesselCli, ReadingCommandsNeedNoWriteAccess) {
  MakeCities();
  fs::permissions(dir_ / "cities.tdb", fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
  // The other user must reach the file whatever the umask made of the folder.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  if (geteuid() == 0) runAs_ = 65534;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"schema", "cities.tdb"},
           {"dump", "cities.tdb", "--format", "csv"},
           {"find", "cities.tdb", "City", "=", "Lyon"},
           {"export", "cities.tdb", "--csv", "-"},
           {"check", "cities.tdb"},
           {"pack", "--dry-run", "cities.tdb"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  EXPECT_NE(Run({"dump", "cities.tdb"}).out.find("Lyon"), std::string::npos);
  const Result append = Run({"append", "cities.tdb", "City=Oslo", "Age=1"});
  EXPECT_EQ(append.status, 1);
  EXPECT_NE(append.err.find("error 70"), std::string::npos) << append.err;
}

// The table shows the date 0 (what an empty cell imports as) blank, where
// the object's text form of it is a time alone; the machine forms keep it.
TEST_F(TesselCli, TheTableShowsTheDateZeroBlank) {
  Ok({"create", "d.tdb", "Born:date", "N:long"});
  Ok({"import", "d.tdb", "--csv", "-"}, "Born,N\n,1\n2001-02-03,2\n1899-12-30T12:00:00,3\n");
  const Result table = Run({"dump", "d.tdb"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.find("12:00:00 AM"), std::string::npos) << table.out;
  std::istringstream lines(table.out);
  std::string header, first, second, third;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  EXPECT_EQ(first.substr(header.find("Born"), 4), "    ") << table.out;
  EXPECT_NE(second.find("2/3/2001"), std::string::npos) << table.out;
  EXPECT_NE(third.find("12:00:00 PM"), std::string::npos) << table.out;
  EXPECT_EQ(Run({"dump", "d.tdb", "--format", "csv"}).out,
            "Deleted,Born,N\n0,1899-12-30,1\n0,2001-02-03,2\n0,1899-12-30T12:00:00,3\n");
}

// append and set say why they refuse a name, a text or a record number:
// the fields there are, the field's width, the record numbers there are;
// a field index the object refuses stays its own error.
TEST_F(TesselCli, AppendAndSetSayWhyTheyRefuse) {
  MakeCities();
  Ok({"create", "empty.tdb", "N:long"});
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"append", "cities.tdb", "Town=Oslo"},
       "error 240: Invalid Field Name ('Town' is no field of the file; its fields are Deleted, City, Age)"},
      {{"set", "cities.tdb", "2", "City=Llanfairpwllgwyngyllgogerychwyrndrobwll"},
       "error 310: Invalid Field Information (39 characters, more than the field's 30)"},
      {{"append", "cities.tdb", "9=x"}, "error 300: Invalid Field Index\n"},
      {{"set", "cities.tdb", "4", "Age=1"}, "error 210: Invalid Record Number (the file's records are numbered 1 to 3)"},
      {{"set", "empty.tdb", "1", "N=1"}, "error 210: Invalid Record Number (the file has no records)"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run({"dump", "cities.tdb", "--format", "csv"}).out,
            "Deleted,City,Age\n0,Paris,42\n0,Lyon,7\n0,Paris,19\n");
}

// Field names no one could tell apart (names match in any letter case, and
// the first is always found) are refused, so no value silently goes to the
// first of two.
TEST_F(TesselCli, CreateRefusesFieldsNoOneCouldTellApart) {
  const struct {
    std::vector<std::string> fields;
    std::string said;
  } cases[] = {
      {{"Name:text:5", "name:text:5"}, "'name' names the field 'Name' again"},
      {{"Née:long", "City:text:3", "NÉE:long"}, "'NÉE' names the field 'Née' again"},
      {{"DELETED:integer"}, "'DELETED' names the Deleted field"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"create", "t.tdb"};
    args.insert(args.end(), c.fields.begin(), c.fields.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "t.tdb"));
  }
  Ok({"create", "t.tdb", "Name:text:5", "Names:text:5"});
}

// A path the system refuses says why, from what the file system shows of it:
// a folder, no such file or folder, a file or folder this user may not
// write; only a file that is writable and still refused is held by another
// program. As root the permission bits stop nothing, so the commands then
// run as the unprivileged user 65534.
TEST_F(TesselCli, ARefusedPathSaysWhy) {
  MakeCities();
  Ok({"create", "open.tdb", "N:long"});
  Ok({"append", "open.tdb", "N=1", "Deleted=1"});  // something for pack to remove
  fs::create_directories(dir_ / "sub");
  fs::create_directories(dir_ / "locked");
  fs::copy_file(dir_ / "open.tdb", dir_ / "locked" / "open.tdb");
  const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
  const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(dir_ / "cities.tdb", readable);
  fs::permissions(dir_ / "locked" / "open.tdb", all & ~exec);
  fs::permissions(dir_ / "locked", readable | exec);
  fs::permissions(dir_, all);
  fs::create_symlink(dir_ / "gone.tdb", dir_ / "dangling.tdb");
  if (geteuid() == 0) runAs_ = 65534;
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"dump", "missing.tdb"}, "error 180: Database Does Not Exist (no database file 'missing.tdb')"},
      {{"dump", "sub"}, "error 180: Database Does Not Exist ('sub' is a folder, not a database file)"},
      {{"dump", "none/x.tdb"},
       "error 180: Database Does Not Exist (no folder 'none', so no database file 'none/x.tdb')"},
      {{"create", "none/x.tdb", "N:long"}, "error 140: Invalid Database Name (no folder 'none' to make "
                                           "'none/x.tdb' in)"},
      {{"create", "sub", "N:long"}, "('sub' is a folder, not a database file)"},
      {{"create", "open.tdb", "N:long"}, "('open.tdb' is there already: --overwrite replaces it)"},
      {{"create", "locked/new.tdb", "N:long"},
       "(no file can be made in the folder 'locked': Permission denied)"},
      {{"append", "cities.tdb", "City=Oslo", "Age=1"},
       "error 70: Unknown Error Opening Database ('cities.tdb' cannot be changed: Permission denied)"},
      {{"set", "cities.tdb", "1", "Age=1"}, "('cities.tdb' cannot be changed: Permission denied)"},
      {{"pack", "cities.tdb"}, "('cities.tdb' cannot be changed: Permission denied)"},
      {{"check", "--repair", "cities.tdb"}, "('cities.tdb' cannot be changed: Permission denied)"},
      {{"pack", "locked/open.tdb"},
       "(no file can be made beside it in the folder 'locked': Permission denied)"},
      {{"create", "dangling.tdb", "N:long"},
       "('dangling.tdb' is a link to '" + (dir_ / "gone.tdb").string() +
           "', which is not there: no database is made through a link)"},
      {{"dump", "dangling.tdb"}, "('dangling.tdb' is a link to '" + (dir_ / "gone.tdb").string() +
                                     "', which is not there)"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1] << ": " << r.out << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err.find("another program"), std::string::npos) << r.err;
  }
  // A file and folder this user may write are packed.
  fs::permissions(dir_ / "open.tdb", all & ~exec);
  const Result packed = Run({"pack", "open.tdb"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_NE(packed.out.find("removed 1 record"), std::string::npos) << packed.out;
}

// The widest file there is: 32,767 descriptors (Deleted and 32,766 fields),
// as `create` makes it. Every command walks all of them.
TEST_F(TesselCli, TheWidestFileWorksInEveryCommand) {
  std::vector<std::string> create = {"create", "wide.tdb"};
  for (int i = 1; i <= 32766; ++i) create.push_back("F" + std::to_string(i) + ":text:1");
  Ok(create);
  Ok({"append", "wide.tdb", "F1=a", "F32766=z"});
  Ok({"set", "wide.tdb", "1", "F2=b"});
  struct Case {
    std::vector<std::string> args;
    std::string shows;
  };
  const std::vector<Case> cases = {
      {{"schema", "wide.tdb"}, "32767  F32766"},
      {{"dump", "wide.tdb", "--format", "csv"}, "0,a,b,"},
      {{"find", "wide.tdb", "F32766", "=", "z", "--format", "json"}, "\"F32766\": \"z\""},
      {{"export", "wide.tdb", "--csv", "-"}, ",,z\n"},
      {{"check", "wide.tdb"}, "1 records, no problems"},
      {{"pack", "--dry-run", "wide.tdb"}, "would remove 0 records, keep 1"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.args[0] << ": " << r.out.substr(0, 300);
  }
}

TEST_F(TesselCli, SchemaWarnsAboutForeignHeaders) {
  // Two descriptors: a text field first (no Deleted field) and a type code 9.
  std::string bytes("\x02\x00", 2);
  const auto descriptor = [](std::string name, int16_t type, int16_t length) {
    name.resize(25, ' ');
    name.push_back(static_cast<char>(type & 0xFF));
    name.push_back(static_cast<char>(type >> 8));
    name.push_back(static_cast<char>(length & 0xFF));
    name.push_back(static_cast<char>(length >> 8));
    return name;
  };
  bytes += descriptor("Name", 10, 4) + descriptor("Odd", 9, 0) + "abcdab";
  WriteFile(dir_ / "f.tdb", bytes);
  ExpectGolden("schema_warnings", {{"schema", "f.tdb"}, {"dump", "f.tdb"}, {"check", "f.tdb"}});
}

#ifdef TESSEL_SERVER_PATH
TEST_F(TesselCli, ReadsTheServersResourcesWithoutRunningIt) {
  const Result typelib = Run({"typelib", TESSEL_SERVER_PATH});
  EXPECT_EQ(typelib.status, 0) << typelib.err;
  EXPECT_EQ(typelib.out, ReadFile(TESSEL_TYPELIB_GOLDEN));

  const Result resources = Run({"resources", TESSEL_SERVER_PATH});
  EXPECT_EQ(resources.status, 0) << resources.err;
  for (const char* line : {"TYPELIB             1", "_IID_TESSEL         1       32",
                           "GROUP_ICON          1", "ProductName = \"Tessel Ole Server\"",
                           "OriginalFilename = \"TSSL16.EXE\"", "OLESelfRegister = \"\"",
                           "File version: 1.0.0.0"}) {
    EXPECT_NE(resources.out.find(line), std::string::npos) << line << "\n" << resources.out;
  }

  const Result notOurs = Run({"typelib", "/bin/sh"});
  EXPECT_EQ(notOurs.status, 1);
  EXPECT_NE(notOurs.err.find("no section"), std::string::npos) << notOurs.err;
}
#endif

TEST_F(TesselCli, UsageErrorsSayWhatIsWrong) {
  MakeCities();
  ExpectGolden("usage_errors", {{"foo"},
                                {},
                                {"--bogus", "dump", "cities.tdb"},
                                {"dump"},
                                {"set", "cities.tdb", "first", "Age=1"},
                                {"dump", "cities.tdb", "--limit", "-1"},
                                {"dump", "cities.tdb", "--from", "0"},
                                {"find", "cities.tdb", "Age", ">", "1", "--all", "--limit", "-5"},
                                {"find", "cities.tdb", "Age", ">", "1", "--limit", "2"},
                                {"import", "cities.tdb", "--csv", "-", "--delimiter", "ab"},
                                {"import", "cities.tdb", "--csv", "-", "--encoding", "ebcdic"}});
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("tessel ")) << version.out;
  for (const char* part : {"build: ", "code page 1252", "text order: ICU "}) {
    EXPECT_NE(version.out.find(part), std::string::npos) << version.out;
  }
}

TEST_F(TesselCli, TheManualPageAndCompletionKnowEveryCommand) {
  const std::string page = ReadFile(fs::path(TESSEL_PACKAGING_DIR) / "man/tessel.1");
  const std::string completion = ReadFile(fs::path(TESSEL_PACKAGING_DIR) / "completion/tessel");
  // The commands as the parser lists them, from its answer to an unknown one.
  const Result r = Run({"no-such-command"});
  const size_t at = r.err.find("commands: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  std::istringstream list(r.err.substr(at + 10, r.err.find('\n', at) - at - 10));
  int commands = 0;
  for (std::string name; std::getline(list, name, ',');) {
    name.erase(0, name.find_first_not_of(' '));
    ++commands;
    EXPECT_NE(page.find(".BI " + name + " "), std::string::npos) << name;
    EXPECT_NE(completion.find(" " + name), std::string::npos) << name;
  }
  EXPECT_GE(commands, 12);
}

TEST_F(TesselCli, EveryCommandHasHelp) {
  for (const char* command : {"create", "schema", "dump", "find", "append", "set", "import",
                              "export", "check", "pack", "typelib", "resources"}) {
    const Result r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << command << ": " << r.out;
  }
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"dump"}).status, 2);
}

}  // namespace
