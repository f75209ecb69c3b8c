// The Windows host's append of a record against a bare append of the same
// bytes, in one process under the system (or Wine):
//   append_bench.exe <folder> [records]
//
// Three loops take turns, 10,000 records of 78 bytes each, into three files
// behind a 62-byte header, so a change of load hits all three alike:
//   - Env::AppendRecord as the host gives it (the record appended and the
//     position left on it, the position before returned);
//   - the same step as Env's own forms make it, for a host with neither
//     AppendRecord nor AppendAbove of its own (Tell, then Length and Append,
//     then Seek; Env::AppendAbove called by name);
//   - WriteFile at the end of the file (the offset of all ones) on a handle
//     of its own, with nothing else: the limit.
// Prints the first two loops' rates as shares of the bare loop's and of
// each other, for the whole run.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/env.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tessel::host::Env;
using tessel::host::Handle;

constexpr int64_t kHeader = 62;
constexpr size_t kRecordLen = 78;
constexpr int kTurn = 10000;

Env& env() { return tessel::host::DefaultEnv(); }

Handle Fresh(const std::string& path) {
  const Handle h = env().FreeHandle();
  env().OpenForWriting(h, path);
  const std::vector<std::byte> header(kHeader, std::byte{1});
  env().Write(h, header);
  env().Close(h);
  const Handle shared = env().FreeHandle();
  env().OpenShared(shared, path);
  return shared;
}

struct Loop {
  const char* label;
  double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: append_bench <folder> [records]\n");
    return 2;
  }
  const int records = argc > 2 ? std::atoi(argv[2]) : 200000;
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const std::string paths[] = {folder + "host.tdb", folder + "forms.tdb", folder + "bare.tdb"};
  const Handle host = Fresh(paths[0]);
  const Handle forms = Fresh(paths[1]);
  HANDLE bare = CreateFileA(paths[2].c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<std::byte> record(kRecordLen, std::byte{'r'});
  Loop loops[] = {{"AppendRecord"}, {"Env's forms"}, {"bare WriteFile"}};
  int64_t check = 0;  // keeps the results used
  for (int done = 0; done < records; done += kTurn) {
    auto t0 = Clock::now();
    for (int i = 0; i < kTurn; ++i) check += env().AppendRecord(host, record, kHeader).at;
    auto t1 = Clock::now();
    loops[0].seconds += std::chrono::duration<double>(t1 - t0).count();
    for (int i = 0; i < kTurn; ++i) {
      check += env().Tell(forms);
      const int64_t at = env().Env::AppendAbove(forms, record, kHeader);
      env().Seek(forms, at);
      check += at;
    }
    auto t2 = Clock::now();
    loops[1].seconds += std::chrono::duration<double>(t2 - t1).count();
    for (int i = 0; i < kTurn; ++i) {
      OVERLAPPED end{};
      end.Offset = end.OffsetHigh = 0xFFFFFFFF;
      DWORD put = 0;
      if (!WriteFile(bare, record.data(), kRecordLen, &put, &end) || put != kRecordLen) {
        std::printf("the bare append failed\n");
        return 1;
      }
    }
    loops[2].seconds += std::chrono::duration<double>(Clock::now() - t2).count();
  }
  const int64_t want = (kHeader + static_cast<int64_t>(records / kTurn * kTurn) * kRecordLen);
  if (env().Length(host) != want || env().Length(forms) != want) std::printf("a file has the wrong length\n");
  env().Close(host);
  env().Close(forms);
  CloseHandle(bare);
  for (const auto& p : paths) DeleteFileA(p.c_str());
  // A share of a rate is the inverse share of the time.
  std::printf("%d records each (check %lld)\n", records / kTurn * kTurn, static_cast<long long>(check % 7));
  for (int k = 0; k < 2; ++k)
    std::printf("%-14s %5.2f of the bare append's rate\n", loops[k].label, loops[2].seconds / loops[k].seconds);
  std::printf("%-14s %5.2f of Env's forms' rate\n", loops[0].label, loops[1].seconds / loops[0].seconds);
  return 0;
}
