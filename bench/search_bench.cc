// The find scan against the machine's limit and against a SQL engine.
//
// One file of 1,000,000 records (Deleted, City text 30, Name text 20, Age
// 16-bit, Salary currency, Score double, Born date), in the page cache. Each
// find looks for a value no record holds, so it reads every record. Beside
// each find, in the same run: (a) a plain read of the whole file in 1 MiB
// blocks, the rate no scan of this file can beat, and (b) SQLite answering
// the same predicate by a full-table scan of the same rows. At the end the
// program prints each find's rate as a share of the read rate with its aim,
// and how many times faster than SQLite it is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/field_codec.hpp"

namespace {

constexpr int kRecords = 1'000'000;
constexpr size_t kReadBlock = 1 << 20;

struct Row {
  std::string city;
  std::string name;
  int16_t age;
  int64_t salary;  // ten-thousandths
  double score;
  double born;
};

const char* const kCities[] = {"Paris", "london", "BERLIN", "Madrid", "Roma", "Wien", "Praha",
                               "Lisboa", "Dublin", "Oslo", "Stockholm", "Helsinki", "K\xF8" "benhavn",
                               "Z\xFCrich", "Gen\xE8ve", "Bruxelles", "Amsterdam", "Warszawa",
                               "Budapest", "Ath\xE8nes", "Reykjav\xEDk", "Montr\xE9" "al", "Qu\xE9" "bec",
                               "S\xE3o Paulo", "Bogot\xE1", "M\xE1laga", "C\xF3rdoba", "N\xEEmes"};

std::vector<Row> MakeRows() {
  std::mt19937 rng(42);
  std::vector<Row> rows;
  rows.reserve(kRecords);
  const size_t cities = std::size(kCities);
  for (int i = 0; i < kRecords; ++i) {
    Row r;
    r.city = kCities[rng() % cities];
    r.name = "Name" + std::to_string(rng() % 100000);
    r.age = static_cast<int16_t>(18 + rng() % 60);
    r.salary = static_cast<int64_t>(rng() % 10'000'000) * 100;
    r.score = static_cast<double>(rng() % 1'000'000) / 1000.0;
    r.born = 20000.0 + static_cast<double>(rng() % 20000);
    rows.push_back(std::move(r));
  }
  return rows;
}

struct Fixture {
  std::string dir;
  std::string tdb;
  std::string sqlite_path;
  int64_t file_bytes = 0;
  tessel::Tessel db;
  sqlite3* sql = nullptr;

  Fixture() {
    dir = (std::filesystem::temp_directory_path() / ("tessel_search_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    tdb = dir + "/people.tdb";
    sqlite_path = dir + "/people.sqlite";
    const std::vector<Row> rows = MakeRows();
    WriteTessel(rows);
    WriteSqlite(rows);
    std::string p = tdb;
    db.OpenDataBase(p);
  }
  ~Fixture() {
    db.CloseDataBase();
    sqlite3_close(sql);
    std::filesystem::remove_all(dir);
  }

  void WriteTessel(const std::vector<Row>& rows) {
    {
      tessel::Tessel maker;
      maker.StartCreate();
      auto add = [&](const char* name, int16_t type, int16_t len) {
        std::string n = name;
        maker.AddField(n, type, len);
      };
      add("City", tessel::kTypeText, 30);
      add("Name", tessel::kTypeText, 20);
      add("Age", tessel::kTypeInteger, 0);
      add("Salary", tessel::kTypeCurrency, 0);
      add("Score", tessel::kTypeDouble, 0);
      add("Born", tessel::kTypeDate, 0);
      std::string p = tdb;
      int16_t overwrite = 0;
      maker.CreateDataBase(p, overwrite);
    }
    // The records go straight into the file, in the stored form that Update
    // would write, to build the million rows in a moment.
    constexpr size_t kLen = 2 + 30 + 20 + 2 + 8 + 8 + 8;
    std::vector<std::byte> area(kLen * rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      std::byte* rec = &area[i * kLen];
      const Row& r = rows[i];
      tessel::EncodeField(tessel::kTypeInteger, 0, tessel::Variant(int16_t{0}), rec);
      tessel::EncodeField(tessel::kTypeText, 30, tessel::Variant(r.city), rec + 2);
      tessel::EncodeField(tessel::kTypeText, 20, tessel::Variant(r.name), rec + 32);
      tessel::EncodeField(tessel::kTypeInteger, 0, tessel::Variant(r.age), rec + 52);
      tessel::EncodeField(tessel::kTypeCurrency, 0, tessel::Variant::Currency(r.salary), rec + 54);
      tessel::EncodeField(tessel::kTypeDouble, 0, tessel::Variant(r.score), rec + 62);
      tessel::EncodeField(tessel::kTypeDate, 0, tessel::Variant::Date(r.born), rec + 70);
    }
    std::FILE* f = std::fopen(tdb.c_str(), "ab");
    if (f == nullptr || std::fwrite(area.data(), 1, area.size(), f) != area.size()) {
      throw std::runtime_error("cannot write the benchmark file");
    }
    std::fflush(f);
    ::fsync(fileno(f));  // no write-back while the reads are measured
    std::fclose(f);
    file_bytes = static_cast<int64_t>(std::filesystem::file_size(tdb));
  }

  void Exec(const char* statement) {
    char* error = nullptr;
    if (sqlite3_exec(sql, statement, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string e = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + e);
    }
  }

  void WriteSqlite(const std::vector<Row>& rows) {
    if (sqlite3_open(sqlite_path.c_str(), &sql) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-400000;");
    Exec("CREATE TABLE people(deleted INTEGER, city TEXT, name TEXT, age INTEGER, salary INTEGER,"
         " score REAL, born REAL)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sql, "INSERT INTO people VALUES(0, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Row& r : rows) {
      sqlite3_bind_text(insert, 1, r.city.c_str(), static_cast<int>(r.city.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, r.age);
      sqlite3_bind_int64(insert, 4, r.salary);
      sqlite3_bind_double(insert, 5, r.score);
      sqlite3_bind_double(insert, 6, r.born);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ReadWholeFile(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<char> buffer(kReadBlock);
  const int fd = ::open(f.tdb.c_str(), O_RDONLY);
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    int64_t total = 0;
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      total += got;
    }
    benchmark::DoNotOptimize(total);
    if (total != f.file_bytes) state.SkipWithError("short read");
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * f.file_bytes);
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

// One find and its SQL twin.
struct Case {
  const char* label;
  const char* field;
  const char* comparison;
  tessel::Variant item;
  const char* sql;  // ?1 is the item
  double aim;       // the least share of the read rate it should reach
};

const std::vector<Case>& Cases() {
  // City holds accented and plain names; Name holds plain ASCII only.
  static const std::vector<Case> cases = {
      {"City=", "City", "=", tessel::Variant("Atlantis"),
       "SELECT rowid FROM people WHERE city = ?1 COLLATE NOCASE LIMIT 1", 0.8},
      {"CityHASLIKE", "City", "HASLIKE", tessel::Variant("tlanti"),
       "SELECT rowid FROM people WHERE city LIKE '%' || ?1 || '%' LIMIT 1", 0.8},
      {"Name=", "Name", "=", tessel::Variant("Atlantis"),
       "SELECT rowid FROM people WHERE name = ?1 COLLATE NOCASE LIMIT 1", 0.8},
      {"NameHASLIKE", "Name", "HASLIKE", tessel::Variant("tlanti"),
       "SELECT rowid FROM people WHERE name LIKE '%' || ?1 || '%' LIMIT 1", 0.8},
      {"Age=", "Age", "=", tessel::Variant(int16_t{200}),
       "SELECT rowid FROM people WHERE age = ?1 LIMIT 1", 0.9},
      {"Score>", "Score", ">", tessel::Variant(1e9),
       "SELECT rowid FROM people WHERE score > ?1 LIMIT 1", 0.9},
  };
  return cases;
}

void BM_Find(benchmark::State& state) {
  Fixture& f = Shared();
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.label);
  for (auto _ : state) {
    std::string field = c.field, comparison = c.comparison;
    tessel::Variant item = c.item;
    f.db.FindFirst(field, comparison, item);
    if (f.db.get_NoMatch() != -1) state.SkipWithError("the absent value was found");
  }
  state.SetBytesProcessed(state.iterations() * f.file_bytes);
}
BENCHMARK(BM_Find)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_Sqlite(benchmark::State& state) {
  Fixture& f = Shared();
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  state.SetLabel(c.label);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(f.sql, c.sql, -1, &stmt, nullptr);
  const tessel::Variant& item = c.item;
  if (item.isText()) {
    sqlite3_bind_text(stmt, 1, item.text().c_str(), -1, SQLITE_TRANSIENT);
  } else if (item.type() == tessel::VarType::kI2) {
    sqlite3_bind_int(stmt, 1, item.i2());
  } else {
    sqlite3_bind_double(stmt, 1, item.r8());
  }
  for (auto _ : state) {
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("the absent value was found");
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.SetBytesProcessed(state.iterations() * f.file_bytes);
}
BENCHMARK(BM_Sqlite)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The read once more at the end: the faster of the two reads is the limit.
void BM_ReadWholeFileAgain(benchmark::State& state) { BM_ReadWholeFile(state); }
BENCHMARK(BM_ReadWholeFileAgain)->Unit(benchmark::kMillisecond);

// Collects each run's time per iteration and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the run.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration) {
        seconds_.try_emplace(r.run_name.function_name + Args(r), r.GetAdjustedRealTime());
      } else if (r.aggregate_name == "median") {
        seconds_[r.run_name.function_name + Args(r)] = r.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double read = 0;
    for (const char* name : {"BM_ReadWholeFile", "BM_ReadWholeFileAgain"}) {
      const auto it = seconds_.find(name);
      if (it != seconds_.end() && (read == 0 || it->second < read)) read = it->second;
    }
    if (read == 0) return;
    std::printf("\n%-12s %16s %6s %18s\n", "find", "share of read", "aim", "times SQLite speed");
    for (size_t i = 0; i < Cases().size(); ++i) {
      const auto find = seconds_.find("BM_Find/" + std::to_string(i));
      const auto sql = seconds_.find("BM_Sqlite/" + std::to_string(i));
      if (find == seconds_.end()) continue;
      const double share = read / find->second;
      std::printf("%-12s %16.2f %6.2f", Cases()[i].label, share, Cases()[i].aim);
      if (sql != seconds_.end()) std::printf(" %18.1f", sql->second / find->second);
      std::printf(share >= Cases()[i].aim ? "  met\n" : "  NOT MET\n");
    }
  }

 private:
  static std::string Args(const Run& r) {
    return r.run_name.args.empty() ? std::string() : "/" + r.run_name.args;
  }
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
