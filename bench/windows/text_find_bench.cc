// Text finds of the Windows build against a bare read of the same file, in
// one process under the system (or Wine):
//   text_find_bench.exe <folder> [records] [--narrow] [--profile FIND]
//
// One file of records of 78 bytes, as the Linux search benchmark's: Deleted,
// City text 30 (accented and plain names), Name text 20 (plain ASCII only),
// then Age, Salary, Score and Born, which no find here reads. With --narrow
// the records hold Deleted, City and Name alone (52 bytes): each byte read
// then carries more of the searched field, so every find's share is lower,
// natively on Linux too. Each find looks for a value no record holds, so it
// reads every record; beside it, in the same run, the file is read in 1 MiB
// blocks with ReadFile, the limit. Prints each find's rate as a share of the
// read rate beside its aim: the fastest of five reads against the fastest
// of five finds, taking turns (the load of a shared machine only ever adds
// time, to either). --profile FIND (a label below) runs that find 500 times
// and nothing else, for a profiler (perf records a Wine process too).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/field_codec.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
using tessel::Tessel;
using tessel::Variant;

const char* const kCities[] = {"Paris", "london", "BERLIN", "Madrid", "Roma", "Wien", "Praha",
                               "Lisboa", "Dublin", "Oslo", "Stockholm", "Helsinki", "K\xF8" "benhavn",
                               "Z\xFCrich", "Gen\xE8ve", "Bruxelles", "Amsterdam", "Warszawa",
                               "Budapest", "Ath\xE8nes", "Reykjav\xEDk", "Montr\xE9" "al", "Qu\xE9" "bec",
                               "S\xE3o Paulo", "Bogot\xE1", "M\xE1laga", "C\xF3rdoba", "N\xEEmes"};

void MakeFile(const std::string& path, int records, bool narrow) {
  {
    Tessel maker;
    maker.StartCreate();
    auto add = [&](const char* name, int16_t type, int16_t len) {
      std::string n = name;
      maker.AddField(n, type, len);
    };
    add("City", tessel::kTypeText, 30);
    add("Name", tessel::kTypeText, 20);
    if (!narrow) {
      add("Age", tessel::kTypeInteger, 0);
      add("Salary", tessel::kTypeCurrency, 0);
      add("Score", tessel::kTypeDouble, 0);
      add("Born", tessel::kTypeDate, 0);
    }
    std::string p = path;
    int16_t overwrite = -1;
    maker.CreateDataBase(p, overwrite);
  }
  const size_t kLen = narrow ? 2 + 30 + 20 : 2 + 30 + 20 + 2 + 8 + 8 + 8;
  std::vector<std::byte> area(kLen * static_cast<size_t>(records));
  uint32_t seed = 42;
  for (int i = 0; i < records; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::byte* rec = &area[static_cast<size_t>(i) * kLen];
    tessel::EncodeField(tessel::kTypeInteger, 0, Variant(int16_t{0}), rec);
    tessel::EncodeField(tessel::kTypeText, 30, Variant(kCities[(seed >> 16) % std::size(kCities)]), rec + 2);
    tessel::EncodeField(tessel::kTypeText, 20, Variant("Name" + std::to_string(seed % 100000)), rec + 32);
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(area.data(), 1, area.size(), f);
  std::fclose(f);
}

double ReadSeconds(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  std::vector<char> buffer(1 << 20);
  const auto t0 = Clock::now();
  DWORD got = 0;
  long long total = 0;
  while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) total += got;
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  CloseHandle(h);
  return total > 0 ? s : 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  int records = 1000000;
  bool narrow = false;
  const char* profile = nullptr;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--narrow") {
      narrow = true;
    } else if (arg == "--profile" && i + 1 < argc) {
      profile = argv[++i];
    } else if (folder.empty()) {
      folder = arg;
    } else {
      records = std::atoi(arg.c_str());
    }
  }
  if (folder.empty() || records < 1) {
    std::fprintf(stderr, "usage: text_find_bench.exe <folder> [records] [--narrow] [--profile FIND]\n");
    return 2;
  }
  const std::string path = folder + "\\text_find_bench.tdb";
  MakeFile(path, records, narrow);
  Tessel db;
  std::string p = path;
  db.OpenDataBase(p);
  const struct {
    const char* label;
    const char* field;
    const char* comparison;
    const char* item;
    double aim;  // the least share of the read rate it should reach
  } finds[] = {{"City=", "City", "=", "Atlantis", 0.8},
               {"CityHASLIKE", "City", "HASLIKE", "tlanti", 0.8},
               {"Name=", "Name", "=", "Atlantis", 0.8},
               {"NameHASLIKE", "Name", "HASLIKE", "tlanti", 0.8}};
  auto find = [&](const auto& f) {
    std::string field = f.field, comparison = f.comparison;
    Variant item(f.item);
    db.FindFirst(field, comparison, item);
  };
  if (profile) {
    for (const auto& f : finds)
      for (int k = 0; std::string(f.label) == profile && k < 500; ++k) find(f);
    db.CloseDataBase();
    DeleteFileA(path.c_str());
    return 0;
  }
  std::printf("%d records of %d bytes\n%-12s %14s %6s\n", records, narrow ? 52 : 78, "find", "share of read", "aim");
  for (const auto& f : finds) {
    double read = 1e9, seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      read = std::min(read, ReadSeconds(path));
      const auto t0 = Clock::now();
      find(f);
      seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - t0).count());
      if (db.get_NoMatch() != -1) {
        std::printf("%s: the absent value was found\n", f.label);
        return 1;
      }
    }
    const double best = read / seconds;
    std::printf("%-12s %14.3f %6.2f  %s\n", f.label, best, f.aim, best >= f.aim ? "met" : "NOT MET");
  }
  db.CloseDataBase();
  DeleteFileA(path.c_str());
  return 0;
}
