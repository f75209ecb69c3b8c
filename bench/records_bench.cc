// The record paths against the raw host, each loop timed in the same run:
//
//   MoveNext over every record of a 1,000,000-record file beside a loop of
//   one pread per record, and MovePrevious beside the same loop backwards
//   (aim: at least 0.9 of its rate), on a file only its owner may write;
//   MoveNext on the same file once its group may write too (the same aim),
//   and once anyone may (every read then locks its bytes: no aim, it shows
//   what the lock costs);
//   AddNew + every Field + Update per record beside a loop of one pwrite of
//   the same record bytes (aim: 0.6), and beside the host's atomic append
//   alone, Env::Append (aim: 0.9). Update itself beside the host's append:
//   the same assignments followed by Env::Append of the record in place of
//   Update (aim: 0.9), and, by subtraction, the whole less the assignments
//   timed alone (aim: 0.9; the assignments run faster alone than between
//   system calls, so this one charges Update for that). The kernel's append
//   alone (a write() on a descriptor opened with O_APPEND), the one system
//   call an append cannot do without, is printed beside them.
//   The append loops take turns, a chunk of records each.
//
// Each benchmark reports its ratios as counters, and the program prints them
// with their aims at the end.
//
// Layout: Deleted, City text 30, Name text 20, Age 16-bit, Salary currency,
// Score double, Born date: 78 bytes a record.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/tessel.hpp"
#include "host/env.hpp"

namespace {

using tessel::Tessel;
using tessel::Variant;
using Clock = std::chrono::steady_clock;

constexpr int32_t kRecords = 1'000'000;

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("tessel_bench_") + std::to_string(getpid()) + "_" + name))
      .string();
}

void Create(Tessel& db, std::string path) {
  db.StartCreate();
  struct Def {
    const char* name;
    int16_t type, length;
  } defs[] = {{"City", 10, 30}, {"Name", 10, 20}, {"Age", 3, 0},  {"Salary", 5, 0},
              {"Score", 7, 0},  {"Born", 8, 0}};
  for (const Def& d : defs) {
    std::string name = d.name;
    int16_t type = d.type, length = d.length;
    db.AddField(name, type, length);
  }
  int16_t overwrite = -1;
  db.CreateDataBase(path, overwrite);
}

// The client's values. A client holds the values it passes (put_Field takes
// them by reference): the texts are made once and passed from where they are
// kept; the numbers are made for each record.
struct Values {
  std::vector<Variant> cities, names;
  Values() {
    for (int i = 0; i < 1024; ++i) {
      cities.emplace_back("City " + std::to_string(i));
      names.emplace_back("Name " + std::to_string(i * 7919));
    }
  }
};

// The client's side of one record up to Update: AddNew and every field by
// index.
void FillOne(Tessel& db, int32_t i) {
  static Values texts;
  static const Variant kIndex[] = {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{3}),
                                   Variant(int16_t{4}), Variant(int16_t{5}), Variant(int16_t{6}),
                                   Variant(int16_t{7})};
  db.AddNew();
  Variant deleted(int16_t{0});
  Variant age(static_cast<int16_t>(i % 30000));
  Variant salary = Variant::Currency(int64_t{i} * 12345);
  Variant score(i * 0.25);
  Variant born = Variant::Date(30000.0 + i % 20000);
  db.put_Field(kIndex[0], deleted);
  db.put_Field(kIndex[1], texts.cities[static_cast<size_t>(i) % 1024]);
  db.put_Field(kIndex[2], texts.names[static_cast<size_t>(i) % 1024]);
  db.put_Field(kIndex[3], age);
  db.put_Field(kIndex[4], salary);
  db.put_Field(kIndex[5], score);
  db.put_Field(kIndex[6], born);
}

// The client's side of one record: AddNew, every field by index, Update.
void AppendOne(Tessel& db, int32_t i) {
  FillOne(db, i);
  db.Update();
}

int OpenFd(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) throw std::runtime_error("open " + path);
  return fd;
}

struct Rates {
  double engine = 0, raw = 0, host = 0, kernel_append = 0;  // seconds, summed over iterations
  double fill = 0;  // AddNew and the assignments alone, without Update
  // AddNew and the assignments, then the host's append of the record bytes
  // in place of Update: Update's cost beside the host's append, each after
  // the same client work, with nothing subtracted.
  double fill_host = 0;
};

struct Ratio {
  std::string name;
  double value, aim;
};
std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

// Records `faster_seconds / slower_seconds` as the counter `name` and for the
// summary.
void Share(benchmark::State& state, const char* name, double of, double seconds, double aim) {
  const double ratio = of / seconds;
  state.counters[name] = ratio;
  Ratios().push_back({name, ratio, aim});
}

void Report(benchmark::State& state, const Rates& r) {
  const double n = static_cast<double>(kRecords) * static_cast<double>(state.iterations());
  state.counters["engine_per_s"] = n / r.engine;
  state.counters["raw_per_s"] = n / r.raw;
  state.SetItemsProcessed(static_cast<int64_t>(n));
}

// The file the moves walk, made once for both directions.
struct MoveFile {
  std::string path = TempPath("move.tdb");
  int32_t header = 0, recordLen = 0;
  MoveFile() {
    Tessel db;
    Create(db, path);
    std::string p = path;
    db.OpenDataBase(p);
    for (int32_t i = 0; i < kRecords; ++i) AppendOne(db, i);
    int16_t n = db.FieldCount();
    header = 2 + 29 * n;
    recordLen = static_cast<int32_t>((std::filesystem::file_size(path) - header) / kRecords);
    db.CloseDataBase();
  }
  ~MoveFile() { std::filesystem::remove(path); }
};
const MoveFile& TheMoveFile() {
  static const MoveFile file;
  return file;
}

// Every record by MoveNext (forward) or MovePrevious, beside one pread per
// record in the same order. A file only its owner, or its owner and group,
// may write has a read gate, which lets moves read ahead; on one anyone may
// write, every read takes a lock, and the ratio shows what that costs.
enum class Writers { kOwner, kGroup, kAnyone };
void MoveEveryRecord(benchmark::State& state, bool forward, Writers writers = Writers::kOwner) {
  const MoveFile& file = TheMoveFile();
  const int mode = writers == Writers::kOwner ? 0644 : writers == Writers::kGroup ? 0664 : 0666;
  std::filesystem::permissions(file.path, static_cast<std::filesystem::perms>(mode));
  Rates r;
  std::vector<char> bytes(static_cast<size_t>(file.recordLen));
  for (auto _ : state) {
    {
      Tessel db;
      std::string p = file.path;
      db.OpenDataBase(p);
      const auto t0 = Clock::now();
      int32_t moved = 1;
      if (forward) {
        db.MoveFirst();
        while (db.get_EOF() == 0) {
          db.MoveNext();
          ++moved;
        }
      } else {
        db.MoveLast();
        while (db.get_BOF() == 0) {
          db.MovePrevious();
          ++moved;
        }
      }
      r.engine += std::chrono::duration<double>(Clock::now() - t0).count();
      if (moved != kRecords) state.SkipWithError("the moves did not reach every record");
      benchmark::DoNotOptimize(db.get_Field(Variant(int16_t{4})));
    }
    {
      const int fd = OpenFd(file.path, O_RDONLY);
      const auto t0 = Clock::now();
      for (int32_t k = 0; k < kRecords; ++k) {
        const int32_t i = forward ? k : kRecords - 1 - k;
        if (pread(fd, bytes.data(), bytes.size(), file.header + int64_t{i} * file.recordLen) !=
            static_cast<ssize_t>(bytes.size())) {
          state.SkipWithError("short pread");
        }
        benchmark::DoNotOptimize(bytes.data());
      }
      r.raw += std::chrono::duration<double>(Clock::now() - t0).count();
      close(fd);
    }
  }
  Report(state, r);
  if (writers == Writers::kAnyone) {
    Share(state, "movenext_locked_vs_pread", r.raw, r.engine, 0);
  } else if (writers == Writers::kGroup) {
    Share(state, "movenext_group_vs_pread", r.raw, r.engine, 0.9);
  } else {
    Share(state, forward ? "movenext_vs_pread" : "moveprevious_vs_pread", r.raw, r.engine, 0.9);
  }
}

void BM_MoveNextEveryRecord(benchmark::State& state) { MoveEveryRecord(state, true); }
BENCHMARK(BM_MoveNextEveryRecord)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_MovePreviousEveryRecord(benchmark::State& state) { MoveEveryRecord(state, false); }
BENCHMARK(BM_MovePreviousEveryRecord)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_MoveNextEveryRecordGroupWrites(benchmark::State& state) { MoveEveryRecord(state, true, Writers::kGroup); }
BENCHMARK(BM_MoveNextEveryRecordGroupWrites)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_MoveNextEveryRecordLocked(benchmark::State& state) { MoveEveryRecord(state, true, Writers::kAnyone); }
BENCHMARK(BM_MoveNextEveryRecordLocked)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The append loops take turns, a chunk of records each, so that a change
// in the machine's load while they run slows them alike and the ratios stay
// fair on a busy machine. Each loop appends to a file of its own.
constexpr int32_t kChunkRecords = 10'000;

// The record bytes the peers write: the engine's own record 0.
std::vector<char> EngineRecord(const std::string& path, int32_t& header) {
  {
    Tessel db;
    Create(db, path);
    std::string p = path;
    db.OpenDataBase(p);
    header = 2 + 29 * db.FieldCount();
    AppendOne(db, 0);
    db.CloseDataBase();
  }
  const auto size = std::filesystem::file_size(path);
  std::vector<char> record(size - static_cast<size_t>(header));
  const int fd = OpenFd(path, O_RDONLY);
  const bool whole = pread(fd, record.data(), record.size(), header) == static_cast<ssize_t>(record.size());
  close(fd);
  std::filesystem::remove(path);
  if (!whole) throw std::runtime_error("short pread");
  return record;
}

void BM_AddNewFieldsUpdate(benchmark::State& state) {
  const std::string path = TempPath("append.tdb");
  const std::string rawPath = TempPath("append.raw");
  const std::string hostPath = TempPath("append.host");
  const std::string kernelPath = TempPath("append.kernel");
  const std::string fillHostPath = TempPath("append.fillhost");
  int32_t header = 0;
  const std::vector<char> record = EngineRecord(path, header);
  const size_t recordLen = record.size();
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(record.data()), recordLen);
  tessel::host::Env& env = tessel::host::DefaultEnv();
  Rates r;
  const auto timed = [](double& sum, auto&& loop) {
    const auto t0 = Clock::now();
    loop();
    sum += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    Tessel db;
    Create(db, path);
    std::string p = path;
    db.OpenDataBase(p);
    const int rawFd = OpenFd(rawPath, O_WRONLY | O_CREAT | O_TRUNC);
    close(OpenFd(hostPath, O_WRONLY | O_CREAT | O_TRUNC));
    const tessel::host::Handle h = env.FreeHandle();
    env.OpenShared(h, hostPath);
    close(OpenFd(fillHostPath, O_WRONLY | O_CREAT | O_TRUNC));
    const tessel::host::Handle fillHost = env.FreeHandle();
    env.OpenShared(fillHost, fillHostPath);
    const int kernelFd = OpenFd(kernelPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
    for (int32_t first = 0; first < kRecords; first += kChunkRecords) {
      const int32_t last = std::min(first + kChunkRecords, kRecords);
      timed(r.engine, [&] {
        for (int32_t i = first; i < last; ++i) AppendOne(db, i);
      });
      timed(r.fill, [&] {
        for (int32_t i = first; i < last; ++i) FillOne(db, i);
      });
      timed(r.fill_host, [&] {
        for (int32_t i = first; i < last; ++i) {
          FillOne(db, i);
          env.Append(fillHost, bytes);
        }
      });
      timed(r.raw, [&] {
        for (int32_t i = first; i < last; ++i) {
          if (pwrite(rawFd, record.data(), recordLen, header + int64_t{i} * static_cast<int64_t>(recordLen)) !=
              static_cast<ssize_t>(recordLen)) {
            state.SkipWithError("short pwrite");
          }
        }
      });
      timed(r.host, [&] {
        for (int32_t i = first; i < last; ++i) env.Append(h, bytes);
      });
      timed(r.kernel_append, [&] {
        for (int32_t i = first; i < last; ++i) {
          if (write(kernelFd, record.data(), recordLen) != static_cast<ssize_t>(recordLen)) {
            state.SkipWithError("short append");
          }
        }
      });
    }
    db.CloseDataBase();
    env.Close(h);
    env.Close(fillHost);
    close(rawFd);
    close(kernelFd);
    if (std::filesystem::file_size(path) != header + static_cast<uintmax_t>(kRecords) * recordLen) {
      state.SkipWithError("the engine's file does not hold every record");
    }
  }
  Report(state, r);
  Share(state, "update_vs_pwrite", r.raw, r.engine, 0.6);
  Share(state, "update_vs_host_append", r.host, r.engine, 0.9);
  Share(state, "host_append_vs_pwrite", r.raw, r.host, 0);
  Share(state, "kernel_append_vs_pwrite", r.raw, r.kernel_append, 0);
  // Where the engine's time goes: Update alone (the whole less AddNew and the
  // assignments) against the host's append, and AddNew with the assignments
  // as a share of the whole.
  Share(state, "update_alone_vs_host_append", r.host, r.engine - r.fill, 0.9);
  Share(state, "update_vs_host_append_after_fill", r.fill_host, r.engine, 0.9);
  Share(state, "fill_share_of_whole", r.fill, r.engine, 0);
  for (const std::string* f : {&path, &rawPath, &hostPath, &kernelPath, &fillHostPath}) std::filesystem::remove(*f);
}
BENCHMARK(BM_AddNewFieldsUpdate)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-34s %8s %8s\n", "ratio (rate / peer rate)", "value", "aim");
  for (const Ratio& r : Ratios()) {
    if (r.aim > 0) {
      std::printf("%-34s %8.2f %8.2f %s\n", r.name.c_str(), r.value, r.aim,
                  r.value >= r.aim ? "met" : "NOT MET");
    } else {
      std::printf("%-34s %8.2f %8s\n", r.name.c_str(), r.value, "-");
    }
  }
  return 0;
}
