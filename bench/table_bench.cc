// Iterating a table through the people API (tessel::Table, its record
// range, every field of every record as a tessel::Value) beside the object's
// own loop over the same file in the same run: MoveFirst, then every
// field's get_Field and a MoveNext until EOF. Aim: the range reads at no
// less than 0.8 of the loop's rate. The program prints the ratio with its
// aim at the end.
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("load average %.2f\n", load[0]);
  std::printf("people API range over the object's MoveNext loop: %.2f (aim >= %.1f) %s\n", g_ratio,
              kAim, g_ratio >= kAim ? "ok" : "BELOW AIM");
  return 0;
}
