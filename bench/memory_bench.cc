// Memory against the number of records: the peak resident memory of a
// FindFirst that reads every record, a MoveLast, and a MoveNext walk over
// every record, on a file of 10,000,000 records beside the same on
// 1,000,000 (aim: within 10%, that is a ratio of at most 1.10).
//
// Each operation runs in a child process of its own, forked before anything
// is opened, so that one peak cannot hide another. The files are sparse:
// the header, a few real records, and then records of zero bytes (every
// value 0 or a text of zero bytes) up to the count, made in a moment.
//
// Not a test: run it by hand (build-bench/bench/memory_bench); the walk on
// ten million records takes some seconds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tessel/tessel.hpp"

namespace {

using tessel::Tessel;
using tessel::Variant;

constexpr int64_t kSmall = 1'000'000;
constexpr int64_t kLarge = 10'000'000;
constexpr double kAim = 1.10;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("tessel_memory_bench_" + std::to_string(getpid()) + "_" + name))
      .string();
}

// Deleted, City text 30, Age 16-bit, Score double: 42 bytes a record.
void MakeFile(const std::string& path, int64_t records) {
  Tessel db;
  db.StartCreate();
  const struct {
    const char* name;
    int16_t type, length;
  } defs[] = {{"City", 10, 30}, {"Age", 3, 0}, {"Score", 7, 0}};
  for (const auto& d : defs) {
    std::string name = d.name;
    int16_t type = d.type, length = d.length;
    db.AddField(name, type, length);
  }
  std::string p = path;
  int16_t overwrite = -1;
  db.CreateDataBase(p, overwrite);
  p = path;
  db.OpenDataBase(p);
  for (int i = 0; i < 10; ++i) {
    db.AddNew();
    Variant city("Paris"), age(int16_t{30}), score(1.5);
    db.put_Field(Variant("City"), city);
    db.put_Field(Variant("Age"), age);
    db.put_Field(Variant("Score"), score);
    db.Update();
  }
  const int16_t fields = db.FieldCount();
  db.CloseDataBase();
  const int64_t header = 2 + 29 * int64_t{fields};
  const int64_t record = 2 + 30 + 2 + 8;
  std::filesystem::resize_file(path, static_cast<uintmax_t>(header + records * record));
}

// The peak resident memory, in KiB, of a child that opens the file and runs
// `op` on it; -1 when the child failed.
long PeakKiB(const std::string& path, const std::function<void(Tessel&)>& op) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    try {
      Tessel db;
      std::string p = path;
      db.OpenDataBase(p);
      op(db);
      db.CloseDataBase();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

struct Operation {
  const char* name;
  std::function<void(Tessel&)> run;
};

}  // namespace

int main() {
  const std::string small = TempPath("small.tdb");
  const std::string large = TempPath("large.tdb");
  MakeFile(small, kSmall);
  MakeFile(large, kLarge);

  const std::vector<Operation> operations = {
      {"FindFirst (no match)",
       [](Tessel& db) {
         std::string field = "City", comparison = "=";
         Variant item("Atlantis");
         db.FindFirst(field, comparison, item);
         if (db.get_NoMatch() != -1) throw 1;
       }},
      {"MoveLast", [](Tessel& db) { db.MoveLast(); }},
      {"MoveNext walk",
       [](Tessel& db) {
         db.MoveFirst();
         while (db.get_EOF() == 0) db.MoveNext();
       }},
  };

  std::printf("%-22s %14s %14s %8s %8s\n", "operation", "1M peak KiB", "10M peak KiB", "ratio", "aim");
  bool all = true;
  for (const Operation& op : operations) {
    const long a = PeakKiB(small, op.run);
    const long b = PeakKiB(large, op.run);
    if (a <= 0 || b <= 0) {
      std::printf("%-22s failed\n", op.name);
      all = false;
      continue;
    }
    const double ratio = static_cast<double>(b) / static_cast<double>(a);
    std::printf("%-22s %14ld %14ld %8.3f %8.2f %s\n", op.name, a, b, ratio, kAim,
                ratio <= kAim ? "met" : "NOT MET");
    all = all && ratio <= kAim;
  }
  std::filesystem::remove(small);
  std::filesystem::remove(large);
  return all ? 0 : 1;
}
