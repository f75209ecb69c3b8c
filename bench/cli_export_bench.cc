// The command line's bulk paths beside the sqlite3 shell on the same rows
// (1,000,000 unless TESSEL_BENCH_RECORDS says), both run as commands in the
// same process tree: export --csv and --json, dump, find --all printing one
// row in seven, import of the same CSV into a typed table, and import
// --create into a new file (from the file, and from a pipe). The Google
// Benchmark cases time each command; the summary at the end runs each pair
// in turn, takes the median of five, and prints tessel's rate over the
// shell's with the aim beside it.
//
//   TESSEL_BENCH_RECORDS=N build-bench/bench/cli_export_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessel/tessel.hpp"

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

std::string Path(const char* name) { return (Dir() / name).string(); }

// One bulk path: the tessel command and the shell's, and the aim for
// tessel's rate over the shell's.
struct Pair {
  const char* name;
  double aim;
  std::string tessel, sqlite;
  std::string before;  // run (untimed) before each timed command, e.g. a fresh table
};

std::vector<Pair> Pairs() {
  const std::string t = "LC_ALL=C " + TesselCommand();
  const std::string db = Path("people.tdb"), lite = Path("people.sqlite");
  const std::string csv = Path("import.csv");
  const std::string fields = " City:text:30 Name:text:20 Age:integer Salary:currency Score:double Born:date";
  const std::string liteTable =
      "CREATE TABLE t(Deleted INTEGER, City TEXT, Name TEXT, Age INTEGER, Salary REAL, Score REAL, "
      "Born TEXT)";
  return {
      {"export --csv", 1.5, t + " export " + db + " --csv " + Path("t.csv"),
       "sqlite3 -csv -header " + lite + " 'SELECT * FROM t' > " + Path("s.csv"), ""},
      {"export --json", 1.5, t + " export " + db + " --json " + Path("t.json"),
       "sqlite3 -json " + lite + " 'SELECT * FROM t' > " + Path("s.json"), ""},
      {"dump", 1.5, t + " dump " + db + " > " + Path("t.txt"),
       "sqlite3 " + lite + " 'SELECT * FROM t' > " + Path("s.txt"), ""},
      {"find --all (1 row in 7)", 1.0,
       t + " find " + db + " City = Nice --all --format csv > " + Path("tf.csv"),
       "sqlite3 -csv -header " + lite + " \"SELECT * FROM t WHERE City = 'Nice'\" > " +
           Path("sf.csv"),
       ""},
      {"import --csv (typed table)", 1.0, t + " import " + Path("in.tdb") + " --csv " + csv,
       "sqlite3 " + Path("in.sqlite") + " -cmd '.mode csv' '.import --skip 1 " + csv + " t'",
       "rm -f " + Path("in.tdb") + " " + Path("in.sqlite") + " && " + t + " create " +
           Path("in.tdb") + fields + " > /dev/null && sqlite3 " + Path("in.sqlite") + " '" +
           liteTable + "'"},
      // A new file from the header row and the data, and a new table of the
      // shell's (all text) from the header row; then the same from a pipe,
      // which can be read only once.
      {"import --create", 1.0, t + " import " + Path("new.tdb") + " --create --csv " + csv + " > /dev/null",
       "sqlite3 " + Path("new.sqlite") + " '.import --csv " + csv + " t'",
       "rm -f " + Path("new.tdb") + " " + Path("new.sqlite")},
      {"import --create from a pipe", 1.0,
       "cat " + csv + " | " + t + " import " + Path("new.tdb") + " --create --csv - > /dev/null",
       "cat " + csv + " | sqlite3 " + Path("new.sqlite") + " '.import --csv /dev/stdin t'",
       "rm -f " + Path("new.tdb") + " " + Path("new.sqlite")},
  };
}

double Seconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each pair in turn, five times, so both sides see the same load.
void PrintRatios() {
  MakeFiles();
  std::system(("LC_ALL=C " + TesselCommand() + " export " + Path("people.tdb") + " --csv " +
               Path("import.csv"))
                  .c_str());
  std::printf("\nRate of tessel over the sqlite3 shell, %lld rows (median of 5; aim in brackets):\n",
              static_cast<long long>(RecordCount()));
  for (const Pair& p : Pairs()) {
    std::vector<double> tessel, sqlite;
    for (int i = 0; i < 5; ++i) {
      if (!p.before.empty()) std::system(p.before.c_str());
      tessel.push_back(Seconds(p.tessel));
      if (!p.before.empty()) std::system(p.before.c_str());
      sqlite.push_back(Seconds(p.sqlite));
    }
    const double t = Median(tessel), s = Median(sqlite);
    std::printf("  %-28s tessel %7.0f ms  sqlite3 %7.0f ms  rate %.2f  [aim >= %.1f]%s\n", p.name,
                t * 1000, s * 1000, s / t, p.aim, s / t >= p.aim ? "" : "  BELOW AIM");
  }
  double load[3] = {};
  if (std::ifstream in("/proc/loadavg"); in) in >> load[0] >> load[1] >> load[2];
  std::printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  fs::remove_all(Dir());
}
