// The tessel command at its edges: an argument, a field name, a search item
// or a file name that code page 1252 cannot hold is refused with the file
// unchanged; a file whose header describes no database is refused by every
// command that reads records; `check` takes every date the engine writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CliEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("cli_edges");
    db_ = (folder_ / "people.tdb").string();
    ASSERT_EQ(Tessel({"create", db_, "Name:text:20", "Age:integer"}).exitCode, 0);
    ASSERT_EQ(Tessel({"append", db_, "Name=Zo\xC3\xAB", "Age=7"}).exitCode, 0);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static ProcessResult Tessel(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_CLI);
    return RunProcess(args, {{"LC_ALL", "C"}});
  }

  fs::path folder_;
  std::string db_;
};

// Texts from languages whose letters the code page lacks, and malformed UTF-8
// (a lone surrogate encoded, a Latin-1 byte), as a terminal may pass them.
const char* const kOutside[] = {
    "\xC5\x81ukasz",                                      // Polish
    "Y\xC4\xB1lmaz",                                      // Turkish dotless i
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Cyrillic
    "\xE6\x97\xA5\xE6\x9C\xAC",                           // CJK
    "ok \xF0\x9F\x98\x80",                                // an emoji
    "x\xED\xA0\x80",                                      // a lone surrogate
    "caf\xE9",                                            // a Latin-1 byte
};

TEST_F(CliEdges, TextOutsideTheCodePageIsRefusedWithTheFileUnchanged) {
  const std::string before = Bytes(db_);
  for (const char* text : kOutside) {
    const std::string t = text;
    struct Row { std::vector<std::string> args; const char* error; };
    const Row rows[] = {
        {{"append", db_, "Name=" + t}, "error 310: Invalid Field Information"},
        {{"append", db_, "Age=1", "Name=" + t}, "error 310: Invalid Field Information"},
        {{"set", db_, "1", "Name=" + t}, "error 310: Invalid Field Information"},
        {{"set", db_, "1", t + "=x"}, "error 240: Invalid Field Name"},
        {{"find", db_, t, "=", "x"}, "error 240: Invalid Field Name"},
        {{"find", db_, "Name", t, "x"}, "error 260: Invalid Comparison Type"},
        {{"find", db_, "Name", "=", t}, "error 310: Invalid Field Information"},
        {{"append", (folder_ / (t + ".tdb")).string(), "Age=1"}, "error 64: Bad file name"},
        {{"create", (folder_ / (t + ".tdb")).string(), "Age:integer"}, "error 64: Bad file name"},
        {{"create", (folder_ / "n.tdb").string(), t + ":integer"}, "error 240: Invalid Field Name"},
    };
    for (const Row& r : rows) {
      const ProcessResult p = Tessel(r.args);
      EXPECT_EQ(p.exitCode, 1) << r.args[0] << " " << t << "\n" << p.output;
      EXPECT_NE(p.output.find(r.error), std::string::npos) << r.args[0] << " " << t << "\n"
                                                           << p.output;
      // The refused character is named, or the bytes that are no UTF-8.
      EXPECT_TRUE(p.output.find("has no code page 1252 form") != std::string::npos ||
                  p.output.find("malformed UTF-8 at byte") != std::string::npos)
          << p.output;
    }
  }
  EXPECT_EQ(Bytes(db_), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no file was created";
}

TEST_F(CliEdges, FilesThatAreNoDatabaseAreRefusedByEveryReader) {
  const std::string csv = (folder_ / "some.csv").string();
  std::ofstream(csv, std::ios::binary) << "Name,Age\nParis,42\n";
  const std::string torn = (folder_ / "torn.tdb").string();
  std::ofstream(torn, std::ios::binary) << Bytes(db_).substr(0, 40);
  const std::string out = (folder_ / "out.csv").string();
  for (const std::string& file : {csv, torn}) {
    const std::string before = Bytes(file);
    const std::vector<std::vector<std::string>> runs = {
        {"dump", file},
        {"find", file, "Name", "=", "Paris"},
        {"export", file, "--csv", out},
        {"check", file},
        {"append", file, "Name=x"},
        {"set", file, "1", "Name=x"},
        {"import", file, "--csv", csv},
        {"pack", file},
        {"check", "--repair", file},
    };
    for (const auto& args : runs) {
      const ProcessResult p = Tessel(args);
      EXPECT_EQ(p.exitCode, 1) << args[0] << " " << file << "\n" << p.output;
      EXPECT_NE(p.output.find("is not a Tessel database: the file ("), std::string::npos)
          << args[0] << " " << file << "\n" << p.output;
    }
    EXPECT_EQ(Bytes(file), before);
    EXPECT_FALSE(fs::exists(out));
    // schema names the reasons too, rather than an opening error.
    const ProcessResult schema = Tessel({"schema", file});
    EXPECT_EQ(schema.exitCode, 1);
    EXPECT_NE(schema.output.find("is not a Tessel database"), std::string::npos) << schema.output;
  }
}

// A name with an accent is the UTF-8 name on disk for every command, the
// maintenance ones included.
TEST_F(CliEdges, AnAccentedFileNameIsOneFileForEveryCommand) {
  const std::string cafe = (folder_ / "caf\xC3\xA9.tdb").string();
  const std::vector<std::vector<std::string>> runs = {
      {"create", cafe, "City:text:12"}, {"append", cafe, "City=S\xC3\xA8te"},
      {"set", cafe, "1", "Deleted=1"},  {"append", cafe, "City=Arles"},
      {"pack", cafe},                   {"check", "--repair", cafe},
      {"schema", cafe},
  };
  for (const auto& args : runs) {
    const ProcessResult p = Tessel(args);
    EXPECT_EQ(p.exitCode, 0) << args[0] << "\n" << p.output;
  }
  const ProcessResult dump = Tessel({"dump", cafe, "--format", "csv"});
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_NE(dump.output.find("Arles"), std::string::npos) << dump.output;
  EXPECT_EQ(dump.output.find("S\xC3\xA8te"), std::string::npos) << "packed away: " << dump.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9.tdb", "people.tdb"}));
}

// 1 January 100 at noon is serial -657434.5: inside the date range, so the
// engine writes it, dump shows it and check accepts it; a day earlier is out.
TEST_F(CliEdges, CheckTakesTheDatesTheEngineWrites) {
  const std::string dates = (folder_ / "dates.tdb").string();
  ASSERT_EQ(Tessel({"create", dates, "W:date"}).exitCode, 0);
  ASSERT_EQ(Tessel({"append", dates, "W=1/1/100 12:00:00 PM"}).exitCode, 0);
  ASSERT_EQ(Tessel({"append", dates, "W=12/31/9999 11:59:59 PM"}).exitCode, 0);
  const ProcessResult dump = Tessel({"dump", dates});
  EXPECT_NE(dump.output.find("1/1/100 12:00:00 PM"), std::string::npos) << dump.output;
  const ProcessResult clean = Tessel({"check", dates});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;

  // The serial of 31 December 99, written over record 1's date.
  std::string bytes = Bytes(dates);
  const double before = -657435.0;
  const size_t at = 2 + 29 * 2 + 2;
  bytes.replace(at, 8, reinterpret_cast<const char*>(&before), 8);
  std::ofstream(dates, std::ios::binary | std::ios::trunc) << bytes;
  const ProcessResult out = Tessel({"check", dates});
  EXPECT_EQ(out.exitCode, 1) << out.output;
  EXPECT_NE(out.output.find("record 1 field 2 (W): a date serial -657435 outside"),
            std::string::npos)
      << out.output;
}

}  // namespace
}  // namespace tessel::testing
