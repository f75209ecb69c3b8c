// The moves of the Windows build against a bare read of the same records, in
// one process under the system (or Wine):
//   move_bench.exe <folder> [records]
//
// One file of Deleted and City text 30. MoveNext walks every record, and
// MovePrevious walks them back; beside each, in the same run, a loop of one
// read per record, in the same order. The moves read through the file's
// read gate (host/win32_read_gate.hpp): no byte-range lock while no write
// runs, and steps served from a block read ahead; the bare loop reads with
// neither. Prints each walk's rate as a share of the bare loop's, the best of
// three runs, beside the aim.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tessel::Tessel;
using tessel::Variant;

constexpr int32_t kHeader = 2 + 2 * 29;
constexpr int32_t kRecordLen = 2 + 30;

void MakeFile(const std::string& path, int records) {
  Tessel maker;
  maker.StartCreate();
  std::string name = "City";
  int16_t type = tessel::kTypeText, length = 30;
  maker.AddField(name, type, length);
  std::string p = path;
  int16_t overwrite = -1;
  maker.CreateDataBase(p, overwrite);
  std::vector<char> area(static_cast<size_t>(kRecordLen) * static_cast<size_t>(records), ' ');
  for (int i = 0; i < records; ++i) area[static_cast<size_t>(i) * kRecordLen] = area[static_cast<size_t>(i) * kRecordLen + 1] = 0;
  FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(area.data(), 1, area.size(), f);
  std::fclose(f);
}

double Walk(const std::string& path, bool forward, int records) {
  Tessel db;
  std::string p = path;
  db.OpenDataBase(p);
  const auto t0 = Clock::now();
  int moved = 1;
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
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (moved != records) std::printf("the walk reached %d of %d records\n", moved, records);
  return seconds;
}

// One record a call, either with its offset in the call or by a seek and a
// read (which is faster depends on the system: under Wine the offset form
// is far slower); the faster is the limit.
double BareReads(const std::string& path, bool forward, int records, bool seekThenRead) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char record[kRecordLen];
  const auto t0 = Clock::now();
  for (int k = 0; k < records; ++k) {
    const int i = forward ? k : records - 1 - k;
    const uint64_t at = kHeader + static_cast<uint64_t>(i) * kRecordLen;
    DWORD got = 0;
    bool read = false;
    if (seekThenRead) {
      LARGE_INTEGER to;
      to.QuadPart = static_cast<LONGLONG>(at);
      read = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && ReadFile(h, record, kRecordLen, &got, nullptr);
    } else {
      OVERLAPPED ov{};
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      read = ReadFile(h, record, kRecordLen, &got, &ov);
    }
    if (!read || got != kRecordLen) std::printf("short read\n");
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  CloseHandle(h);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: move_bench <folder> [records]\n");
    return 2;
  }
  const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const std::string path = folder + "moves.tdb";
  MakeFile(path, records);
  std::printf("%-14s %8s %8s\n", "walk", "share", "aim");
  for (bool forward : {true, false}) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
      const double bare = std::min(BareReads(path, forward, records, false),
                                   BareReads(path, forward, records, true));
      const double walk = Walk(path, forward, records);
      best = std::max(best, bare / walk);
    }
    std::printf("%-14s %8.2f %8.2f %s\n", forward ? "MoveNext" : "MovePrevious", best, 0.9,
                best >= 0.9 ? "met" : "NOT MET");
  }
  DeleteFileA(path.c_str());
  return 0;
}
