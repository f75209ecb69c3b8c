// The host's byte-stream file operations, behind one seam.
//
// The engine reaches files only through an Env. Three implementations:
// PosixEnv (the real file system), MemEnv (in memory, for tests) and
// FaultEnv (delegates to another Env and fails the Nth call).
//
// Every operation that fails throws tessel::Error carrying a run-time error
// (base/runtime_error.hpp) with its number and description.
//
// Paths are code page 1252, like every text of the system; each Env names
// files in its file system's own encoding (UTF-8 for PosixEnv, UTF-16 for the
// Windows Env), so a name given through any entry reaches the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/runtime_error.hpp"
#include "tessel/error.hpp"

namespace tessel::host {

// A 16-bit file handle. 0 never names a file: it is the engine's mark for
// "no database open".
using Handle = int16_t;

// DOS attribute bits of a path.
inline constexpr uint16_t kAttrReadOnly = 1;
inline constexpr uint16_t kAttrHidden = 2;
inline constexpr uint16_t kAttrSystem = 4;
inline constexpr uint16_t kAttrFolder = 16;
inline constexpr uint16_t kAttrArchive = 32;

class Env {
 public:
  virtual ~Env() = default;

  // A handle that names no open file (never 0).
  virtual Handle FreeHandle() = 0;
  // The attribute word of a path: 16 for a plain folder, another value for a
  // regular file. Fails when the path names nothing.
  virtual uint16_t Attributes(const std::string& path) = 0;
  // Creates a new, empty file at path, open for writing under h. Fails when
  // the host cannot create a file there (or one exists).
  virtual void CreateProbe(Handle h, const std::string& path) = 0;
  // Opens or creates path for writing, truncated, position 0. While it is
  // open other openers may read the file but not write it.
  virtual void OpenForWriting(Handle h, const std::string& path) = 0;
  // Opens an existing file for reading and writing, position 0, with no
  // sharing restriction.
  virtual void OpenShared(Handle h, const std::string& path) = 0;
  // Opens an existing file for reading only, position 0: it needs no write
  // access to the file, and writes through h fail with 70. Other openers may
  // read and write it meanwhile; Delete and Replace still see it held.
  virtual void OpenForReading(Handle h, const std::string& path) = 0;
  // Opens an existing file for reading and writing, position 0, as its only
  // opener: refused with 70 while any other opener (of this process or
  // another) holds it, and every other open is refused while h is open.
  virtual void OpenExclusive(Handle h, const std::string& path) = 0;

  // Reads out.size() bytes at the current position and advances the position
  // past them. Bytes beyond the end of the file read as 0; the result is the
  // number of bytes that lay inside the file.
  virtual size_t Read(Handle h, std::span<std::byte> out) = 0;
  // As Read, from pos; the position ends at pos + out.size().
  virtual size_t ReadAt(Handle h, int64_t pos, std::span<std::byte> out) = 0;
  // As ReadAt, leaving the position at pos: the read of the record a cursor
  // moves onto. When it fails the position may have moved.
  virtual size_t SeekAndRead(Handle h, int64_t pos, std::span<std::byte> out) {
    const size_t present = ReadAt(h, pos, out);
    Seek(h, pos);
    return present;
  }
  // Writes at the current position and advances past the bytes written.
  virtual void Write(Handle h, std::span<const std::byte> in) = 0;
  // As Write, at pos.
  virtual void WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) = 0;
  // Writes the bytes at the true end of the file as one atomic append, even
  // when other openers append at the same time; returns the offset at which
  // they landed. The position ends just past them.
  virtual int64_t Append(Handle h, std::span<const std::byte> in) = 0;
  // As Append, for bytes that must follow the first `floor` bytes of the
  // file (a record after its header): a file shorter than that, cut by
  // another process, takes none of them: 62 "Input past end of file", and
  // the file and the position are left as they were. This form asks the
  // length first; a host that can tell from where the bytes landed does it
  // in the append's own call.
  virtual int64_t AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) {
    if (Length(h) < floor) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
    return Append(h, in);
  }

  // As AppendAbove, for a record that the position then stands on: the
  // position ends at the start of the bytes, where they landed, rather than
  // past them. Returns where they landed and the position before, which a
  // writer that takes the record back again puts back. An append that fails
  // leaves the position as it was. This form is Tell, AppendAbove and Seek;
  // a host that keeps the position in memory makes it one step.
  struct AppendedRecord {
    int64_t at;
    int64_t before;
  };
  virtual AppendedRecord AppendRecord(Handle h, std::span<const std::byte> in, int64_t floor) {
    const int64_t before = Tell(h);
    const int64_t at = AppendAbove(h, in, floor);
    Seek(h, at);
    return {at, before};
  }

  // Cuts the file back to `length` bytes, taking back bytes this opener
  // wrote; the position is left alone. REQUIRES: 0 <= length <= Length(h).
  virtual void Truncate(Handle h, int64_t length) = 0;
  // Cuts the file back to `at`, taking back the last `size` bytes, but only
  // while the file is exactly at + size bytes long; returns whether it cut.
  // The look and the cut are one step against every other TakeBack on the
  // file, through any handle of any process, so a take-back never cuts a
  // file another one has cut shorter, nor lengthens it again. An append can
  // land between the look and the cut and is cut with them: callers take
  // back only bytes after which no append lands on the record grid (their
  // own, or a run that lies off it). When `ours` is not empty the file must
  // also still hold those bytes at `at`: a lander whose bytes another one
  // cut, and a third appended over, must not cut the third's from within.
  virtual bool TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) = 0;
  // Returns once everything written through h is on stable storage.
  virtual void Sync(Handle h) = 0;
  // Gives the file open as `to` the access settings of the file open as
  // `from`, as far as the caller may set them, so a file rewritten under a
  // new name keeps who may read and write it: on Linux the permission bits,
  // and the owner and group where permitted; on Windows the hidden, system
  // and archive attributes. A host without such settings does nothing.
  virtual void CopyAccess(Handle from, Handle to) {
    (void)from;
    (void)to;
  }

  virtual void Seek(Handle h, int64_t pos) = 0;
  virtual int64_t Tell(Handle h) = 0;
  // The current length, including what any opener has appended.
  virtual int64_t Length(Handle h) = 0;

  // Removes exactly that one file (never a pattern). Refused while any opener
  // holds the file open.
  virtual void Delete(const std::string& path) = 0;
  // Renames the file `from` over the file `to` in one step, so that `to`
  // names the old file or the new one at every moment, never neither, and
  // makes the rename itself durable. Both lie in one folder. Refused with 70
  // while any opener other than `holder` holds `to` open; `holder` (0 for
  // none) is the caller's own exclusive handle on `to`, which stays open on
  // the old file until the caller closes it.
  virtual void Replace(const std::string& from, const std::string& to, Handle holder) = 0;
  // Gives the file `from` the name `to` in one step, and makes the rename
  // durable; both lie in one folder. Refused with 75 when `to` names a file
  // or folder already, which is never replaced: so a file made under a name
  // of its own appears whole under `to`, or not at all. A failure once `to`
  // names the file (its folder could not be synced) is RenamedNotDurable.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual void Close(Handle h) = 0;
};

// What Rename throws when the rename is done, and seen by every opener, but
// the folder that holds the name could not be made durable: a crash of the
// system before it reaches the disk may still take the name back. Its record
// is the failure's own.
class RenamedNotDurable : public Error {
 public:
  explicit RenamedNotDurable(const Error& cause) : Error(cause.record()) {}
};

// The process-wide real file system.
Env& DefaultEnv();
std::unique_ptr<Env> NewPosixEnv();
std::unique_ptr<Env> NewMemEnv();

}  // namespace tessel::host
