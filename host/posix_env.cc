// The real file system.
//
// Share modes are kept with open-file-description locks on three bytes far
// beyond any real file length, so they never touch the data and work between
// processes as well as between handles of one process:
//
//   kPresenceByte     every opener holds a read lock; Delete needs a write
//                     lock, so a file that anyone holds open is never removed
//                     (on Linux the opener would go on writing into a file
//                     that no longer has a name, and its records would be lost);
//                     an exclusive opener holds the write lock all along
//   kWriteAccessByte  every opener that may write holds a read lock
//   kDenyWriteByte    an opener that refuses other writers (a file being
//                     created) holds a read lock
//   kTakeBackByte     a take-back holds the write lock from its look at the
//                     length to its cut, so two take-backs never interleave
//                     (one cutting the file shorter, the other lengthening
//                     it again with zeros); appends never take it
//
// Each opener takes its own locks first and only then looks for the others'
// conflicting locks, so two racing openers can both be refused but never both
// admitted.
//
// Reads and writes are whole against each other, between every opener of
// every process: the kernel gives no atomicity between a pread and a pwrite
// of the same bytes, even within one page, so a reader could copy half of an
// overwrite. Each write holds a write lock (open-file-description locks,
// again) on the bytes it writes and each read a read lock on the bytes it
// reads, for that one call only: no lock outlives the call, and a holder
// that dies lets its locks go with its descriptors. Where the file's read
// gate (read_gate.hpp) shows that no write ran during a read, the read needs
// no lock of its own. Appends take none: their
// bytes lie past every byte anyone has counted, and the file's length grows
// only over bytes already copied in, so a reader sees a prefix of an append,
// never bytes it does not hold yet (a record cut short by that is counted as
// no record, as everywhere).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "host/append_description.hpp"
#include "host/env.hpp"
#include "host/errno_map.hpp"
#include "host/handle_table.hpp"
#include "host/ofd_lock.hpp"
#include "host/read_ahead.hpp"
#include "host/read_gate.hpp"
#include "host/rename_no_replace.hpp"

namespace tessel::host {
namespace {

using ofd::kDenyWriteByte;
using ofd::kPresenceByte;
using ofd::kTakeBackByte;
using ofd::kWriteAccessByte;
using ofd::OthersHold;
using ofd::TryLock;

// The write lock on kTakeBackByte for a scope, waited for: a take-back holds
// it from its look at the length to its cut.
class TakeBackLock {
 public:
  explicit TakeBackLock(int fd) : fd_(fd) { ofd::WaitLock(fd_, F_WRLCK, kTakeBackByte, 1); }
  ~TakeBackLock() { ofd::Unlock(fd_, kTakeBackByte); }
  TakeBackLock(const TakeBackLock&) = delete;
  TakeBackLock& operator=(const TakeBackLock&) = delete;

 private:
  int fd_;
};

struct OpenFile {
  int fd = -1;
  int64_t pos = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  bool writable = true;
  std::unique_ptr<ReadGate> gate;  // null: every read takes its lock
  std::unique_ptr<ReadAhead> ahead;
  // The file's length as this handle last knew it exactly, and the gate's
  // count of length changes begun at that moment (AppendAbove).
  bool lengthKnown = false;
  int64_t knownLength = 0;
  uint64_t knownTicket = 0;
  int unknownAppends = 0;  // in a row, since the length was last known
  AppendDescription append{};  // what appends are written through
};

// A change to the file's bytes, counted at its gate (gate_counts.hpp), and
// as a change of its length too: a cut is one, and a write may end past the
// end.
struct Changing : GateChange {
  explicit Changing(const OpenFile& f) noexcept : GateChange(f.gate.get()), length(f.gate.get()) {}
  LengthChange length;
};

// The name the file system knows a path by. Paths are code page 1252 inside
// the system, like all its text, and Linux names files in UTF-8; converting
// here, at the one place every open, probe and delete passes, means one name
// is one file whichever entry it came through (bus, command line, in-process),
// and the name a client gave is the name other programs see. A path the
// kernel would silently cut at its first NUL is a bad file name.
// Writes through a handle opened for reading only are refused as the
// platform refuses them, before the kernel is asked.
void RequireWritable(const OpenFile& f) {
  if (!f.writable) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
}

std::string FsPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) RaiseRuntimeError(RuntimeErrc::kBadFileName);
  return Cp1252ToUtf8(path);
}

// Closes fd and raises the run-time error `code`.
[[noreturn]] void Refuse(int fd, RuntimeErrc code) {
  close(fd);
  RaiseRuntimeError(code);
}
[[noreturn]] void RefuseErrno(int fd, int err) {
  close(fd);
  RaiseErrno(err);
}

enum class Mode { kShared, kDenyWrite, kReadOnly, kExclusive };

class PosixEnv final : public Env {
 public:
  // Files still open when the process ends (the process-wide Env goes at
  // exit) give up their gates, so the last user removes them.
  ~PosixEnv() override {
    for (const auto& [h, f] : files_) {
      if (f.gate) f.gate->Leave(f.fd);
      close(f.fd);
    }
  }

  Handle FreeHandle() override {
    std::lock_guard lock(mu_);
    return files_.FreeHandle();
  }

  uint16_t Attributes(const std::string& path) override {
    const std::string name = FsPath(path);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) RaiseErrno(errno);
    if (S_ISDIR(st.st_mode)) return kAttrFolder;
    uint16_t attr = kAttrArchive;
    if (access(name.c_str(), W_OK) != 0) attr |= kAttrReadOnly;
    return attr;
  }

  void CreateProbe(Handle h, const std::string& path) override {
    Open(h, path, O_CREAT | O_EXCL, Mode::kDenyWrite);
  }

  void OpenForWriting(Handle h, const std::string& path) override {
    Open(h, path, O_CREAT, Mode::kDenyWrite);
    std::lock_guard lock(mu_);
    try {
      CutTo(files_.Get(h), 0);
    } catch (...) {
      close(files_.Take(h).fd);
      throw;
    }
  }

  void OpenShared(Handle h, const std::string& path) override { Open(h, path, 0, Mode::kShared); }
  void OpenForReading(Handle h, const std::string& path) override {
    Open(h, path, 0, Mode::kReadOnly);
  }
  void OpenExclusive(Handle h, const std::string& path) override {
    Open(h, path, 0, Mode::kExclusive);
  }

  size_t Read(Handle h, std::span<std::byte> out) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    const size_t real = ReadWhole(f, f.pos, out);
    f.pos += static_cast<int64_t>(out.size());
    return real;
  }

  size_t ReadAt(Handle h, int64_t pos, std::span<std::byte> out) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    CheckPosition(pos);
    const size_t real = ReadWhole(f, pos, out);
    f.pos = pos + static_cast<int64_t>(out.size());
    return real;
  }

  // A move's read: one call into the table instead of two, and a step to
  // a neighbour served from the block read ahead.
  size_t SeekAndRead(Handle h, int64_t pos, std::span<std::byte> out) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    CheckPosition(pos);
    size_t real = 0;
    const bool served = ReadAheadOf(f.ahead, f.gate.get(), pos, out, real, [&](int64_t at, std::span<std::byte> block) {
      return std::optional<size_t>(ReadFully(f.fd, at, block));
    });
    if (!served) real = ReadWhole(f, pos, out);
    f.pos = pos;
    return real;
  }

  void Write(Handle h, std::span<const std::byte> in) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    RequireWritable(f);
    WriteWhole(f, f.pos, in);
    f.pos += static_cast<int64_t>(in.size());
  }

  void WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    RequireWritable(f);
    CheckPosition(pos);
    WriteWhole(f, pos, in);
    f.pos = pos + static_cast<int64_t>(in.size());
  }

  // One write: through the handle's description for appends
  // (append_description.hpp), or with RWF_APPEND where it has none. Either
  // places the bytes at the end as the kernel sees it at the moment of the
  // write, atomically against every other appender.
  // Where they landed comes from one of two exact records:
  //   - The gate's length counts (read_gate.hpp). When this handle knew the
  //     length exactly as of the count `knownTicket`, and this append's own
  //     count is that one with no other begun while it wrote, no other length
  //     change came between: the bytes landed at the known length. Then the
  //     end is known again, for the next append.
  //   - Otherwise the offset of the description written through, which
  //     the write leaves just past the bytes (lseek); the length before or after can
  //     include other openers' appends. When every length change begun
  //     before this one had ended as it began and none began while it
  //     wrote, that end is the length, known from then on.
  // The first holds only while every length change counts at the gate:
  // every Tessel opener that may write does, or is refused while the gate is
  // in use, and a gate joined while such a writer outside it was open is
  // not relied on (Relied). A program outside Tessel that appends to or cuts
  // the file (only its owner, or root, can) is not seen between two appends
  // of a handle: the later append would be reported at the length the
  // handle knew, not where it landed. Such a program already goes unseen by
  // the reads the gate lets go without their lock.
  // Nothing is asked beforehand: a file cut below `floor` is found from
  // where the bytes landed, and they are taken back.
  int64_t Append(Handle h, std::span<const std::byte> in) override { return AppendAbove(h, in, 0); }

  int64_t AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) override {
    std::lock_guard lock(mu_);
    return AppendCounted(files_.Get(h), in, floor);
  }

  // The position is the handle's own, kept here: the append and the move
  // onto the record are one step under the table's lock.
  AppendedRecord AppendRecord(Handle h, std::span<const std::byte> in, int64_t floor) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    const int64_t before = f.pos;
    const int64_t at = AppendCounted(f, in, floor);
    f.pos = at;
    return {at, before};
  }

  // AppendAbove's work, under the table's lock; the position ends past the
  // bytes.
  static int64_t AppendCounted(OpenFile& f, std::span<const std::byte> in, int64_t floor) {
    RequireWritable(f);
    const int64_t at = AppendWhole(f, in, floor);
    // Counts a writer left apart as it died keep every append asking the
    // kernel; once in a while they are looked at again.
    if (Relied(f) && !f.lengthKnown && ++f.unknownAppends >= kUnknownAppends) {
      f.unknownAppends = 0;
      f.gate->RepairLengthCounts(f.fd);
    }
    return at;
  }

  bool TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    RequireWritable(f);
    CheckPosition(at);
    if (size <= 0 || static_cast<int64_t>(ours.size()) > size) return false;
    const TakeBackLock cutting(f.fd);
    struct stat st;
    if (fstat(f.fd, &st) != 0) RaiseErrno(errno);
    if (st.st_size != at + size) return false;
    // Bytes past the end of whole records, which no one overwrites in place;
    // every cut is behind the lock held here, so they stay as read.
    if (!ours.empty()) {
      std::vector<std::byte> there(ours.size());
      size_t got = 0;
      while (got < there.size()) {
        const ssize_t n = pread(f.fd, there.data() + got, there.size() - got,
                                static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
      }
      if (!std::equal(there.begin(), there.end(), ours.begin())) return false;
    }
    CutTo(f, at);
    return true;
  }

  // The owner first: a change of owner clears the set-id bits, which the
  // mode then sets again. Only the owner and group the caller may give are
  // given (anyone may keep a file their own; only root may give it away).
  void CopyAccess(Handle from, Handle to) override {
    std::lock_guard lock(mu_);
    const int source = files_.Get(from).fd;
    const OpenFile& target = files_.Get(to);
    RequireWritable(target);
    struct stat st;
    if (fstat(source, &st) != 0) RaiseErrno(errno);
    // A file system that keeps no owners or modes (or refuses to change
    // them) leaves the new file as it was made, as a copy there would be.
    const auto refused = [] { return errno == EPERM || errno == EOPNOTSUPP; };
    if (fchown(target.fd, st.st_uid, st.st_gid) != 0 && !refused()) RaiseErrno(errno);
    if (fchmod(target.fd, st.st_mode & 07777) != 0 && !refused()) RaiseErrno(errno);
  }

  void Sync(Handle h) override {
    std::lock_guard lock(mu_);
    if (fsync(files_.Get(h).fd) != 0) RaiseErrno(errno);
  }

  void Seek(Handle h, int64_t pos) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    CheckPosition(pos);
    f.pos = pos;
  }

  int64_t Tell(Handle h) override {
    std::lock_guard lock(mu_);
    return files_.Get(h).pos;
  }

  int64_t Length(Handle h) override {
    std::lock_guard lock(mu_);
    struct stat st;
    if (fstat(files_.Get(h).fd, &st) != 0) RaiseErrno(errno);
    return st.st_size;
  }

  void Truncate(Handle h, int64_t length) override {
    std::lock_guard lock(mu_);
    OpenFile& f = files_.Get(h);
    RequireWritable(f);
    CheckPosition(length);
    CutTo(f, length);
  }

  void Delete(const std::string& path) override {
    std::lock_guard lock(mu_);
    const std::string name = FsPath(path);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) RaiseErrno(errno);
    if (S_ISDIR(st.st_mode)) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
    for (const auto& [h, f] : files_) {
      if (f.dev == st.st_dev && f.ino == st.st_ino)
        RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    }
    // Holding the presence byte's write lock while unlinking keeps a new
    // opener out until the name is gone (it then finds the link count 0).
    int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const bool writable = fd >= 0;
    // Not writable by us: a read-only descriptor can still test the locks.
    if (!writable) fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Without a descriptor (out of descriptors, not readable) nobody can tell
    // whether another opener holds the file: refuse rather than delete it.
    if (fd < 0) RaiseErrno(errno);
    bool held = false;
    try {
      held = writable ? !TryLock(fd, F_WRLCK, kPresenceByte) : OthersHold(fd, kPresenceByte);
    } catch (...) {
      close(fd);
      throw;
    }
    if (held) Refuse(fd, RuntimeErrc::kPermissionDenied);
    if (unlink(name.c_str()) != 0) RefuseErrno(fd, errno);
    close(fd);
  }

  void Replace(const std::string& from, const std::string& to, Handle holder) override {
    std::lock_guard lock(mu_);
    const std::string source = FsPath(from);
    const std::string target = FsPath(to);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) RaiseErrno(errno);
    // Another handle of this process on `to` is another opener too.
    for (const auto& [h, f] : files_) {
      if (h != holder && f.dev == st.st_dev && f.ino == st.st_ino)
        RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    }
    // As in Delete, the presence byte's write lock, held across the rename,
    // keeps out any other opener; an exclusive holder holds it already.
    int fd = -1;
    if (holder == 0) {
      fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd >= 0) {
        if (!TryLock(fd, F_WRLCK, kPresenceByte)) Refuse(fd, RuntimeErrc::kPermissionDenied);
      } else {
        fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 && OthersHold(fd, kPresenceByte)) Refuse(fd, RuntimeErrc::kPermissionDenied);
      }
    } else {
      const OpenFile& held = files_.Get(holder);
      if (held.dev != st.st_dev || held.ino != st.st_ino || !TryLock(held.fd, F_WRLCK, kPresenceByte))
        RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    }
    const int err = rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (fd >= 0) close(fd);
    if (err != 0) RaiseErrno(err);
    SyncFolderOf(target);
  }

  void Rename(const std::string& from, const std::string& to) override {
    RenameNoReplace(FsPath(from), FsPath(to), SystemRenameCalls());
  }

  void Close(Handle h) override {
    std::lock_guard lock(mu_);
    const OpenFile f = files_.Take(h);
    if (f.gate) f.gate->Leave(f.fd);
    if (close(f.fd) != 0 && errno != EINTR) RaiseErrno(errno);
  }

 private:
  void Open(Handle h, const std::string& path, int create_flags, Mode mode) {
    std::lock_guard lock(mu_);
    files_.CheckFree(h);
    const std::string name = FsPath(path);
    const char* cpath = name.c_str();
    // A name removed by a Delete between our open and our locks is opened
    // again, so we never hold a file that has no name.
    for (int attempt = 0;; ++attempt) {
      const int access = mode == Mode::kReadOnly ? O_RDONLY : O_RDWR;
      const int fd =
          open(cpath, access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | create_flags, 0666);
      if (fd < 0) {
        // The descriptions made for appends (append_description.hpp) are
        // given up before an open fails for want of a descriptor: they
        // never cost a process a file it could open.
        if (errno == EMFILE && GiveUpAppendDescriptions()) continue;
        // For a creating open a missing component means the folder is missing.
        if (errno == ENOENT && (create_flags & O_CREAT)) {
          RaiseRuntimeError(RuntimeErrc::kPathNotFound);
        }
        RaiseErrno(errno);
      }
      struct stat st;
      if (fstat(fd, &st) != 0) RefuseErrno(fd, errno);
      // O_NONBLOCK keeps a FIFO from blocking the open; only plain files are
      // byte streams we can serve.
      if (!S_ISREG(st.st_mode)) Refuse(fd, RuntimeErrc::kPathFileAccessError);

      const short presence = mode == Mode::kExclusive ? F_WRLCK : F_RDLCK;
      if (!TryLock(fd, presence, kPresenceByte)) Refuse(fd, RuntimeErrc::kPermissionDenied);
      if (mode != Mode::kReadOnly && !TryLock(fd, F_RDLCK, kWriteAccessByte))
        Refuse(fd, RuntimeErrc::kPermissionDenied);
      if (mode == Mode::kReadOnly) {
        // A reader is no writer: a file being created admits it.
      } else if (mode == Mode::kDenyWrite) {
        if (!TryLock(fd, F_RDLCK, kDenyWriteByte) || OthersHold(fd, kWriteAccessByte))
          Refuse(fd, RuntimeErrc::kPermissionDenied);
      } else if (OthersHold(fd, kDenyWriteByte)) {
        Refuse(fd, RuntimeErrc::kPermissionDenied);
      }

      if (fstat(fd, &st) != 0) RefuseErrno(fd, errno);
      if (st.st_nlink == 0) {
        close(fd);
        // Removed, or renamed over by a Replace: the name may now stand for
        // another file, which is the one to open.
        if (!(create_flags & O_EXCL) && attempt < 3) continue;
        RaiseRuntimeError(RuntimeErrc::kFileNotFound);
      }
      std::unique_ptr<ReadGate> gate;
      try {
        gate = ReadGate::Join(fd, st, mode != Mode::kReadOnly, [this] { return GiveUpAppendDescriptions(); });
      } catch (...) {
        close(fd);
        throw;
      }
      OpenFile file{fd, 0, st.st_dev, st.st_ino, mode != Mode::kReadOnly, std::move(gate), {}};
      if (shortOfDescriptors_) file.append.GiveUp();
      files_.Insert(h, std::move(file));
      return;
    }
  }

  // From the first time on, files opened later make none either.
  bool GiveUpAppendDescriptions() noexcept {
    shortOfDescriptors_ = true;
    bool any = false;
    for (auto& [h, f] : files_) any = f.append.GiveUp() || any;
    return any;
  }

  // A rename is durable only once the folder that holds the names is.
  static void SyncFolderOf(const std::string& path) {
    if (SystemRenameCalls().syncFolderOf(path.c_str()) != 0) RaiseErrno(errno);
  }

  static void CheckPosition(int64_t pos) {
    if (pos < 0) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
  }

  // A read through the gate goes without its lock when no write ran during
  // it; any other is made (again) under the lock.
  static size_t ReadWhole(const OpenFile& f, int64_t pos, std::span<std::byte> out) {
    return ReadThroughGate(
        f.gate.get(), [&] { return std::optional<size_t>(ReadFully(f.fd, pos, out)); },
        [&] {
          const ofd::RangeLock lock(f.fd, F_RDLCK, pos, out.size());
          return ReadFully(f.fd, pos, out);
        },
        [&] { f.gate->WasNotQuiet(f.fd); });
  }

  static void WriteWhole(const OpenFile& f, int64_t pos, std::span<const std::byte> in) {
    const ofd::RangeLock lock(f.fd, F_WRLCK, pos, in.size());
    const Changing write(f);
    WriteFully(f.fd, pos, in);
  }

  static constexpr int kUnknownAppends = 256;

  // Whether the gate's length counts show every length change: each
  // opener with a gate counts its own, but one that joined while a writer
  // outside the gate was open cannot rely on them.
  static bool Relied(const OpenFile& f) { return f.gate && f.gate->lockFree(); }

  // AppendAbove's work, under the table's lock; the length is known after
  // it only when it returns.
  static int64_t AppendWhole(OpenFile& f, std::span<const std::byte> in, int64_t floor) {
    const bool wasKnown = f.lengthKnown && Relied(f);
    f.lengthKnown = false;
    const int appending = f.append.For(f.fd, f.dev, f.ino);
    const int through = appending >= 0 ? appending : f.fd;
    const LengthChange change(f.gate.get());
    for (;;) {
      const ssize_t n = appending >= 0 ? write(appending, in.data(), in.size()) : AppendWithFlag(f.fd, in);
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno);
      }
      if (static_cast<size_t>(n) != in.size()) {
        TakeBackAppend(f, through, n);
        RaiseRuntimeError(RuntimeErrc::kDiskFull);
      }
      break;
    }
    const auto size = static_cast<int64_t>(in.size());
    const bool alone = change.alone();
    const bool fromKnown = alone && wasKnown && change.ticket() == f.knownTicket;
    int64_t end = 0;
    if (fromKnown) {
      end = f.knownLength + size;
    } else {
      const off_t offset = lseek(through, 0, SEEK_CUR);
      if (offset < 0) RaiseErrno(errno);
      end = offset;
    }
    const int64_t at = end - size;
    if (at < floor) {
      TakeBackAppend(f, through, static_cast<ssize_t>(in.size()));
      RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
    }
    if (fromKnown || (alone && change.quiet() && Relied(f))) {
      f.lengthKnown = true;
      f.knownLength = end;
      f.knownTicket = change.ticket() + 1;
      f.unknownAppends = 0;
    }
    f.pos = end;
    return at;
  }

  // Reads at pos until out is full or the file ends; the rest reads as 0.
  static size_t ReadFully(int fd, int64_t pos, std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = pread(fd, out.data() + done, out.size() - done,
                              static_cast<off_t>(pos + static_cast<int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::byte{0});
    return done;
  }

  // The append of one handle without a description of its own for appends.
  static ssize_t AppendWithFlag(int fd, std::span<const std::byte> in) {
    struct iovec iov = {const_cast<std::byte*>(in.data()), in.size()};
    return pwritev2(fd, &iov, 1, -1, RWF_APPEND);
  }

  // The last n bytes appended through `through`, ending at its offset, are cut off
  // again (part of a record that found no room on a full disk or under a
  // file-size limit, or a record that landed where a header should be),
  // unless another opener has appended after them since. No part of a
  // record is left behind for the appends that follow to land after.
  static void TakeBackAppend(const OpenFile& f, int through, ssize_t n) noexcept {
    try {
      const off_t end = lseek(through, 0, SEEK_CUR);
      if (n <= 0 || end < n) return;
      const TakeBackLock cutting(f.fd);
      struct stat st;
      if (fstat(f.fd, &st) != 0 || st.st_size != end) return;
      CutTo(f, end - n);
    } catch (...) {
      // Not taken back; the error that follows still says why.
    }
  }

  // Cuts the file to `length` bytes, holding the write lock on every byte
  // from there on as a write holds it on its own bytes: counts left apart
  // by a dead writer are set right under a read lock on all the data
  // (read_gate.cc), which must keep out every change counted at the gate.
  static void CutTo(const OpenFile& f, int64_t length) {
    const ofd::RangeLock bytes(f.fd, F_WRLCK, length, static_cast<size_t>(ofd::kLockBase));
    const Changing cut(f);
    while (ftruncate(f.fd, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) RaiseErrno(errno);
    }
  }

  static void WriteFully(int fd, int64_t pos, std::span<const std::byte> in) {
    size_t done = 0;
    while (done < in.size()) {
      const ssize_t n = pwrite(fd, in.data() + done, in.size() - done,
                               static_cast<off_t>(pos + static_cast<int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno);
      }
      if (n == 0) RaiseRuntimeError(RuntimeErrc::kDiskFull);
      done += static_cast<size_t>(n);
    }
  }

  std::mutex mu_;
  HandleTable<OpenFile> files_;
  bool shortOfDescriptors_ = false;  // an open found none free once
};

}  // namespace

std::unique_ptr<Env> NewPosixEnv() { return std::make_unique<PosixEnv>(); }

Env& DefaultEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace tessel::host
