// The people API (tessel::Table) beside the object's own members on the same
// kind of file in the same run:
// - iterating: the record range, every field of every record as a
//   tessel::Value, beside MoveFirst, every field's get_Field and a MoveNext
//   until EOF. Aim: the range reads at no less than 0.8 of the loop's rate.
// - appending: Table::Append of three named values beside AddNew, three
//   put_Field by index and Update. Aim: no less than 0.8 of the loop's rate.
// The program prints the ratios with their aims at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/tessel.hpp"
#include "tessel/table.hpp"

namespace {

constexpr int32_t kRecords = 1'000'000;
constexpr double kAim = 0.8;

using Clock = std::chrono::steady_clock;

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/tessel-bench-XXXXXX";
    root = mkdtemp(tmpl);
    path = root + "/rows.tdb";
    tessel::Table t = tessel::Table::Create(path, {{"City", tessel::FieldType::kText, 12},
                                                   {"Number", tessel::FieldType::kLong},
                                                   {"Score", tessel::FieldType::kDouble}});
    const char* cities[] = {"Paris", "Zürich", "Oslo", "Berlin", "Parma"};
    for (int32_t i = 0; i < kRecords; ++i) {
      t.Append({{"City", cities[i % 5]}, {"Number", i}, {"Score", i * 0.25}});
    }
  }
  ~Scratch() { std::filesystem::remove_all(root); }
  std::string root, path;
};

double g_ratio = 0;
double g_appendRatio = 0;

// Both loops touch every value, so neither can be optimised away.
void BM_TableRangeBesideMoveNextLoop(benchmark::State& state) {
  Scratch s;
  double object = 0, range = 0;
  int64_t sink = 0;
  for (auto _ : state) {
    {
      const auto t0 = Clock::now();
      tessel::Tessel db;
      std::string path = s.path;
      db.OpenDataBase(path);
      const int16_t fields = db.FieldCount();
      int64_t seen = 0;
      db.MoveFirst();
      for (;;) {
        for (int16_t f = 1; f <= fields; ++f) {
          const tessel::Variant v = db.get_Field(tessel::Variant(f));
          sink += static_cast<int64_t>(v.type());
        }
        ++seen;
        if (db.get_EOF()) break;
        db.MoveNext();
      }
      db.CloseDataBase();
      object += std::chrono::duration<double>(Clock::now() - t0).count();
      if (seen != kRecords) state.SkipWithError("the loop missed records");
    }
    {
      const auto t0 = Clock::now();
      tessel::Table t = tessel::Table::Open(s.path);
      int64_t seen = 0;
      for (const tessel::Record& r : t) {
        for (const tessel::Value& v : r) sink += static_cast<int64_t>(v.index());
        ++seen;
      }
      t.Close();
      range += std::chrono::duration<double>(Clock::now() - t0).count();
      if (seen != kRecords) state.SkipWithError("the range missed records");
    }
  }
  benchmark::DoNotOptimize(sink);
  g_ratio = object / range;
  state.counters["range_rate_over_loop"] = g_ratio;
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(kRecords) * static_cast<double>(state.iterations()) / range);
}
BENCHMARK(BM_TableRangeBesideMoveNextLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Interleaved rounds of kAppendRound records each, so that both loops see the
// same load; each loop appends to a file of its own.
constexpr int32_t kAppendRound = 10'000;
constexpr int32_t kAppendRounds = 20;

void BM_TableAppendBesideAddNewLoop(benchmark::State& state) {
  char tmpl[] = "/tmp/tessel-bench-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::vector<tessel::Field> fields = {{"City", tessel::FieldType::kText, 12},
                                             {"Number", tessel::FieldType::kLong},
                                             {"Score", tessel::FieldType::kDouble}};
  const char* cities[] = {"Paris", "Zurich", "Oslo", "Berlin", "Parma"};
  double object = 0, table = 0;
  for (auto _ : state) {
    tessel::Table::Create(root + "/object.tdb", fields, tessel::Table::Overwrite::kReplace).Close();
    tessel::Tessel db;
    std::string objectPath = root + "/object.tdb";
    db.OpenDataBase(objectPath);
    tessel::Table t = tessel::Table::Create(root + "/table.tdb", fields, tessel::Table::Overwrite::kReplace);
    for (int32_t round = 0; round < kAppendRounds; ++round) {
      const int32_t first = round * kAppendRound;
      auto t0 = Clock::now();
      for (int32_t i = first; i < first + kAppendRound; ++i) {
        db.AddNew();
        tessel::Variant city(std::string(cities[i % 5])), number(i), score(i * 0.25);
        db.put_Field(tessel::Variant(int16_t{2}), city);
        db.put_Field(tessel::Variant(int16_t{3}), number);
        db.put_Field(tessel::Variant(int16_t{4}), score);
        db.Update();
      }
      object += std::chrono::duration<double>(Clock::now() - t0).count();
      t0 = Clock::now();
      for (int32_t i = first; i < first + kAppendRound; ++i) {
        t.Append({{"City", cities[i % 5]}, {"Number", i}, {"Score", i * 0.25}});
      }
      table += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (t.size() != kAppendRound * kAppendRounds) state.SkipWithError("the table missed appends");
    t.Close();
    db.CloseDataBase();
  }
  std::filesystem::remove_all(root);
  g_appendRatio = object / table;
  state.counters["append_rate_over_loop"] = g_appendRatio;
  state.counters["appends_per_s"] = benchmark::Counter(
      static_cast<double>(kAppendRound) * kAppendRounds * static_cast<double>(state.iterations()) / table);
}
BENCHMARK(BM_TableAppendBesideAddNewLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("load average %.2f\n", load[0]);
  // Only the ratios of the benchmarks that ran (--benchmark_filter).
  if (g_ratio > 0) {
    std::printf("people API range over the object's MoveNext loop: %.2f (aim >= %.1f) %s\n", g_ratio,
                kAim, g_ratio >= kAim ? "ok" : "BELOW AIM");
  }
  if (g_appendRatio > 0) {
    std::printf("people API Append over the object's AddNew loop: %.2f (aim >= %.1f) %s\n",
                g_appendRatio, kAim, g_appendRatio >= kAim ? "ok" : "BELOW AIM");
  }
  return 0;
}
