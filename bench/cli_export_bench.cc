// `tessel export --csv` of a 1,000,000-record file beside the sqlite3 shell's
// own CSV export of the same rows, both run as commands in the same process
// tree. Report: tessel time / sqlite3 time.
//
//   build-bench/bench/cli_export_bench [--records=N]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/database/tessel.hpp"

namespace {

namespace fs = std::filesystem;

int64_t RecordCount() {
  const char* env = std::getenv("TESSEL_BENCH_RECORDS");
  return env ? std::atoll(env) : 1000000;
}

fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tessel-export-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const char* kCities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nice", "Nantes", "Lille"};

// The same rows in a database file and in a SQLite table.
void MakeFiles() {
  static bool made = false;
  if (made) return;
  made = true;
  const int64_t n = RecordCount();
  tessel::Tessel db;
  db.StartCreate();
  const struct {
    const char* name;
    int16_t type, length;
  } fields[] = {{"City", 10, 30}, {"Name", 10, 20}, {"Age", 3, 0}, {"Salary", 5, 0},
                {"Score", 7, 0},  {"Born", 8, 0}};
  for (const auto& f : fields) {
    std::string name = f.name;
    int16_t type = f.type, length = f.length;
    db.AddField(name, type, length);
  }
  std::string path = (Dir() / "people.tdb").string();
  int16_t overwrite = 1;
  db.CreateDataBase(path, overwrite);
  db.OpenDataBase(path);

  sqlite3* lite = nullptr;
  sqlite3_open((Dir() / "people.sqlite").c_str(), &lite);
  sqlite3_exec(lite,
               "CREATE TABLE t(Deleted INTEGER, City TEXT, Name TEXT, Age INTEGER, Salary REAL, "
               "Score REAL, Born TEXT); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(0,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (int64_t i = 0; i < n; ++i) {
    const std::string city = kCities[i % 7];
    const std::string name = "Name" + std::to_string(i);
    const int16_t age = static_cast<int16_t>(i % 90);
    const int64_t salary = 10000 * (20000 + i % 50000);
    const double score = static_cast<double>(i % 1000) / 7.0;
    const double born = 20000.0 + static_cast<double>(i % 20000);
    db.AddNew();
    tessel::Variant v;
    v = tessel::Variant(city); db.put_Field(tessel::Variant("City"), v);
    v = tessel::Variant(name); db.put_Field(tessel::Variant("Name"), v);
    v = tessel::Variant(age); db.put_Field(tessel::Variant("Age"), v);
    v = tessel::Variant::Currency(salary); db.put_Field(tessel::Variant("Salary"), v);
    v = tessel::Variant(score); db.put_Field(tessel::Variant("Score"), v);
    v = tessel::Variant::Date(born); db.put_Field(tessel::Variant("Born"), v);
    db.Update();
    const std::string bornText = tessel::Variant::Date(born).ToText();
    sqlite3_bind_text(insert, 1, city.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, age);
    sqlite3_bind_double(insert, 4, static_cast<double>(salary) / 10000.0);
    sqlite3_bind_double(insert, 5, score);
    sqlite3_bind_text(insert, 6, bornText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(lite, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(lite);
}

std::string TesselCommand() {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "tools" / "tessel" / "tessel").string();
}

void RunOrFail(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_TesselExportCsv(benchmark::State& state) {
  MakeFiles();
  const std::string command = "LC_ALL=C " + TesselCommand() + " export " +
                              (Dir() / "people.tdb").string() + " --csv " +
                              (Dir() / "tessel.csv").string();
  for (auto _ : state) RunOrFail(state, command);
  state.SetItemsProcessed(state.iterations() * RecordCount());
}

void BM_Sqlite3ShellExportCsv(benchmark::State& state) {
  MakeFiles();
  const std::string command = "sqlite3 -csv -header " + (Dir() / "people.sqlite").string() +
                              " 'SELECT * FROM t' > " + (Dir() / "sqlite.csv").string();
  for (auto _ : state) RunOrFail(state, command);
  state.SetItemsProcessed(state.iterations() * RecordCount());
}

BENCHMARK(BM_TesselExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Sqlite3ShellExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Dir());
}
