// The host file layer on Windows: the Env seam over the Win32 file API.
//
// The sharing rules are the system's own share modes, so other processes that
// use the Win32 API see the same rules:
//   - a file being created (OpenForWriting, CreateProbe) shares reading only;
//   - a shared open (OpenShared) shares reading and writing, as does a
//     reader's (OpenForReading), which asks for read access only;
//   - an exclusive open (OpenExclusive) shares nothing;
//   - no handle shares deletion, so the system itself refuses to delete a
//     file that any opener holds open.
// Reads and writes are whole against each other: each write holds an
// exclusive byte-range lock on the bytes it writes and each read a shared
// one on the bytes it reads, for that one call only (the system's locks bind
// every handle, so a read or write that met another's lock without taking
// its own would fail instead of waiting). Where the file's read gate
// (win32_read_gate.hpp) shows that no write ran during a read, the read
// needs no lock of its own; one that meets a writer's lock all the same is
// made again under its lock. An append takes none; where it meets a
// reader's lock on bytes past the end, it waits for that read.
// Paths are 8-bit text (code page 1252) inside the system and are widened to
// UTF-16 at this edge; the narrow (ANSI) API is never used, since its code
// page is the machine's, not the system's.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "host/env.hpp"
#include "host/handle_table.hpp"
#include "host/lock_bytes.hpp"
#include "host/read_ahead.hpp"
#include "host/win32_lock.hpp"
#include "host/win32_read_gate.hpp"

namespace tessel::host {
namespace {

// The name the file system knows a path by: its UTF-16 form, through the
// system's one code page table, so a name means the same file here as it
// does to every other program using the wide API. The system would silently
// cut the path at its first NUL.
std::wstring Widen(const std::string& text) {
  if (text.find('\0') != std::string::npos) RaiseRuntimeError(RuntimeErrc::kBadFileName);
  std::u16string wide;
  AppendCp1252AsUtf16(text, wide);
  return std::wstring(wide.begin(), wide.end());
}

// The run-time error that a Win32 failure code stands for.
RuntimeErrc ErrcFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return RuntimeErrc::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return RuntimeErrc::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return RuntimeErrc::kPermissionDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return RuntimeErrc::kPathFileAccessError;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return RuntimeErrc::kBadFileName;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return RuntimeErrc::kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return RuntimeErrc::kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return RuntimeErrc::kOutOfMemory;
    case ERROR_INVALID_HANDLE:
      return RuntimeErrc::kBadFileNameOrNumber;
    default:
      return RuntimeErrc::kDeviceIoError;
  }
}

[[noreturn]] void RaiseLastError() { RaiseRuntimeError(ErrcFor(GetLastError())); }

bool IsFolder(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// A file operation on a folder fails as a path/file access error, whatever
// the system's own code for it.
[[noreturn]] void RaiseLastErrorFor(const std::wstring& path) {
  const DWORD code = GetLastError();
  if (IsFolder(path)) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
  RaiseRuntimeError(ErrcFor(code));
}

using lock_bytes::kOffGateWriterByte;
using lock_bytes::kTakeBackByte;

// The handle table is shared by every object of the process.
class Lock {
 public:
  explicit Lock(SRWLOCK& mu) : mu_(mu) { AcquireSRWLockExclusive(&mu_); }
  ~Lock() { ReleaseSRWLockExclusive(&mu_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SRWLOCK& mu_;
};

// Holds a byte-range lock on [pos, pos + size) of f for its lifetime,
// waiting for a conflicting one to go.
class RangeLock {
 public:
  RangeLock(HANDLE f, bool exclusive, int64_t pos, size_t size) : f_(f), pos_(pos), size_(size) {
    if (size_ != 0 && !win32::Lock(f_, exclusive, pos_, size_, true)) RaiseRuntimeError(ErrcFor(GetLastError()));
  }
  ~RangeLock() {
    if (size_ != 0) win32::Unlock(f_, pos_, size_);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  HANDLE f_;
  int64_t pos_;
  size_t size_;
};

struct OpenFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  // The handle's position. Kept here, not in the system's file pointer,
  // which every read and write sets for itself: a move, a Seek and a Tell
  // then cost no call into the system.
  int64_t pos = 0;
  bool writable = true;
  bool offGate = false;  // holds kOffGateWriterByte
  std::unique_ptr<Win32ReadGate> gate;  // null: every read takes its lock
  std::unique_ptr<ReadAhead> ahead;

  // Gives up the gate and the lock bytes, then the handle.
  void Release() const noexcept {
    if (file == INVALID_HANDLE_VALUE) return;
    if (gate) gate->Leave(file);
    if (offGate) win32::Unlock(file, kOffGateWriterByte, 1);
    CloseHandle(file);
  }
};

// A change to the file's bytes, counted at its gate (gate_counts.hpp).
struct Changing : GateChange {
  explicit Changing(const OpenFile& f) noexcept : GateChange(f.gate.get()) {}
};

class Win32Env final : public Env {
 public:
  ~Win32Env() override {
    for (const auto& [h, f] : files_) f.Release();
  }

  Handle FreeHandle() override {
    Lock lock(mu_);
    return files_.FreeHandle();
  }

  uint16_t Attributes(const std::string& path) override {
    DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      // Whether the file or a folder on its path is missing, the path names
      // nothing.
      const DWORD code = GetLastError();
      if (code == ERROR_PATH_NOT_FOUND) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
      RaiseRuntimeError(ErrcFor(code));
    }
    // The low six bits are the DOS attribute word.
    return static_cast<uint16_t>(attrs & 0x3F);
  }

  void CreateProbe(Handle h, const std::string& path) override {
    Open(h, path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  }
  // An existing file is opened as it is and cut only once this opener has
  // joined its gate, under the exclusive lock on all the data, as Truncate
  // cuts: a cut inside the open (CREATE_ALWAYS) would be counted by no one,
  // and readers through the gate would see it in one read and not the
  // next. Otherwise it is the system's overwrite (CREATE_ALWAYS with no
  // attributes of its own): a hidden or system file is refused, which must
  // be named with those attributes to be replaced, and the file is left
  // with the archive attribute alone.
  void OpenForWriting(Handle h, const std::string& path) override {
    if (!Open(h, path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS)) return;
    try {
      const OpenFile& f = Entry(h);
      const DWORD attrs = AttributesOf(f.file);
      if (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) RaiseRuntimeError(ErrcFor(ERROR_ACCESS_DENIED));
      CutTo(f, 0);
      if (attrs != FILE_ATTRIBUTE_ARCHIVE) SetAttributes(f.file, FILE_ATTRIBUTE_ARCHIVE);
    } catch (...) {
      Close(h);
      throw;
    }
  }
  void OpenShared(Handle h, const std::string& path) override {
    Open(h, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }
  void OpenForReading(Handle h, const std::string& path) override {
    Open(h, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }
  void OpenExclusive(Handle h, const std::string& path) override {
    Open(h, path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  }

  // Bytes beyond the end read as 0, and the position moves past the whole
  // item, as a read of a fixed-length record does.
  size_t Read(Handle h, std::span<std::byte> out) override {
    OpenFile& f = Entry(h);
    const size_t got = ReadWhole(f, f.pos, out);
    f.pos += static_cast<int64_t>(out.size());
    return got;
  }

  size_t ReadAt(Handle h, int64_t pos, std::span<std::byte> out) override {
    CheckPosition(pos);
    OpenFile& f = Entry(h);
    const size_t got = ReadWhole(f, pos, out);
    f.pos = pos + static_cast<int64_t>(out.size());
    return got;
  }

  // A move's read: a step to a neighbour is served from the block read
  // ahead; the position is left at pos.
  size_t SeekAndRead(Handle h, int64_t pos, std::span<std::byte> out) override {
    CheckPosition(pos);
    Lock lock(mu_);  // the block is the handle's
    OpenFile& f = files_.Get(h);
    size_t real = 0;
    const bool served = ReadAheadOf(f.ahead, f.gate.get(), pos, out, real,
                                    [&](int64_t at, std::span<std::byte> block) { return ReadFullyAt(f.file, at, block); });
    if (!served) real = ReadWhole(f, pos, out);
    f.pos = pos;
    return real;
  }

  void Write(Handle h, std::span<const std::byte> in) override {
    OpenFile& f = WritableEntry(h);
    WriteWhole(f, f.pos, in);
  }

  void WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) override {
    CheckPosition(pos);
    WriteWhole(WritableEntry(h), pos, in);
  }

  int64_t Append(Handle h, std::span<const std::byte> in) override { return AppendAtEnd(h, WritableEntry(h), in); }

  // Nothing is asked beforehand: a file cut below `floor` (by another
  // opener) is found from where the bytes landed, and they are taken back.
  int64_t AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) override {
    return AppendAboveFloor(h, WritableEntry(h), in, floor);
  }

  // The position is the handle's own, kept here: the append and the move
  // onto the record are one step.
  AppendedRecord AppendRecord(Handle h, std::span<const std::byte> in, int64_t floor) override {
    OpenFile& f = WritableEntry(h);
    const int64_t before = f.pos;
    const int64_t at = AppendAboveFloor(h, f, in, floor);
    f.pos = at;
    return {at, before};
  }

  // The look at the length and the cut hold a lock on one byte far beyond
  // any real file length, which appends never reach, so two take-backs
  // never interleave (one cutting the file shorter, the other lengthening
  // it again).
  bool TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    HANDLE f = WritableFile(h);
    if (size <= 0 || static_cast<int64_t>(ours.size()) > size) return false;
    const RangeLock cutting(f, true, kTakeBackByte, 1);
    if (Length(h) != at + size) return false;
    if (!ours.empty()) {
      std::vector<std::byte> there(ours.size());
      if (ReadAt(h, at, there) != there.size()) return false;
      if (!std::equal(there.begin(), there.end(), ours.begin())) return false;
    }
    Truncate(h, at);
    return true;
  }

  // The attributes a program or a person sets on a database; read-only is
  // not among them, since a file being replaced was open for writing.
  void CopyAccess(Handle from, Handle to) override {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // `to` is a file just made, with no attribute of its own set.
    const DWORD attrs = AttributesOf(File(from)) & kKept;
    if (attrs != 0) SetAttributes(WritableFile(to), attrs);
  }

  void Sync(Handle h) override {
    if (!FlushFileBuffers(File(h))) RaiseLastError();
  }

  void Seek(Handle h, int64_t pos) override {
    CheckPosition(pos);
    Entry(h).pos = pos;
  }
  int64_t Tell(Handle h) override { return Entry(h).pos; }

  int64_t Length(Handle h) override { return LengthOf(File(h)); }

  void Truncate(Handle h, int64_t length) override {
    CheckPosition(length);
    CutTo(WritableEntry(h), length);
  }

  void Delete(const std::string& path) override {
    const std::wstring wide = Widen(path);
    if (!DeleteFileW(wide.c_str())) RaiseLastErrorFor(wide);
  }

  // The system refuses to replace a file that any handle holds open, the
  // holder's included: the holder lets its handle go just before the move
  // (its entry stays, naming no file, until the caller closes it).
  void Replace(const std::string& from, const std::string& to, Handle holder) override {
    const std::wstring wfrom = Widen(from);
    const std::wstring wto = Widen(to);
    if (holder != 0) {
      Lock lock(mu_);
      OpenFile& held = files_.Get(holder);
      held.Release();
      held.file = INVALID_HANDLE_VALUE;
    }
    if (!MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseLastErrorFor(wto);
  }

  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken.
  void Rename(const std::string& from, const std::string& to) override {
    const std::wstring wfrom = Widen(from);
    const std::wstring wto = Widen(to);
    if (!MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH)) RaiseLastErrorFor(wto);
  }

  void Close(Handle h) override {
    OpenFile f;
    {
      Lock lock(mu_);
      f = files_.Take(h);
    }
    f.Release();
  }

 private:

  // Whether an opener that may create the file found it there.
  bool Open(Handle h, const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    Lock lock(mu_);
    files_.CheckFree(h);
    const std::wstring wide = Widen(path);
    HANDLE f = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) RaiseLastErrorFor(wide);
    // OPEN_ALWAYS tells a file that was there by this code.
    const bool existed = disposition == OPEN_ALWAYS && GetLastError() == ERROR_ALREADY_EXISTS;
    OpenFile entry;
    entry.file = f;
    entry.writable = (access & GENERIC_WRITE) != 0;
    try {
      entry.gate = Win32ReadGate::Join(f, entry.writable, entry.offGate);
    } catch (...) {
      CloseHandle(f);
      throw;
    }
    files_.Insert(h, std::move(entry));
    return existed;
  }

  static DWORD AttributesOf(HANDLE f) {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(f, FileBasicInfo, &info, sizeof info)) RaiseLastError();
    return info.FileAttributes;
  }
  static void SetAttributes(HANDLE f, DWORD attrs) {
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attrs;
    if (!SetFileInformationByHandle(f, FileBasicInfo, &change, sizeof change)) RaiseLastError();
  }

  // Cuts the file to `length` bytes at the system's file pointer; the
  // handle's position stays. The cut holds the exclusive lock on every byte
  // from the new end on, as a write holds it on its own bytes, and counts
  // at the gate: counts left apart by a dead writer are set right under a
  // shared lock on all the data (win32_read_gate.cc), which must keep out
  // every change counted at the gate.
  static void CutTo(const OpenFile& entry, int64_t length) {
    HANDLE f = entry.file;
    SeekTo(f, length);
    const int64_t beyond = lock_bytes::kLockBase - std::min(length, lock_bytes::kLockBase);
    const RangeLock bytes(f, true, length, static_cast<size_t>(beyond));
    const Changing change(entry);
    if (!SetEndOfFile(f)) RaiseLastError();
  }

  HANDLE File(Handle h) { return Entry(h).file; }
  // The entry stays where it is until its handle is closed (the table is a
  // map), so it is read outside the table's lock.
  OpenFile& Entry(Handle h) {
    Lock lock(mu_);
    return files_.Get(h);
  }
  OpenFile& WritableEntry(Handle h) {
    Lock lock(mu_);
    OpenFile& f = files_.Get(h);
    if (!f.writable) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    return f;
  }
  // Writes, cuts and take-backs through a handle opened for reading only are
  // refused as every host refuses them (the system's own answer to a cut
  // differs from one version to the next).
  HANDLE WritableFile(Handle h) {
    Lock lock(mu_);
    const OpenFile& f = files_.Get(h);
    if (!f.writable) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    return f.file;
  }

  static int64_t CurrentPos(HANDLE f) {
    LARGE_INTEGER zero{}, pos;
    if (!SetFilePointerEx(f, zero, &pos, FILE_CURRENT)) RaiseLastError();
    return pos.QuadPart;
  }

  // AppendAbove's work on the entry of h: bytes that landed below `floor`
  // are taken back (unless another opener has appended after them since),
  // and the position is left as it was.
  int64_t AppendAboveFloor(Handle h, OpenFile& f, std::span<const std::byte> in, int64_t floor) {
    const int64_t before = f.pos;
    const int64_t at = AppendAtEnd(h, f, in);
    if (at < floor) {
      try {
        TakeBack(h, at, static_cast<int64_t>(in.size()), in);
      } catch (...) {
        // Not taken back; the error that follows still says why.
      }
      f.pos = before;
      RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
    }
    return at;
  }

  // Writes the bytes at the end of the file as it is at the moment of the
  // write (an offset of all ones), so appends by several openers never
  // overwrite each other; returns where they landed, with the position
  // just past them.
  int64_t AppendAtEnd(Handle h, OpenFile& entry, std::span<const std::byte> in) {
    HANDLE f = entry.file;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD done = 0;
    // A reader's lock reaches past the end when it reads ahead; it holds it
    // only for its one read.
    while (!WriteFile(f, in.data(), static_cast<DWORD>(in.size()), &done, &at)) {
      const DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION) {
        TakeBackPart(h, entry, done);
        SetLastError(error);
        RaiseLastError();
      }
      Sleep(0);
      at = OVERLAPPED{};
      at.Offset = 0xFFFFFFFF;
      at.OffsetHigh = 0xFFFFFFFF;
    }
    if (done != in.size()) {
      TakeBackPart(h, entry, done);
      RaiseRuntimeError(RuntimeErrc::kDiskFull);
    }
    // The system's file pointer now stands just past the bytes written.
    entry.pos = CurrentPos(f);
    return entry.pos - static_cast<int64_t>(in.size());
  }

  // The `done` bytes an append wrote of more it was given (on a full disk,
  // over a quota or a file-size limit) are cut off again, unless another
  // opener has appended after them since: no part of a record is left
  // behind for the appends that follow to land after. The position stays.
  void TakeBackPart(Handle h, const OpenFile& entry, DWORD done) noexcept {
    try {
      // The system's file pointer stands just past the bytes written.
      const int64_t end = CurrentPos(entry.file);
      if (done == 0 || end < static_cast<int64_t>(done)) return;
      TakeBack(h, end - static_cast<int64_t>(done), static_cast<int64_t>(done), {});
    } catch (...) {
      // Not taken back; the error that follows still says why.
    }
  }

  static int64_t LengthOf(HANDLE f) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f, &size)) RaiseLastError();
    return size.QuadPart;
  }

  static void CheckPosition(int64_t pos) {
    if (pos < 0) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
  }

  static void SeekTo(HANDLE f, int64_t pos) {
    CheckPosition(pos);
    LARGE_INTEGER to;
    to.QuadPart = pos;
    if (!SetFilePointerEx(f, to, nullptr, FILE_BEGIN)) RaiseLastError();
  }

  // Reads at pos until out is full or the file ends; the rest reads as 0,
  // and the position stands past the bytes read. Nothing when another
  // handle's lock on the bytes refused the read (only a read that holds no
  // lock of its own meets one). A seek and a plain read, not a read at an
  // offset: under Wine the latter is a round trip to its server, the former
  // two are not.
  static std::optional<size_t> ReadFullyAt(HANDLE f, int64_t pos, std::span<std::byte> out) {
    SeekTo(f, pos);
    size_t got = 0;
    while (got < out.size()) {
      DWORD n = 0;
      if (!ReadFile(f, out.data() + got, static_cast<DWORD>(out.size() - got), &n, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION) return std::nullopt;
        RaiseRuntimeError(ErrcFor(code));
      }
      if (n == 0) break;  // end of file
      got += n;
    }
    std::memset(out.data() + got, 0, out.size() - got);
    return got;
  }

  // A read through the gate goes without its lock when no write ran during
  // it; any other is made (again) under the lock.
  static size_t ReadWhole(const OpenFile& f, int64_t pos, std::span<std::byte> out) {
    return ReadThroughGate(
        f.gate.get(), [&] { return ReadFullyAt(f.file, pos, out); },
        [&] {
          const RangeLock lock(f.file, false, pos, out.size());
          const std::optional<size_t> got = ReadFullyAt(f.file, pos, out);
          if (!got) RaiseRuntimeError(ErrcFor(ERROR_LOCK_VIOLATION));
          return *got;
        },
        [&] { f.gate->WasNotQuiet(f.file); });
  }

  // A write holds the exclusive lock on its bytes and counts at the gate;
  // the position moves past it.
  static void WriteWhole(OpenFile& f, int64_t pos, std::span<const std::byte> in) {
    SeekTo(f.file, pos);
    const RangeLock lock(f.file, true, pos, in.size());
    const Changing write(f);
    WriteFully(f.file, in);
    f.pos = pos + static_cast<int64_t>(in.size());
  }

  static void WriteFully(HANDLE f, std::span<const std::byte> in) {
    size_t put = 0;
    while (put < in.size()) {
      DWORD n = 0;
      if (!WriteFile(f, in.data() + put, static_cast<DWORD>(in.size() - put), &n, nullptr)) {
        RaiseLastError();
      }
      if (n == 0) RaiseRuntimeError(RuntimeErrc::kDiskFull);
      put += n;
    }
  }

  SRWLOCK mu_ = SRWLOCK_INIT;
  HandleTable<OpenFile> files_;
};

}  // namespace

Env& DefaultEnv() {
  static Win32Env env;
  return env;
}

}  // namespace tessel::host
