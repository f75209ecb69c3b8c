// What the late-bound path costs: each member called through Invoke (look-up
// of the entry, argument conversion, by-reference hand-back, error capture)
// against the same member called directly on the object, in the same run and
// on the same in-memory database. The ratio is the dispatch layer's overhead.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "automation/dispatch/names.hpp"
#include "tessel/tessel.hpp"
#include "host/mem_env.hpp"
#include "server/interface/tessel_interface.hpp"

namespace {

using tessel::Variant;

constexpr tessel::dispatch::DispId kFieldCount = 0x6003004C, kField = 0x68030030,
                                   kFindFirst = 0x60030078;

// City/Age with 100 records, open.
struct Cities {
  Cities() : db(env) {
    db.StartCreate();
    std::string city = "City", age = "Age";
    int16_t text = 10, len = 20, integer = 3, zero = 0;
    db.AddField(city, text, len);
    db.AddField(age, integer, zero);
    std::string path = "bench.tdb";
    int16_t overwrite = 1;
    db.CreateDataBase(path, overwrite);
    db.OpenDataBase(path);
    for (int i = 0; i < 100; ++i) {
      db.AddNew();
      Variant c("City"), a("Age"), cv("Town" + std::to_string(i)), av(static_cast<int16_t>(i));
      db.put_Field(c, cv);
      db.put_Field(a, av);
      db.Update();
    }
  }
  tessel::host::MemEnv env;
  tessel::Tessel db;
};

void BM_DirectFieldCount(benchmark::State& state) {
  Cities c;
  for (auto _ : state) benchmark::DoNotOptimize(c.db.FieldCount());
}
BENCHMARK(BM_DirectFieldCount);

void BM_InvokeFieldCount(benchmark::State& state) {
  Cities c;
  std::vector<Variant> args;
  for (auto _ : state) {
    auto r = tessel::server::InvokeTessel(c.db, kFieldCount, 1, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InvokeFieldCount);

void BM_DirectFieldRead(benchmark::State& state) {
  Cities c;
  const Variant name("City");
  for (auto _ : state) benchmark::DoNotOptimize(c.db.get_Field(name));
}
BENCHMARK(BM_DirectFieldRead);

// A variant parameter: passed on unconverted.
void BM_InvokeFieldRead(benchmark::State& state) {
  Cities c;
  std::vector<Variant> args = {Variant("City")};
  for (auto _ : state) {
    auto r = tessel::server::InvokeTessel(c.db, kField, 2, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InvokeFieldRead);

void BM_DirectFindFirst(benchmark::State& state) {
  Cities c;
  std::string field = "Age", cmp = "=";
  Variant item(static_cast<int16_t>(99));
  for (auto _ : state) c.db.FindFirst(field, cmp, item);
}
BENCHMARK(BM_DirectFindFirst);

// Text arguments for the text and variant parameters, by reference.
void BM_InvokeFindFirst(benchmark::State& state) {
  Cities c;
  std::vector<Variant> args = {Variant("Age"), Variant("="), Variant(static_cast<int16_t>(99))};
  for (auto _ : state) {
    auto r = tessel::server::InvokeTessel(c.db, kFindFirst, 1, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InvokeFindFirst);

// Name look-up of a member and its parameters, the late-bound client's first
// step; no direct peer, it is reported per call.
void BM_GetIDsOfNames(benchmark::State& state) {
  const std::vector<std::string> names = {"findlast", "SEARCHITEM", "fieldname"};
  for (auto _ : state) {
    auto r = tessel::dispatch::GetIDsOfNames(tessel::server::TesselInterface(), names);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GetIDsOfNames);

}  // namespace

BENCHMARK_MAIN();
