// Opening a database and appending through the host layer, each against the
// bare system calls doing the same work on the same file in the same run:
// the ratio is what the engine and the share-mode locks cost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/tessel.hpp"
#include "host/env.hpp"

namespace {

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/tessel-bench-XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(root); }
  std::string root;
};

// A City/Age database with `fields` more text fields, created by the engine.
std::string MakeDatabase(const Scratch& s, int fields) {
  tessel::Tessel db;
  db.StartCreate();
  for (int i = 0; i < fields; ++i) {
    std::string name = "Field" + std::to_string(i);
    int16_t type = 10, length = 20;
    db.AddField(name, type, length);
  }
  std::string path = s.root + "/bench.tdb";
  int16_t overwrite = 1;
  db.CreateDataBase(path, overwrite);
  return path;
}

void BM_OpenDataBase(benchmark::State& state) {
  Scratch s;
  std::string path = MakeDatabase(s, static_cast<int>(state.range(0)));
  tessel::Tessel db;
  for (auto _ : state) {
    db.OpenDataBase(path);
    db.CloseDataBase();
  }
}
BENCHMARK(BM_OpenDataBase)->Arg(2)->Arg(200);

// The peer: stat, open, read the count and the descriptors, close.
void BM_RawOpenReadClose(benchmark::State& state) {
  Scratch s;
  const std::string path = MakeDatabase(s, static_cast<int>(state.range(0)));
  std::vector<char> buf(2 + 29 * (state.range(0) + 1));
  for (auto _ : state) {
    struct stat st;
    stat(path.c_str(), &st);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    benchmark::DoNotOptimize(pread(fd, buf.data(), 2, 0));
    benchmark::DoNotOptimize(pread(fd, buf.data() + 2, buf.size() - 2, 2));
    close(fd);
  }
}
BENCHMARK(BM_RawOpenReadClose)->Arg(2)->Arg(200);

void BM_EnvAppend(benchmark::State& state) {
  Scratch s;
  tessel::host::Env& env = tessel::host::DefaultEnv();
  const tessel::host::Handle h = env.FreeHandle();
  env.OpenForWriting(h, s.root + "/append");
  const std::vector<std::byte> record(34, std::byte{'r'});
  for (auto _ : state) benchmark::DoNotOptimize(env.Append(h, record));
  env.Close(h);
}
BENCHMARK(BM_EnvAppend);

// The peer: write(2) on an O_APPEND descriptor.
void BM_RawAppend(benchmark::State& state) {
  Scratch s;
  const int fd = open((s.root + "/append").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const std::vector<char> record(34, 'r');
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, record.data(), record.size()));
  close(fd);
}
BENCHMARK(BM_RawAppend);

}  // namespace

BENCHMARK_MAIN();
