// The host file layer's contract on Windows, on the real file system with
// the system's own share modes:
//   win32_env_test.exe <empty folder>
// The same contract as the Linux Envs keep (positions, reads past the end,
// appends, attribute words, the host's error numbers, the sharing rules),
// and the rules host/testing/env_contract.hpp writes once for every host.
// The last line is "<n> passed, <m> failed".
#include <windows.h>
#include <aclapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "host/env.hpp"
#include "host/gate_counts.hpp"
#include "host/lock_bytes.hpp"
#include "host/testing/env_contract.hpp"
#include "host/win32_read_gate.hpp"

namespace {

using tessel::host::Env;
using tessel::host::Handle;

int passed = 0;
int failed = 0;
std::string folder;

void Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what.c_str());
  }
}

// The run-time error number `op` raised, 0 for none.
int32_t ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const tessel::Error& e) {
    return e.number();
  }
  return 0;
}

void CheckError(const std::function<void()>& op, int32_t number, const std::string& what) {
  const int32_t got = ErrorOf(op);
  if (got != number) std::printf("  %s: error %d, want %d\n", what.c_str(), got, number);
  Check(got == number, what);
}

std::string Path(const std::string& name) { return folder + name; }

std::span<const std::byte> Bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

std::string Text(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

Env& env() { return tessel::host::DefaultEnv(); }

void Put(const std::string& name, const std::string& bytes) {
  const Handle h = env().FreeHandle();
  env().OpenForWriting(h, Path(name));
  env().Write(h, Bytes(bytes));
  env().Close(h);
}

Handle OpenShared(const std::string& name) {
  const Handle h = env().FreeHandle();
  env().OpenShared(h, Path(name));
  return h;
}

void Handles() {
  Put("a", "x");
  const Handle first = env().FreeHandle();
  Check(first > 0, "handles are not 0");
  env().OpenShared(first, Path("a"));
  const Handle second = env().FreeHandle();
  Check(second > 0 && second != first, "FreeHandle skips an open handle");
  CheckError([&] { env().OpenShared(first, Path("a")); }, 55, "a handle in use");
  CheckError([&] { env().OpenShared(0, Path("a")); }, 52, "handle 0");
  env().Close(first);
  Check(env().FreeHandle() == first, "the lowest free handle first");
  CheckError([&] { env().Close(first); }, 52, "closing a closed handle");
  CheckError([&] { env().Length(first); }, 52, "the length of a closed handle");
}

void ReadsAndWrites() {
  Put("r", "abcde");
  Handle h = OpenShared("r");
  std::vector<std::byte> buf(4);
  Check(env().Read(h, buf) == 4 && Text(buf) == "abcd" && env().Tell(h) == 4, "a read inside the file");
  Check(env().Read(h, buf) == 1 && Text(buf) == std::string("e\0\0\0", 4), "a read past the end fills with zeros");
  Check(env().Tell(h) == 8, "the position moves past every byte asked for");
  Check(env().ReadAt(h, 100, buf) == 0 && Text(buf) == std::string(4, '\0'), "a read far past the end");
  Check(env().Length(h) == 5, "reading never lengthens the file");
  env().Close(h);

  Put("w", "");
  h = OpenShared("w");
  env().Write(h, Bytes("hello"));
  Check(env().Tell(h) == 5, "a write moves the position");
  env().WriteAt(h, 1, Bytes("EL"));
  Check(env().Tell(h) == 3, "a write at a position moves past it");
  env().Seek(h, 5);
  env().Write(h, Bytes("!"));
  std::vector<std::byte> all(6);
  Check(env().Length(h) == 6 && env().ReadAt(h, 0, all) == 6 && Text(all) == "hELlo!", "writes at positions");
  CheckError([&] { env().Seek(h, -1); }, 52, "a negative position");
  env().Close(h);
}

void Appends() {
  Put("p", "12345");
  const Handle a = OpenShared("p");
  const Handle b = OpenShared("p");
  env().Seek(a, 1);
  Check(env().Append(a, Bytes("xy")) == 5 && env().Tell(a) == 7, "an append lands at the end");
  Check(env().Append(b, Bytes("z")) == 7, "another opener's append lands after it");
  std::vector<std::byte> all(8);
  env().ReadAt(a, 0, all);
  Check(env().Length(a) == 8 && Text(all) == "12345xyz", "both appends kept");
  env().Close(a);
  env().Close(b);
}

void AttributesAndErrors() {
  CreateDirectoryA(Path("dir").c_str(), nullptr);
  Put("f", "x");
  Check(env().Attributes(Path("dir")) == tessel::host::kAttrFolder, "a folder's attribute word is 16");
  Check((env().Attributes(Path("f")) & tessel::host::kAttrFolder) == 0, "a file is no folder");
  CheckError([&] { env().Attributes(Path("missing")); }, 53, "attributes of a missing file");
  CheckError([&] { env().Attributes(Path("missing\\f")); }, 53, "attributes under a missing folder");
  CheckError([&] { env().Attributes(Path(std::string("f\0g", 3))); }, 64, "a path with a NUL");

  const Handle h = env().FreeHandle();
  const struct {
    const char* what;
    std::function<void()> op;
    int32_t number;
  } cases[] = {
      {"shared open of a missing file", [&] { env().OpenShared(h, Path("missing")); }, 53},
      {"shared open of a folder", [&] { env().OpenShared(h, Path("dir")); }, 75},
      {"create in a missing folder", [&] { env().OpenForWriting(h, Path("no\\f")); }, 76},
      {"probe in a missing folder", [&] { env().CreateProbe(h, Path("no\\f")); }, 76},
      {"probe over an existing file", [&] { env().CreateProbe(h, Path("f")); }, 75},
      {"probe on a folder", [&] { env().CreateProbe(h, Path("dir")); }, 75},
      {"delete of a missing file", [&] { env().Delete(Path("missing")); }, 53},
      {"delete of a folder", [&] { env().Delete(Path("dir")); }, 75},
  };
  for (const auto& c : cases) CheckError(c.op, c.number, c.what);
  Check(env().FreeHandle() == h, "no failed open kept a handle");

  env().CreateProbe(h, Path("probe"));
  Check(env().Length(h) == 0, "a probe is an empty file");
  env().Close(h);
  env().Delete(Path("probe"));
  CheckError([&] { env().Attributes(Path("probe")); }, 53, "the probe removed");
}

void Sharing() {
  const Handle w = env().FreeHandle();
  env().OpenForWriting(w, Path("c"));
  const Handle other = env().FreeHandle();
  CheckError([&] { env().OpenShared(other, Path("c")); }, 70, "a file being created admits no shared writer");
  CheckError([&] { env().OpenForWriting(other, Path("c")); }, 70, "nor another creator");
  HANDLE reader = CreateFileA(Path("c").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(reader != INVALID_HANDLE_VALUE, "but it admits readers");
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  env().Close(w);

  Put("s", "keep");
  const Handle s1 = OpenShared("s");
  const Handle s2 = OpenShared("s");
  const Handle c = env().FreeHandle();
  CheckError([&] { env().OpenForWriting(c, Path("s")); }, 70, "a shared file cannot be taken for creation");
  CheckError([&] { env().Delete(Path("s")); }, 70, "the system refuses to delete an open file");
  env().Close(s1);
  env().Close(s2);
  std::vector<std::byte> buf(4);
  const Handle r = OpenShared("s");
  env().Read(r, buf);
  Check(Text(buf) == "keep", "the refused opens truncated nothing");
  env().Close(r);
  env().Delete(Path("s"));
  CheckError([&] { env().Attributes(Path("s")); }, 53, "deleted once closed");
}

// Another handle overwrites and appends a region with one whole pattern at a
// time; every read of it here is one whole pattern.
struct Overwriter {
  Handle w;
  std::string patterns[2];
  volatile LONG stop = 0;
  volatile LONG writes = 0;
  static DWORD WINAPI Run(void* self) {
    auto& o = *static_cast<Overwriter*>(self);
    for (int k = 1; InterlockedCompareExchange(&o.stop, 0, 0) == 0; ++k) {
      const std::string& p = o.patterns[k % 2];
      if (k % 2 == 0) {
        env().WriteAt(o.w, 0, Bytes(p));
      } else {
        env().Seek(o.w, 0);
        env().Write(o.w, Bytes(p));
      }
      if (k <= 16) env().Append(o.w, Bytes(p));
      InterlockedIncrement(&o.writes);
    }
    return 0;
  }
};

void WholeReads() {
  constexpr size_t kRegion = 128 * 1024;
  Overwriter o;
  o.patterns[0] = std::string(kRegion, 'x');
  o.patterns[1] = std::string(kRegion, 'y');
  Put("whole", o.patterns[0]);
  o.w = OpenShared("whole");
  const Handle r = OpenShared("whole");
  HANDLE thread = CreateThread(nullptr, 0, &Overwriter::Run, &o, 0, nullptr);
  std::vector<std::byte> seen(kRegion);
  int torn = 0, reads = 0;
  auto whole = [&] {
    const std::string text = Text(seen);
    return text == o.patterns[0] || text == o.patterns[1];
  };
  // Moves over records of 1 KiB inside the first region, served from the
  // block read ahead: each is one whole pattern too.
  std::vector<std::byte> record(2048);
  auto wholeRecord = [&] {
    for (std::byte b : record)
      if (b != record[0]) return false;
    return true;
  };
  for (; reads < 300; ++reads) {
    env().ReadAt(r, 0, seen);
    torn += whole() ? 0 : 1;
    for (int64_t step = 0; step < 64; ++step) {
      const int64_t n = reads % 2 == 0 ? step : 63 - step;
      env().SeekAndRead(r, n * 1024, record);
      torn += wholeRecord() ? 0 : 1;
    }
    const int64_t last = env().Length(r) / static_cast<int64_t>(kRegion) - 1;
    env().Seek(r, last * static_cast<int64_t>(kRegion));
    env().Read(r, seen);
    torn += whole() ? 0 : 1;
  }
  InterlockedExchange(&o.stop, 1);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (torn != 0) std::printf("  %d of %d reads torn during %ld writes\n", torn, 66 * reads, o.writes);
  Check(torn == 0, "reads see only whole writes while another handle writes");
  Check(o.writes > 16, "the other handle wrote meanwhile");
  env().Close(r);
  env().Close(o.w);
}

// A writer's part, run in a process of its own (this program started again
// by StartSelf): its exit code, 0 when it ran through.
int AsWriter(const char* who, const std::function<void()>& work) {
  try {
    work();
  } catch (const tessel::Error& e) {
    std::printf("%s: error %d\n", who, e.number());
    return 1;
  }
  return 0;
}

// Starts this program again with `args`; false when it could not.
bool StartSelf(const std::string& args, PROCESS_INFORMATION& pi) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  pi = PROCESS_INFORMATION{};
  return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
}

// The exit code of a process StartSelf started, which has ended.
DWORD ExitCodeOf(PROCESS_INFORMATION& pi) {
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// The writer of OtherProcessWrites, in a process of its own:
//   win32_env_test.exe --overwrite <file> <writes>
// Overwrites the file's first 64 KiB with one whole pattern at a time.
int Overwrite(const std::string& path, int writes) {
  return AsWriter("writer", [&] {
    const Handle w = env().FreeHandle();
    env().OpenShared(w, path);
    const std::string patterns[] = {std::string(64 * 1024, 'x'), std::string(64 * 1024, 'y')};
    for (int k = 0; k < writes; ++k) env().WriteAt(w, 0, Bytes(patterns[k % 2]));
    env().Close(w);
  });
}

// Another process writes the file through the same gate (its name, made in
// the session's namespace, reaches across processes) while this one reads
// it by position and by moves: every read is one whole pattern.
void OtherProcessWrites() {
  Put("proc", std::string(64 * 1024, 'x'));
  const Handle r = OpenShared("proc");
  PROCESS_INFORMATION pi;
  const bool started = StartSelf("--overwrite \"" + Path("proc") + "\" 3000", pi);
  Check(started, "the writer process started");
  if (!started) {
    env().Close(r);
    return;
  }
  std::vector<std::byte> region(64 * 1024), record(2048);
  auto uniform = [](const std::vector<std::byte>& b) {
    for (std::byte c : b)
      if (c != b[0]) return false;
    return true;
  };
  int torn = 0, reads = 0;
  while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    env().ReadAt(r, 0, region);
    torn += uniform(region) ? 0 : 1;
    for (int64_t n = 0; n < 31; ++n) {
      env().SeekAndRead(r, n * 2048, record);
      torn += uniform(record) ? 0 : 1;
    }
    reads += 32;
  }
  const DWORD code = ExitCodeOf(pi);
  if (torn != 0) std::printf("  %d of %d reads torn\n", torn, reads);
  Check(code == 0, "the other process wrote through the gate (it was not refused)");
  Check(reads > 0 && torn == 0, "reads see only whole writes of another process");
  env().Close(r);
}

// The overwriter of OverwritesAreWholeToReaders, in a process of its own:
//   win32_env_test.exe --recreate <file> <times>
// Opens the file for writing over and over, each time writing the emptied
// file full of the next generation's byte (1 to kGenerations, round again).
constexpr size_t kRecreated = 64 * 1024;
constexpr int kGenerations = 200;
int Recreate(const std::string& path, int times) {
  return AsWriter("overwriter", [&] {
    for (int k = 1; k <= times; ++k) {
      const Handle w = env().FreeHandle();
      env().OpenForWriting(w, path);
      env().Write(w, Bytes(std::string(kRecreated, static_cast<char>(k % kGenerations + 1))));
      env().Close(w);
    }
  });
}

// Another process opens the file for writing again and again (emptying it,
// then filling it with the next generation) while this one reads it through
// the gate, by position and by moves served from the block read ahead.
// Each read is one whole generation, or nothing of an emptied file; and
// the reads, one after the other, never go back: once a read has found the
// file emptied, or a later generation, no read finds the earlier one again.
void OverwritesAreWholeToReaders() {
  Put("again", std::string(kRecreated, 1));
  const Handle r = env().FreeHandle();
  env().OpenForReading(r, Path("again"));
  PROCESS_INFORMATION pi;
  const bool started = StartSelf("--recreate \"" + Path("again") + "\" 1000", pi);
  Check(started, "the overwriting process started");
  if (!started) {
    env().Close(r);
    return;
  }
  std::vector<std::byte> region(kRecreated), record(2048);
  int torn = 0, back = 0, reads = 0, emptied = 0;
  int generation = 1;     // the latest one read
  bool cut = false;       // and a read has found it cut away since
  auto look = [&](const std::vector<std::byte>& b, size_t got) {
    ++reads;
    for (std::byte c : b)
      if (c != b[0]) return void(++torn);
    if (got == 0 && b[0] == std::byte{0}) {
      cut = true;
      return void(++emptied);
    }
    if (got != b.size()) return void(++torn);
    const int g = std::to_integer<int>(b[0]);
    const int ahead = (g - generation + kGenerations) % kGenerations;  // 0: the same
    if (ahead > kGenerations / 2 || (ahead == 0 && cut)) return void(++back);
    generation = g;
    cut = false;
  };
  while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    look(region, env().ReadAt(r, 0, region));
    for (int64_t n = 0; n < 31; ++n) {
      look(record, env().SeekAndRead(r, n * 2048, record));
      look(record, env().ReadAt(r, 0, record));
    }
  }
  const DWORD code = ExitCodeOf(pi);
  if (torn + back != 0)
    std::printf("  of %d reads, %d torn, %d went back (%d found the file emptied)\n", reads, torn, back, emptied);
  Check(code == 0, "the other process overwrote the file beside the reader");
  Check(reads > 0 && torn == 0, "reads see an overwrite's cut whole, never part way");
  Check(back == 0, "no read finds what an earlier read saw overwritten");
  env().Close(r);
}

// The read gate of a file, as another program would look for it: its name
// from the file itself.
std::wstring GateName(const std::string& name) {
  HANDLE f = CreateFileA(Path(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::wstring gate = tessel::host::Win32ReadGate::NameOf(f);
  CloseHandle(f);
  return gate;
}

// The gate's counters, mapped here; null when there is no gate.
struct GateView {
  HANDLE mapping = nullptr;
  tessel::host::GateCounts::Counters* counters = nullptr;
  explicit GateView(const std::string& name) {
    mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, GateName(name).c_str());
    if (mapping) counters = static_cast<tessel::host::GateCounts::Counters*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~GateView() {
    if (counters) UnmapViewOfFile(counters);
    if (mapping) CloseHandle(mapping);
  }
  bool exists() const { return counters != nullptr; }
};

// Lets everyone write the file (or takes it back to its folder's rules).
bool LetEveryoneWrite(const std::string& name) {
  EXPLICIT_ACCESS_A everyone{};
  BuildExplicitAccessWithNameA(&everyone, const_cast<char*>("EVERYONE"), GENERIC_ALL, SET_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  if (SetEntriesInAclA(1, &everyone, nullptr, &acl) != ERROR_SUCCESS) return false;
  const DWORD rc = SetNamedSecurityInfoA(const_cast<char*>(Path(name).c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return rc == ERROR_SUCCESS;
}

// Only a file no one but this user may write has a gate, which goes with its
// last user; a writer that cannot use it is refused while it is in use.
void ReadGateRules() {
  Put("gate", std::string(4096, 'g'));
  Check(!GateView("gate").exists(), "no gate while nobody has the file open");
  const Handle a = OpenShared("gate");
  const Handle b = OpenShared("gate");
  Check(GateView("gate").exists(), "a file only its user may write has a gate while it is open");
  env().Close(a);
  Check(GateView("gate").exists(), "the gate stays while another opener uses it");
  env().Close(b);
  Check(!GateView("gate").exists(), "the gate goes with its last user");

  Put("everyone", "e");
  Check(LetEveryoneWrite("everyone"), "the file's access list changed");
  const Handle e = OpenShared("everyone");
  Check(!GateView("everyone").exists(), "a file others may write has no gate");
  env().Close(e);

  // Made writable by others while a gate user has it open: a writer now
  // finds no gate it may use, and is refused; a reader is not.
  Put("later", "abcd");
  const Handle user = OpenShared("later");
  Check(LetEveryoneWrite("later"), "the access list changed while the file is open");
  const Handle other = env().FreeHandle();
  CheckError([&] { env().OpenShared(other, Path("later")); }, 70, "a writer outside the gate while it is in use");
  const Handle reader = env().FreeHandle();
  env().OpenForReading(reader, Path("later"));
  std::vector<std::byte> buf(4);
  env().WriteAt(user, 0, Bytes("ABCD"));
  Check(env().ReadAt(reader, 0, buf) == 4 && Text(buf) == "ABCD", "a reader outside the gate reads under its lock");
  env().Close(reader);
  env().Close(user);
  env().OpenShared(other, Path("later"));
  Check(!GateView("later").exists(), "once the gate's users are gone, the writer is admitted, with no gate");
  env().Close(other);

  // An opener of another gate of the same file (another session's, whose
  // names are not ours) holds its identity's lock byte: a reader here uses
  // no gate, and a writer is refused while that one is open.
  Put("session", "abcd");
  {
    HANDLE elsewhere = CreateFileA(Path("session").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    const uint64_t idByte = static_cast<uint64_t>(tessel::host::lock_bytes::kGateIdBase) + 12345;
    at.Offset = static_cast<DWORD>(idByte);
    at.OffsetHigh = static_cast<DWORD>(idByte >> 32);
    Check(LockFileEx(elsewhere, 0, 0, 1, 0, &at) != 0, "another gate's user holds its identity's byte");
    const Handle reader = env().FreeHandle();
    env().OpenForReading(reader, Path("session"));
    Check(!GateView("session").exists(), "a reader beside another gate's user makes no gate of its own");
    std::vector<std::byte> four(4);
    Check(env().ReadAt(reader, 0, four) == 4 && Text(four) == "abcd", "and reads under its lock");
    const Handle writer = env().FreeHandle();
    CheckError([&] { env().OpenShared(writer, Path("session")); }, 70, "a writer beside another gate's user");
    env().Close(reader);
    CloseHandle(elsewhere);
    env().OpenShared(writer, Path("session"));
    Check(GateView("session").exists(), "once it is gone, a writer has a gate again");
    env().Close(writer);
  }

  // A gate made first by someone else, which others may write, is not
  // joined: the opener's writes count in no such gate.
  Put("squat", "s");
  {
    EXPLICIT_ACCESS_A everyone{};
    BuildExplicitAccessWithNameA(&everyone, const_cast<char*>("EVERYONE"), GENERIC_ALL, SET_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    const bool made = SetEntriesInAclA(1, &everyone, nullptr, &acl) == ERROR_SUCCESS &&
                      SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    HANDLE squat = made ? CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096,
                                             GateName("squat").c_str())
                        : nullptr;
    Check(squat != nullptr, "another's gate made before the file is opened");
    auto* counts = squat ? static_cast<tessel::host::GateCounts::Counters*>(
                               MapViewOfFile(squat, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                         : nullptr;
    if (counts) {
      const Handle s1 = OpenShared("squat");
      env().WriteAt(s1, 0, Bytes("S"));
      std::vector<std::byte> one(1);
      Check(env().ReadAt(s1, 0, one) == 1 && Text(one) == "S", "the opener reads and writes without that gate");
      Check(counts->begun.load() == 0 && counts->identity.load() == 0, "a gate others may write is not joined");
      env().Close(s1);
      UnmapViewOfFile(counts);
    }
    if (squat) CloseHandle(squat);
    LocalFree(acl);
  }

  // A writer that died between its two counts: every read would take its
  // lock from then on, so the next opener sets them right.
  Put("dead", std::string(64, 'd'));
  const Handle first = OpenShared("dead");
  {
    GateView gate("dead");
    Check(gate.exists(), "the gate of a file in use");
    if (gate.exists()) {
      gate.counters->begun.fetch_add(1);
      const Handle next = OpenShared("dead");
      Check(gate.counters->begun.load() == gate.counters->ended.load(),
            "the next opener sets counts left apart by a dead writer equal");
      env().Close(next);
    }
  }
  env().Close(first);
}

// Counts left apart are set right under a shared lock on every data byte,
// which must keep out every change counted at the gate: a cut, like a
// write, waits for it, so it is never under way while the counts are set
// equal.
struct Cutter {
  std::function<void()> cut;
  volatile LONG done = 0;
  static DWORD WINAPI Run(void* self) {
    auto& c = *static_cast<Cutter*>(self);
    c.cut();
    InterlockedExchange(&c.done, 1);
    return 0;
  }
};

void CutsWaitForASharedLockOnAllTheData() {
  const struct {
    const char* what;
    bool opened;  // the change is made through a handle open already
    std::function<void(Handle)> cut;
    int64_t length;
  } cases[] = {
      {"a truncation", true, [](Handle h) { env().Truncate(h, 2); }, 2},
      {"a take-back", true, [](Handle h) { env().TakeBack(h, 4, 2, Bytes("ef")); }, 4},
      {"a write", true, [](Handle h) { env().WriteAt(h, 1, Bytes("x")); }, 6},
      {"an open for writing", false, [](Handle h) { env().OpenForWriting(h, Path("cut")); }, 0},
  };
  for (const auto& c : cases) {
    Put("cut", "abcdef");
    const Handle h = env().FreeHandle();
    if (c.opened) env().OpenShared(h, Path("cut"));
    HANDLE all = CreateFileA(Path("cut").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    const auto span = static_cast<uint64_t>(tessel::host::lock_bytes::kLockBase);
    Check(LockFileEx(all, LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(span), static_cast<DWORD>(span >> 32),
                     &at) != 0,
          std::string(c.what) + ": the shared lock on all the data");
    Cutter cutter{[&] { c.cut(h); }};
    HANDLE thread = CreateThread(nullptr, 0, &Cutter::Run, &cutter, 0, nullptr);
    Sleep(100);
    Check(InterlockedCompareExchange(&cutter.done, 0, 0) == 0, std::string(c.what) + " waits for the lock");
    const Handle look = env().FreeHandle();
    env().OpenForReading(look, Path("cut"));
    Check(env().Length(look) == 6, std::string(c.what) + ": nothing changed meanwhile");
    env().Close(look);
    at = OVERLAPPED{};
    UnlockFileEx(all, 0, static_cast<DWORD>(span), static_cast<DWORD>(span >> 32), &at);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(all);
    Check(env().Length(h) == c.length, std::string(c.what) + " done once the lock is gone");
    env().Close(h);
  }
}

// The rules written once for every host.
void SharedContract() {
  const tessel::host::contract::Place place{env(), Path, [](bool ok, const std::string& what) { Check(ok, what); }};
  for (const auto& rule : tessel::host::contract::kCases) {
    try {
      rule.run(place);
    } catch (const tessel::Error& e) {
      Check(false, std::string(rule.name) + ": error " + std::to_string(e.number()));
    }
  }
}

// A file rewritten under a new name keeps the attributes set on the old one.
void CopyAccessKeepsTheAttributes() {
  Put("old", "x");
  SetFileAttributesA(Path("old").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  const Handle from = env().FreeHandle();
  env().OpenExclusive(from, Path("old"));
  const Handle to = env().FreeHandle();
  env().CreateProbe(to, Path("new"));
  env().CopyAccess(from, to);
  env().Close(to);
  env().Close(from);
  const DWORD attrs = GetFileAttributesA(Path("new").c_str());
  Check(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_HIDDEN) != 0,
        "the new file is hidden as the old one was");
  SetFileAttributesA(Path("new").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(Path("old").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An open for writing of a file that is there empties it as the system's
// own overwrite does: a hidden or system file is refused and kept whole;
// any other is left with the archive attribute alone.
void OverwriteFollowsTheSystemsRules() {
  const struct {
    DWORD before;
    int32_t error;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0},
      {FILE_ATTRIBUTE_ARCHIVE, 0},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 0},
      {FILE_ATTRIBUTE_HIDDEN, 70},
      {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 70},
  };
  for (const auto& c : cases) {
    const std::string what = "an overwrite of a file with attributes " + std::to_string(c.before);
    Put("over", "abcdef");
    SetFileAttributesA(Path("over").c_str(), c.before);
    const Handle h = env().FreeHandle();
    CheckError([&] { env().OpenForWriting(h, Path("over")); }, c.error, what);
    if (c.error == 0) {
      Check(env().Length(h) == 0, what + ": emptied");
      env().Write(h, Bytes("new"));
      env().Close(h);
    }
    Check(env().FreeHandle() == h, what + ": the handle is free again once closed or refused");
    const DWORD after = GetFileAttributesA(Path("over").c_str());
    Check(c.error == 0 ? after == FILE_ATTRIBUTE_ARCHIVE : (after & c.before) == c.before,
          what + ": the attributes after");
    SetFileAttributesA(Path("over").c_str(), FILE_ATTRIBUTE_NORMAL);
    const Handle r = env().FreeHandle();
    env().OpenForReading(r, Path("over"));
    std::vector<std::byte> all(8);
    const size_t got = env().Read(r, all);
    env().Close(r);
    Check(Text(all).substr(0, got) == (c.error == 0 ? "new" : "abcdef"), what + ": the bytes after");
  }
}

}  // namespace

// Run by the test script under a file-size limit of `limit` bytes, with the
// limit's signal ignored as a shell leaves it: records that do not divide
// the limit are appended until one meets it. That append fails with the full
// disk error and takes back the part of itself that found room, so the file
// holds whole records only, and so does every append after it.
int AppendsAtAFileSizeLimit(const std::string& dir, int64_t limit) {
  folder = dir;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  Put("limit", "");
  const Handle h = OpenShared("limit");
  const std::string record(1000, 'r');
  int64_t whole = 0;
  int32_t error = 0;
  while (error == 0 && whole <= limit) {
    error = ErrorOf([&] { env().Append(h, Bytes(record)); });
    if (error == 0) whole += static_cast<int64_t>(record.size());
  }
  Check(limit % static_cast<int64_t>(record.size()) != 0, "the limit falls inside a record");
  Check(error == 61, "an append that meets the limit fails with the full disk error");
  Check(env().Length(h) == whole, "the part of the record that found room is taken back");
  Check(env().Tell(h) == whole, "the position stays past the last whole record");
  CheckError([&] { env().AppendRecord(h, Bytes(record), 0); }, 61, "the next append meets the limit too");
  Check(env().Length(h) == whole && env().Tell(h) == whole, "and leaves the file and the position as they were");
  env().Close(h);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--file-size-limit") {
    return AppendsAtAFileSizeLimit(argv[2], std::atoll(argv[3]));
  }
  if (argc == 4 && std::string(argv[1]) == "--overwrite") return Overwrite(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--recreate") return Recreate(argv[2], std::atoi(argv[3]));
  if (argc != 2) {
    std::printf("usage: win32_env_test <empty folder>\n");
    return 2;
  }
  folder = argv[1];
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  Handles();
  ReadsAndWrites();
  Appends();
  AttributesAndErrors();
  Sharing();
  WholeReads();
  ReadGateRules();
  OtherProcessWrites();
  OverwritesAreWholeToReaders();
  CutsWaitForASharedLockOnAllTheData();
  SharedContract();
  CopyAccessKeepsTheAttributes();
  OverwriteFollowsTheSystemsRules();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
