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
// its own would fail instead of waiting). An append takes none; where it
// meets a reader's lock on bytes past the end, it waits for that read.
// Paths are 8-bit text (code page 1252) inside the system and are widened to
// UTF-16 at this edge; the narrow (ANSI) API is never used, since its code
// page is the machine's, not the system's.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "host/env.hpp"
#include "host/handle_table.hpp"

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

// The byte that take-backs lock, 2^62.
constexpr int64_t kTakeBackByte = int64_t{1} << 62;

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
  RangeLock(HANDLE f, bool exclusive, int64_t pos, size_t size) : f_(f), size_(size) {
    at_.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos));
    at_.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
    if (size_ == 0) return;
    OVERLAPPED at = at_;
    if (!LockFileEx(f_, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, Low(), High(), &at))
      RaiseRuntimeError(ErrcFor(GetLastError()));
  }
  ~RangeLock() {
    if (size_ == 0) return;
    OVERLAPPED at = at_;
    UnlockFileEx(f_, 0, Low(), High(), &at);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  DWORD Low() const { return static_cast<DWORD>(static_cast<uint64_t>(size_)); }
  DWORD High() const { return static_cast<DWORD>(static_cast<uint64_t>(size_) >> 32); }

  HANDLE f_;
  size_t size_;
  OVERLAPPED at_{};
};

struct OpenFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool writable = true;
};

class Win32Env final : public Env {
 public:
  ~Win32Env() override {
    for (const auto& [h, f] : files_) CloseHandle(f.file);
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
  void OpenForWriting(Handle h, const std::string& path) override {
    Open(h, path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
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

  size_t Read(Handle h, std::span<std::byte> out) override {
    HANDLE f = File(h);
    size_t got = 0;
    {
      const RangeLock lock(f, false, CurrentPos(f), out.size());
      got = ReadFully(f, out);
    }
    // Bytes beyond the end read as 0, and the position still moves past the
    // whole item, as a read of a fixed-length record does.
    std::memset(out.data() + got, 0, out.size() - got);
    if (got < out.size()) SeekTo(f, CurrentPos(f) + static_cast<int64_t>(out.size() - got));
    return got;
  }

  size_t ReadAt(Handle h, int64_t pos, std::span<std::byte> out) override {
    SeekTo(File(h), pos);
    return Read(h, out);
  }

  void Write(Handle h, std::span<const std::byte> in) override {
    HANDLE f = WritableFile(h);
    const RangeLock lock(f, true, CurrentPos(f), in.size());
    WriteFully(f, in);
  }

  void WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) override {
    HANDLE f = WritableFile(h);
    SeekTo(f, pos);
    const RangeLock lock(f, true, pos, in.size());
    WriteFully(f, in);
  }

  int64_t Append(Handle h, std::span<const std::byte> in) override {
    HANDLE f = WritableFile(h);
    // An offset of all ones asks the system to write at the end of the file
    // as it is at the moment of the write, so appends by several openers never
    // overwrite each other.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD done = 0;
    // A reader's lock reaches past the end when it reads ahead; it holds it
    // only for its one read.
    while (!WriteFile(f, in.data(), static_cast<DWORD>(in.size()), &done, &at)) {
      if (GetLastError() != ERROR_LOCK_VIOLATION) RaiseLastError();
      Sleep(0);
      at = OVERLAPPED{};
      at.Offset = 0xFFFFFFFF;
      at.OffsetHigh = 0xFFFFFFFF;
    }
    if (done != in.size()) RaiseRuntimeError(RuntimeErrc::kDiskFull);
    // The position now stands just past the bytes written.
    return CurrentPos(f) - static_cast<int64_t>(in.size());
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
    FILE_BASIC_INFO source{};
    if (!GetFileInformationByHandleEx(File(from), FileBasicInfo, &source, sizeof source))
      RaiseLastError();
    // `to` is a file just made, with no attribute of its own set.
    const DWORD attrs = source.FileAttributes & kKept;
    if (attrs == 0) return;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attrs;
    if (!SetFileInformationByHandle(WritableFile(to), FileBasicInfo, &change, sizeof change)) RaiseLastError();
  }

  void Sync(Handle h) override {
    if (!FlushFileBuffers(File(h))) RaiseLastError();
  }

  void Seek(Handle h, int64_t pos) override { SeekTo(File(h), pos); }
  int64_t Tell(Handle h) override { return CurrentPos(File(h)); }

  int64_t Length(Handle h) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(File(h), &size)) RaiseLastError();
    return size.QuadPart;
  }

  void Truncate(Handle h, int64_t length) override {
    // The end of file is set at the position, so the position is moved there
    // and back.
    HANDLE f = WritableFile(h);
    const int64_t pos = CurrentPos(f);
    SeekTo(f, length);
    const bool cut = SetEndOfFile(f);
    const DWORD error = GetLastError();
    SeekTo(f, pos);
    if (!cut) {
      SetLastError(error);
      RaiseLastError();
    }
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
      HANDLE& held = files_.Get(holder).file;
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      held = INVALID_HANDLE_VALUE;
    }
    if (!MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseLastErrorFor(wto);
  }

  void Close(Handle h) override {
    HANDLE f;
    {
      Lock lock(mu_);
      f = files_.Take(h).file;
    }
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }

 private:

  void Open(Handle h, const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    Lock lock(mu_);
    files_.CheckFree(h);
    const std::wstring wide = Widen(path);
    HANDLE f = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) RaiseLastErrorFor(wide);
    files_.Insert(h, OpenFile{f, (access & GENERIC_WRITE) != 0});
  }

  HANDLE File(Handle h) {
    Lock lock(mu_);
    return files_.Get(h).file;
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

  static void SeekTo(HANDLE f, int64_t pos) {
    if (pos < 0) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
    LARGE_INTEGER to;
    to.QuadPart = pos;
    if (!SetFilePointerEx(f, to, nullptr, FILE_BEGIN)) RaiseLastError();
  }

  static size_t ReadFully(HANDLE f, std::span<std::byte> out) {
    size_t got = 0;
    while (got < out.size()) {
      DWORD n = 0;
      if (!ReadFile(f, out.data() + got, static_cast<DWORD>(out.size() - got), &n, nullptr)) {
        RaiseLastError();
      }
      if (n == 0) break;  // end of file
      got += n;
    }
    return got;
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
