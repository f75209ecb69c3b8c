// One client's round trip while another client's find scans a large file,
// against the same round trip with the server otherwise idle, in the same
// run. The scanning client runs FindFirst over a sparse database of blank
// records (every record read and compared, none matching) again and again
// on its own connection and instance; the measured client calls FieldCount
// on its own. The ratio printed at the end is what the scan costs the other
// client; the aim is at most 1.5 (a server that runs one call at a time
// makes it the length of a whole scan).
//
// TESSEL_BENCH_SCAN_MB sets the scanned file's size (default 1024 MiB).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_bus.hpp"
#include "tessel/client.hpp"

namespace fs = std::filesystem;
using tessel::client::Connection;
using tessel::client::CreateObject;
using tessel::client::Tessel;

namespace {

// A new instance with a database of one text field open; `bytes` makes the
// file sparse to that size.
Tessel OpenedDatabase(const std::shared_ptr<Connection>& connection, const fs::path& file,
                      uintmax_t bytes) {
  Tessel db = CreateObject("TesselServer16.tessel", connection);
  db.StartCreate();
  std::string city = "City";
  int16_t text = 10, width = 254, overwrite = 1;
  db.AddField(city, text, width);
  std::string path = file.string();
  db.CreateDataBase(path, overwrite);
  if (bytes > 0) fs::resize_file(file, bytes / 256 * 256);
  db.OpenDataBase(path);
  return db;
}

struct Bench {
  std::unique_ptr<tessel_bench::BenchBus> bus;
  std::shared_ptr<Connection> measured;
  std::unique_ptr<Tessel> db;
  uintmax_t scanBytes = uintmax_t{1024} << 20;
};
Bench* g = nullptr;

void BM_RoundTripIdleServer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g->db->FieldCount());
}
BENCHMARK(BM_RoundTripIdleServer)->UseRealTime();

// The scanner runs while this benchmark does; its finds are counted.
void BM_RoundTripBesideAFullScan(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::atomic<int> scans{0};
  std::atomic<bool> ready{false};
  std::thread scanner([&] {
    auto connection = Connection::Session();
    Tessel db = OpenedDatabase(connection, g->bus->folder() / "scan.tdb", g->scanBytes);
    ready = true;
    while (!stop) {
      std::string field = "City", comparison = "=";
      tessel::Variant item("nowhere");
      db.FindFirst(field, comparison, item);
      ++scans;
    }
  });
  while (!ready) std::this_thread::yield();
  // The first find is under way before the first timed call.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto _ : state) benchmark::DoNotOptimize(g->db->FieldCount());
  stop = true;
  scanner.join();
  state.counters["finds_ended_after"] = scans.load();
}
BENCHMARK(BM_RoundTripBesideAFullScan)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Bench bench;
  if (const char* mb = std::getenv("TESSEL_BENCH_SCAN_MB")) bench.scanBytes = std::stoull(mb) << 20;
  bench.bus = std::make_unique<tessel_bench::BenchBus>();
  bench.measured = Connection::Session();
  bench.db = std::make_unique<Tessel>(
      OpenedDatabase(bench.measured, bench.bus->folder() / "measured.tdb", 0));
  bench.db->FieldCount();  // the server is running
  g = &bench;

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double idle = reporter.Time("BM_RoundTripIdleServer");
  const double busy = reporter.Time("BM_RoundTripBesideAFullScan");
  if (idle > 0 && busy > 0) {
    std::printf("round trip beside a full scan / on an idle server: %.2f (aim: at most 1.50)\n",
                busy / idle);
  }
  bench.db.reset();
  g = nullptr;
  return 0;
}
