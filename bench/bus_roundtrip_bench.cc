// What a member call costs through the bus: FieldCount on an open database,
// client library to tssl16 and back through the daemon, against a bare
// sd-bus echo method (16-bit integer in, the same out) served by a process
// of its own on the same private daemon, in the same run. Both servers are
// trusted bus clients, as is the calling connection. The ratio printed at
// the end is the cost of our layers over sd-bus's own round trip; the aim is
// at most 1.3.
//
// The bench starts everything itself: a dbus-daemon on a configuration in a
// new temporary folder, tssl16 registered there (found beside this program
// in the build tree, or named by TESSEL_TSSL16), and the echo server. Every
// process it starts inherits its CPU affinity, so `taskset -c 2 <bench>`
// puts the whole round trip on one CPU for a steadier comparison.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "automation/bus/bus.hpp"
#include "bench/bench_bus.hpp"
#include "tessel/client.hpp"

namespace fs = std::filesystem;

namespace {

using tessel_bench::BenchBus;
using tessel_bench::kEchoInterface;
using tessel_bench::kEchoName;
using tessel_bench::kEchoPath;

// One connection and one instance with a two-field database open, shared by
// both benchmarks so they differ only in the server and its layers.
struct Session {
  explicit Session(const fs::path& folder)
      : connection(tessel::client::Connection::Session()),
        db(tessel::client::CreateObject("TesselServer16.tessel", connection)) {
    db.StartCreate();
    std::string city = "City", age = "Age";
    int16_t text = 10, width = 20, integer = 3, zero = 0, overwrite = 1;
    db.AddField(city, text, width);
    db.AddField(age, integer, zero);
    std::string path = (folder / "bench.tdb").string();
    db.CreateDataBase(path, overwrite);
    db.OpenDataBase(path);
  }
  ~Session() { sd_bus_flush_close_unref(bare); }
  std::shared_ptr<tessel::client::Connection> connection;
  tessel::client::Tessel db;
  // The echo's caller: a plain sd-bus connection to the same daemon, since
  // the client library keeps its own to itself.
  sd_bus* bare = nullptr;
};

Session* g_session = nullptr;

void BM_FieldCountThroughBus(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_session->db.FieldCount());
}
BENCHMARK(BM_FieldCountThroughBus)->UseRealTime();

void BM_BareSdBusEcho(benchmark::State& state) {
  sd_bus*& bus = g_session->bare;
  if (bus == nullptr && sd_bus_open_user(&bus) < 0) {
    state.SkipWithError("cannot open the session bus");
    return;
  }
  int16_t value = 3;
  for (auto _ : state) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its compound literal
    if (sd_bus_call_method(bus, kEchoName, kEchoPath, kEchoInterface, "Echo", &error, &reply,
                           "n", value) < 0) {
      state.SkipWithError(error.message ? error.message : "echo failed");
      sd_bus_error_free(&error);
      break;
    }
    int16_t back = 0;
    sd_bus_message_read_basic(reply, 'n', &back);
    sd_bus_message_unref(reply);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_BareSdBusEcho)->UseRealTime();

// Keeps each run's time per iteration, to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the runs of `name`; 0 when it has none.
  double Median(const std::string& name) const {
    auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> t = found->second;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchBus bus;
  Session session(bus.folder());
  g_session = &session;
  // Warm both paths (activation, the echo server's name) before measuring.
  session.db.FieldCount();

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Median("BM_FieldCountThroughBus");
  const double echo = reporter.Median("BM_BareSdBusEcho");
  if (ours > 0 && echo > 0) {
    std::printf("FieldCount through the bus / bare sd-bus echo: %.2f (aim: at most 1.30)\n",
                ours / echo);
  }
  g_session = nullptr;
  return 0;
}
