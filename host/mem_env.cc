/*
 * Keeps each file as a shared File object that a path names and open handles point to, so a handle
 * keeps its bytes even when the path comes to name another File. Opening goes through Open, which
 * applies the share rules and raises the File's counts; Close lowers them again, and Delete and
 * Replace read them to see who still holds a file. Reads and writes go through the handle to the
 * File's bytes and move the handle's position. One mutex guards the maps, the counts and the data.
 */
#include "host/mem_env.hpp"

#include <algorithm>

#include "base/runtime_error.hpp"

namespace tessel::host {
namespace {

// "a/b/" names the same thing as "a/b"; "/" stays itself.
std::string Normal(const std::string& path) {
  // A std::string can carry a NUL, but a system path ends at one, so such a name is refused here
  // too.
  if (path.find('\0') != std::string::npos) RaiseRuntimeError(RuntimeErrc::kBadFileName);
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The folder a path lies in: "" for the current folder, "/" for the root.
std::string Parent(const std::string& normal) {
  // Needs a path from Normal: "a/b/c" gives "a/b" and "/x" gives "/", but with its slash left on
  // "a/b/" would give "a/b", itself and not its parent.
  const auto slash = normal.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

// Run before a position is used as an offset into the data, where a negative one would point ahead
// of the first byte.
void CheckPosition(int64_t pos) {
  if (pos < 0) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
}

// With 5 bytes of data, pos 3 and room for 4, real is min(4, 2) = 2 and the last two bytes of out
// are zeroed. The test on pos comes first because the unsigned subtraction would wrap for a
// position past the end.
size_t ReadInto(const std::vector<std::byte>& data, int64_t pos, std::span<std::byte> out) {
  size_t real = 0;
  if (pos < static_cast<int64_t>(data.size())) {
    real = std::min(out.size(), data.size() - static_cast<size_t>(pos));
    std::copy_n(data.begin() + pos, real, out.begin());
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(real), out.end(), std::byte{0});
  return real;
}

// Writing past the end fills the gap with zeros: 3 bytes at 5 into 2 bytes of data grow it to 8,
// and bytes 2 to 4 are zero.
void WriteInto(std::vector<std::byte>& data, int64_t pos, std::span<const std::byte> in) {
  const size_t end = static_cast<size_t>(pos) + in.size();
  if (data.size() < end) data.resize(end);
  std::copy(in.begin(), in.end(), data.begin() + pos);
}

}  // namespace

// The two folders Parent can name for a top-level path, so a file can be created there without
// MakeFolder.
MemEnv::MemEnv() : folders_{"", "/"} {}

// Takes no lock, since its callers hold mu_ already and a std::mutex must not be locked twice by
// one thread. The path must have been through Normal.
bool MemEnv::FolderExists(const std::string& path) const { return folders_.contains(path); }

Handle MemEnv::FreeHandle() {
  std::lock_guard lock(mu_);
  return handles_.FreeHandle();
}

uint16_t MemEnv::Attributes(const std::string& path) {
  std::lock_guard lock(mu_);
  const std::string p = Normal(path);
  if (FolderExists(p)) return kAttrFolder;
  auto it = files_.find(p);
  if (it == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  return static_cast<uint16_t>(kAttrArchive | (it->second->read_only ? kAttrReadOnly : 0));
}

// `exclusive` asks that the file not exist yet; Mode::kExclusive asks that nobody else have it
// open. The checks come before the counts are raised, so a refused open leaves them as they were.
// A file created here has no openers and is not read-only, so the share checks below cannot refuse
// it and leave it behind.
void MemEnv::Open(Handle h, const std::string& path, bool create, bool exclusive, Mode mode) {
  std::lock_guard lock(mu_);
  handles_.CheckFree(h);
  const std::string p = Normal(path);
  if (p.empty()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  if (FolderExists(p)) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
  auto it = files_.find(p);
  if (it == files_.end()) {
    if (!create) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
    if (!FolderExists(Parent(p))) RaiseRuntimeError(RuntimeErrc::kPathNotFound);
    it = files_.emplace(p, std::make_shared<File>()).first;
  } else if (exclusive) {
    RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
  }
  File& f = *it->second;
  const bool writes = mode != Mode::kReadOnly;
  if (f.exclusive) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  if (writes && f.read_only) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  // A kDenyWrite opener counts both as a writer and as a denier, so two of them refuse each other.
  // Several kShared openers get along, and a kReadOnly one gets along with either.
  if (writes && f.deny_writers > 0) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  if (mode == Mode::kDenyWrite && f.writers > 0) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  if (mode == Mode::kExclusive && f.openers > 0) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  ++f.openers;
  if (writes) ++f.writers;
  if (mode == Mode::kDenyWrite) ++f.deny_writers;
  if (mode == Mode::kExclusive) f.exclusive = true;
  handles_.Insert(h, OpenFile{it->second, 0, mode == Mode::kDenyWrite, writes});
}

MemEnv::OpenFile& MemEnv::Writable(Handle h) {
  OpenFile& o = handles_.Get(h);
  if (!o.writable) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  return o;
}

void MemEnv::CreateProbe(Handle h, const std::string& path) {
  Open(h, path, /*create=*/true, /*exclusive=*/true, Mode::kDenyWrite);
}

void MemEnv::OpenForWriting(Handle h, const std::string& path) {
  // Open has let go of mu_ by the time it returns, so it can be locked again below. The bytes are
  // cleared only once the open is granted: a refused one leaves the file's contents alone.
  Open(h, path, /*create=*/true, /*exclusive=*/false, Mode::kDenyWrite);
  std::lock_guard lock(mu_);
  handles_.Get(h).file->data.clear();
}

void MemEnv::OpenShared(Handle h, const std::string& path) {
  Open(h, path, /*create=*/false, /*exclusive=*/false, Mode::kShared);
}

void MemEnv::OpenForReading(Handle h, const std::string& path) {
  Open(h, path, /*create=*/false, /*exclusive=*/false, Mode::kReadOnly);
}

void MemEnv::OpenExclusive(Handle h, const std::string& path) {
  Open(h, path, /*create=*/false, /*exclusive=*/false, Mode::kExclusive);
}

size_t MemEnv::Read(Handle h, std::span<std::byte> out) {
  std::lock_guard lock(mu_);
  OpenFile& o = handles_.Get(h);
  const size_t real = ReadInto(o.file->data, o.pos, out);
  // Moves by the whole of out, zero-filled part included: reading 4 bytes at 3 of a 5-byte file
  // returns 2 and leaves the position at 7.
  o.pos += static_cast<int64_t>(out.size());
  return real;
}

size_t MemEnv::ReadAt(Handle h, int64_t pos, std::span<std::byte> out) {
  std::lock_guard lock(mu_);
  OpenFile& o = handles_.Get(h);
  CheckPosition(pos);
  const size_t real = ReadInto(o.file->data, pos, out);
  // Unlike pread, this moves the handle's position, so a later Read goes on from here.
  o.pos = pos + static_cast<int64_t>(out.size());
  return real;
}

void MemEnv::Write(Handle h, std::span<const std::byte> in) {
  std::lock_guard lock(mu_);
  OpenFile& o = Writable(h);
  WriteInto(o.file->data, o.pos, in);
  o.pos += static_cast<int64_t>(in.size());
}

void MemEnv::WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) {
  std::lock_guard lock(mu_);
  OpenFile& o = Writable(h);
  CheckPosition(pos);
  WriteInto(o.file->data, pos, in);
  o.pos = pos + static_cast<int64_t>(in.size());
}

// No file is shorter than 0 bytes, so this floor never refuses.
int64_t MemEnv::Append(Handle h, std::span<const std::byte> in) { return AppendAbove(h, in, 0); }

// The end is found and written under one hold of mu_, so appends from several threads cannot land
// on each other. A file shorter than floor is refused before anything is written. Returns where
// the bytes begin, which TakeBack takes as `at`.
int64_t MemEnv::AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) {
  std::lock_guard lock(mu_);
  OpenFile& o = Writable(h);
  const auto at = static_cast<int64_t>(o.file->data.size());
  if (at < floor) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  WriteInto(o.file->data, at, in);
  o.pos = at + static_cast<int64_t>(in.size());
  return at;
}

// Undoes an append only while it is still the last thing in the file. For 4 bytes appended at 10
// the length must be 14; had someone appended 3 more it would be 17, and the answer is false with
// nothing cut. `ours` may be shorter than size, and then only the front is compared. The two size
// checks also keep that comparison inside the data.
bool MemEnv::TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) {
  std::lock_guard lock(mu_);
  OpenFile& o = Writable(h);
  CheckPosition(at);
  auto& data = o.file->data;
  if (size <= 0 || static_cast<int64_t>(ours.size()) > size) return false;
  if (static_cast<int64_t>(data.size()) != at + size) return false;
  if (!std::equal(ours.begin(), ours.end(), data.begin() + at)) return false;
  data.resize(static_cast<size_t>(at));
  return true;
}

// The handle is still looked up, so one that names no open file raises 52 here too.
void MemEnv::Sync(Handle h) {
  std::lock_guard lock(mu_);
  (void)handles_.Get(h);  // memory is as durable as it gets
}

// May go past the end; the file grows only when something is written there.
void MemEnv::Seek(Handle h, int64_t pos) {
  std::lock_guard lock(mu_);
  OpenFile& o = handles_.Get(h);
  CheckPosition(pos);
  o.pos = pos;
}

int64_t MemEnv::Tell(Handle h) {
  std::lock_guard lock(mu_);
  return handles_.Get(h).pos;
}

int64_t MemEnv::Length(Handle h) {
  std::lock_guard lock(mu_);
  return static_cast<int64_t>(handles_.Get(h).file->data.size());
}

// Only shortens. The negative test comes first, since the cast would turn such a length into a
// huge one. Positions stay put, so one beyond the new end leaves a zero-filled gap at the next
// Write.
void MemEnv::Truncate(Handle h, int64_t length) {
  std::lock_guard lock(mu_);
  std::vector<std::byte>& data = Writable(h).file->data;
  if (length < 0 || static_cast<size_t>(length) > data.size()) {
    RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
  }
  data.resize(static_cast<size_t>(length));
}

void MemEnv::Delete(const std::string& path) {
  std::lock_guard lock(mu_);
  const std::string p = Normal(path);
  if (FolderExists(p)) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
  auto it = files_.find(p);
  if (it == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  if (it->second->openers > 0) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  files_.erase(it);
}

// A nonzero holder must be a handle on the target, and is then the one opener allowed. It keeps
// the old File until it closes, while the path already names the new one. Handles open on the
// source go along with its File.
void MemEnv::Replace(const std::string& from, const std::string& to, Handle holder) {
  std::lock_guard lock(mu_);
  const std::string f = Normal(from);
  const std::string t = Normal(to);
  auto source = files_.find(f);
  if (source == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  auto target = files_.find(t);
  if (target == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  int held = 0;
  if (holder != 0) {
    if (handles_.Get(holder).file != target->second) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
    held = 1;
  }
  if (target->second->openers > held) RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  target->second = source->second;
  files_.erase(source);
}

// Unlike Replace, refuses a target that exists. The File itself moves to the new name, so open
// handles go on working.
void MemEnv::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mu_);
  const std::string f = Normal(from);
  const std::string t = Normal(to);
  auto source = files_.find(f);
  if (source == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  if (files_.count(t) != 0 || FolderExists(t)) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
  files_.emplace(t, source->second);
  files_.erase(source);
}

// Lowers just the counts that Open raised for this handle, as its flags recorded them. One left
// too high would refuse later opens or deletes for good.
void MemEnv::Close(Handle h) {
  std::lock_guard lock(mu_);
  OpenFile o = handles_.Take(h);
  --o.file->openers;
  if (o.writable) --o.file->writers;
  if (o.deny_write) --o.file->deny_writers;
  if (o.file->exclusive && o.file->openers == 0) o.file->exclusive = false;
}

void MemEnv::MakeFolder(const std::string& path) {
  std::lock_guard lock(mu_);
  folders_.insert(Normal(path));
}

// Bears on later opens only: a handle already open for writing keeps its own writable flag.
void MemEnv::SetReadOnly(const std::string& path, bool read_only) {
  std::lock_guard lock(mu_);
  auto it = files_.find(Normal(path));
  if (it == files_.end()) RaiseRuntimeError(RuntimeErrc::kFileNotFound);
  it->second->read_only = read_only;
}

// Puts a new File under the path instead of refilling the old one, so a read-only mark set earlier
// is gone.
void MemEnv::PutFile(const std::string& path, std::string_view bytes) {
  std::lock_guard lock(mu_);
  auto file = std::make_shared<File>();
  file->data.resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(file->data.data()));
  files_[Normal(path)] = std::move(file);
}

std::optional<std::string> MemEnv::Contents(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(Normal(path));
  if (it == files_.end()) return std::nullopt;
  const auto& data = it->second->data;
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

size_t MemEnv::OpenCount() const {
  std::lock_guard lock(mu_);
  return handles_.size();
}

std::unique_ptr<Env> NewMemEnv() { return std::make_unique<MemEnv>(); }

}  // namespace tessel::host
