// The SQLite virtual table beside SQLite itself, on the same rows in one
// run (1,000,000 records; TESSEL_BENCH_RECORDS changes it):
//   - SELECT count(*) ... WHERE through the virtual table and on a native
//     SQLite table of the same rows (no index): ratio virtual / native time;
//   - `tessel export --sqlite` and the virtual table's CREATE TABLE ... AS
//     SELECT into a new database, each as the command a user runs: the
//     export's rate over the CREATE TABLE's, aim >= 0.8.
//
//   build-bench/bench/sql_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/records/field_codec.hpp"
#include "sqlite/virtual_table.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rereads the environment on each call. atoll gives 0 for text that is not a number, and the file
// then holds no records.
int64_t RecordCount() {
  const char* env = std::getenv("TESSEL_BENCH_RECORDS");
  return env ? std::atoll(env) : 1000000;
}

// The static's lambda runs once, so the folder is made on first use and each later call gets the
// same path. The process id in the name keeps two runs at the same time apart.
fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tessel-sql-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string File() { return (Dir() / "people.tdb").string(); }

const char* const kCities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nice", "Nantes", "Lille"};

// Each benchmark calls this before its timing starts, directly or through Connection, so whichever
// runs first builds the file and the others reuse it.
void MakeFile() {
  static bool made = false;
  if (made) return;
  made = true;
  const struct {
    const char* name;
    int16_t type, length;
  } fields[] = {{"Deleted", 3, 0}, {"City", 10, 30}, {"Name", 10, 20}, {"Age", 3, 0},
                {"Salary", 5, 0},  {"Score", 7, 0},  {"Born", 8, 0}};
  const int n = static_cast<int>(std::size(fields));
  std::vector<std::byte> header(static_cast<size_t>(tessel::HeaderLength(n)));
  tessel::EncodeFixed16(header.data(), static_cast<int16_t>(n));
  int32_t recordLength = 0;
  for (int i = 0; i < n; ++i) {
    // The header is the field count followed by one fixed-size descriptor per field, so descriptor
    // i starts at kCountSize + i * kDescriptorSize.
    tessel::EncodeDescriptor(header.data() + tessel::kCountSize + i * tessel::kDescriptorSize, fields[i].name,
                             fields[i].type, fields[i].length);
    // The record length is the sum of the stored sizes: 2 + 30 + 20 + 2 + 8 + 8 + 8 = 78 bytes.
    recordLength += tessel::FieldSize(fields[i].type, fields[i].length);
  }
  std::ofstream out(File(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  std::vector<std::byte> record(static_cast<size_t>(recordLength));
  for (int64_t i = 0; i < RecordCount(); ++i) {
    // Every value follows from i alone, so each run builds the same rows. Currency takes
    // ten-thousandths, hence the factor 10000. Record 12345 gets City "Nice" (12345 % 7 = 4), Age
    // 15 and Salary 32345.
    const tessel::Variant values[] = {
        tessel::Variant(int16_t{0}),
        tessel::Variant(std::string(kCities[i % 7])),
        tessel::Variant("Name" + std::to_string(i)),
        tessel::Variant(static_cast<int16_t>(i % 90)),
        tessel::Variant::Currency(10000 * (20000 + i % 50000)),
        tessel::Variant(static_cast<double>(i % 1000) / 7.0),
        tessel::Variant::Date(20000.0 + static_cast<double>(i % 20000) + 0.25)};
    // Running offset of the field within the record: Deleted at 0, City at 2, Name at 32, Age at
    // 52.
    size_t at = 0;
    for (int f = 0; f < n; ++f) {
      tessel::EncodeField(fields[f].type, fields[f].length, values[f], record.data() + at);
      at += static_cast<size_t>(tessel::FieldSize(fields[f].type, fields[f].length));
    }
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
}

// The file must exist before the virtual table names it, so MakeFile comes first. The native table
// is filled by reading v, which gives both the same rows and column names; it lives in memory,
// while v reads the file.
sqlite3* Connection() {
  static sqlite3* db = [] {
    MakeFile();
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    tessel::sql::RegisterTesselModule(d);
    const std::string sql = "CREATE VIRTUAL TABLE v USING tessel('" + File() +
                            "'); CREATE TABLE native AS SELECT rowid AS rid, * FROM v;";
    if (sqlite3_exec(d, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    return d;
  }();
  return db;
}

// Returns -1 when the statement yields no row, a value count(*) itself cannot give.
int64_t Count(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  int64_t n = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

// The fastest iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& Best() {
  static std::map<std::string, double> best;
  return best;
}

// The library may call a benchmark several times with different iteration counts, so the minimum
// is kept in Best across calls: runs of 12, 9 and 10 ms leave 9 ms. The key must match the one
// main looks up.
template <typename Body>
void Timed(benchmark::State& state, const std::string& key, Body body) {
  for (auto _ : state) {
    const auto start = Clock::now();
    body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto [it, fresh] = Best().emplace(key, seconds);
    if (!fresh) it->second = std::min(it->second, seconds);
  }
}

// The predicates differ in how many rows they keep. Age > 80 keeps ages 81 to 89, 9 records in 90;
// Score < 10.5 keeps i % 1000 up to 73, since 73 / 7 is 10.43 and 74 / 7 is 10.57.
const char* const kWheres[] = {
    "Age > 80", "Score < 10.5", "Born >= '1990-01-01'", "Salary BETWEEN 30000 AND 30100",
    "City = 'Nice'", "City LIKE 'Ma%'",
};

void BM_CountWhere(benchmark::State& state, const char* table, const char* where) {
  sqlite3* db = Connection();
  const std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE " + where;
  // Keyed by the predicate without the table, so the count from one table is checked against the
  // count from the other.
  static std::map<std::string, int64_t> answers;
  int64_t n = 0;
  Timed(state, std::string(table) + "|" + where, [&] { n = Count(db, sql); });
  auto [it, fresh] = answers.emplace(where, n);
  if (!fresh && it->second != n) state.SkipWithError("the two tables disagree");
  state.counters["rows"] = static_cast<double>(n);
  state.SetItemsProcessed(state.iterations() * RecordCount());
}

// Goes up two levels from the running program, so build-bench/bench/sql_bench gives build-bench.
// It relies on Linux's /proc and on the program staying in its place in the build tree.
std::string BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

void Run(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_ExportSqlite(benchmark::State& state) {
  MakeFile();
  const std::string out = (Dir() / "export.db").string();
  const std::string command = BuildFolder() + "/tools/tessel/tessel export " + File() + " --sqlite " + out;
  // Deleting the previous output is timed along with the command, here and in the CREATE TABLE
  // benchmark, so both carry the same extra work and start without an output file.
  Timed(state, "export", [&] {
    fs::remove(out);
    Run(state, command);
  });
  state.SetItemsProcessed(state.iterations() * RecordCount());
}

void BM_VirtualTableCreateAsSelect(benchmark::State& state) {
  MakeFile();
  const std::string out = (Dir() / "ctas.db").string();
  // The shell tool runs its arguments in order on one connection. The virtual table goes into temp
  // so that only people is stored in the output. Its statement is in double quotes because the
  // path inside needs single ones.
  const std::string command = "sqlite3 " + out + " '.load " + BuildFolder() + "/sqlite/libtessel_sqlite' " +
                              "\"CREATE VIRTUAL TABLE temp.v USING tessel('" + File() + "')\" " +
                              "'BEGIN' 'CREATE TABLE people AS SELECT * FROM temp.v' 'COMMIT'";
  Timed(state, "ctas", [&] {
    fs::remove(out);
    Run(state, command);
  });
  state.SetItemsProcessed(state.iterations() * RecordCount());
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* where : kWheres) {
    benchmark::RegisterBenchmark((std::string("CountWhere/virtual/") + where).c_str(), BM_CountWhere, "v", where)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("CountWhere/native/") + where).c_str(), BM_CountWhere, "native",
                                 where)
        ->Unit(benchmark::kMillisecond);
  }
  // The work happens in a child process, whose CPU time is not counted as this one's, so wall time
  // has to decide the rate and the number of iterations.
  benchmark::RegisterBenchmark("ExportSqlite", BM_ExportSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("VirtualTableCreateAsSelect", BM_VirtualTableCreateAsSelect)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  auto& best = Best();
  std::printf("\nSELECT count(*) through the virtual table / on a native table (fastest runs):\n");
  for (const char* where : kWheres) {
    const auto v = best.find(std::string("v|") + where);
    const auto n = best.find(std::string("native|") + where);
    // A command-line filter can leave either side out, so the ratio needs both. Above 1 means the
    // virtual table is slower.
    if (v != best.end() && n != best.end()) std::printf("  %-34s %.2f\n", where, v->second / n->second);
  }
  // Tested with count first, because operator[] would insert a zero time for a benchmark that did
  // not run. Both commands handle the same rows, so the ratio of rates is the inverse ratio of
  // times: 2.0 s for ctas and 1.6 s for export give 1.25.
  if (best.count("export") && best.count("ctas")) {
    std::printf("export --sqlite rate / virtual table CREATE TABLE AS SELECT rate: %.2f (aim >= 0.80)\n",
                best["ctas"] / best["export"]);
  }
  benchmark::Shutdown();
  fs::remove_all(Dir());
}
