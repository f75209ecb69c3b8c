// Text finds of the Windows build against a bare read of the same file, in
// one process under the system (or Wine):
//   text_find_bench.exe <folder> [records]
//
// One file of Deleted, City text 30 (accented and plain names), Name text 20
// (plain ASCII only). Each find looks for a value no record holds, so it
// reads every record; beside it, in the same run, the file is read in 1 MiB
// blocks with ReadFile (the faster of two such reads is the limit). Prints
// each find's rate as a share of the read rate, the best of three runs,
// beside its aim.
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
using tessel::Tessel;
using tessel::Variant;

const char* const kCities[] = {"Paris", "london", "BERLIN", "Madrid", "Roma", "Wien", "Praha",
                               "Lisboa", "Dublin", "Oslo", "Stockholm", "Helsinki", "K\xF8" "benhavn",
                               "Z\xFCrich", "Gen\xE8ve", "Bruxelles", "Amsterdam", "Warszawa",
                               "Budapest", "Ath\xE8nes", "Reykjav\xEDk", "Montr\xE9" "al", "Qu\xE9" "bec",
                               "S\xE3o Paulo", "Bogot\xE1", "M\xE1laga", "C\xF3rdoba", "N\xEEmes"};

void MakeFile(const std::string& path, int records) {
  {
    Tessel maker;
    maker.StartCreate();
    auto add = [&](const char* name, int16_t type, int16_t len) {
      std::string n = name;
      maker.AddField(n, type, len);
    };
    add("City", tessel::kTypeText, 30);
    add("Name", tessel::kTypeText, 20);
    std::string p = path;
    int16_t overwrite = -1;
    maker.CreateDataBase(p, overwrite);
  }
  constexpr size_t kLen = 2 + 30 + 20;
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: text_find_bench.exe <folder> [records]\n");
    return 2;
  }
  const int records = argc > 2 ? std::atoi(argv[2]) : 200000;
  const std::string path = std::string(argv[1]) + "\\text_find_bench.tdb";
  MakeFile(path, records);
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
  std::printf("%d records\n%-12s %14s %6s\n", records, "find", "share of read", "aim");
  for (const auto& f : finds) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
      const double read = std::min(ReadSeconds(path), ReadSeconds(path));
      std::string field = f.field, comparison = f.comparison;
      Variant item(f.item);
      const auto t0 = Clock::now();
      db.FindFirst(field, comparison, item);
      const double find = std::chrono::duration<double>(Clock::now() - t0).count();
      if (db.get_NoMatch() != -1) {
        std::printf("%s: the absent value was found\n", f.label);
        return 1;
      }
      best = std::max(best, read / find);
    }
    std::printf("%-12s %14.3f %6.2f  %s\n", f.label, best, f.aim, best >= f.aim ? "met" : "NOT MET");
  }
  db.CloseDataBase();
  DeleteFileA(path.c_str());
  return 0;
}
