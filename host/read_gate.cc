#include "host/read_gate.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/runtime_error.hpp"
#include "host/ofd_lock.hpp"

namespace tessel::host {
namespace {

constexpr size_t kGateBytes = 4096;
// Where shm_open keeps its objects: the sweep lists them, and a joiner
// looks up its gate's name there.
constexpr char kShmDir[] = "/dev/shm";
// The gate's use byte: every user holds a read lock on it in the gate
// object itself for as long as it uses the gate; whoever can lock it for
// writing knows the gate unused. It lies past the counters, which no lock
// needs to guard.
constexpr off_t kUseByte = 0;
// The revision of the rules its users keep, beside the counters' layout.
// Since revision 1 every user holds the use byte, which lets a sweep remove
// gates nobody uses; an opener of an earlier build holds no such lock, so
// its gates carry another name and no sweep touches them.
constexpr int kRevision = 1;

// A file on a file system other machines share: their openers reach other
// gates (or none), so no opener uses one, and none is refused for it.
bool Shared(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
      return true;
    default:
      return false;
  }
}

// Nobody but the owner (and root, who may write anything and reach the gate
// too) can write the file.
bool OwnerAloneWrites(int fd, const struct stat& st) {
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  // An access list may give others write access whatever the mode says.
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 &&
         (errno == ENODATA || errno == ENOTSUP);
}

// Maps the gate, making it when there is none; null when it cannot be
// reached or is not the owner's own. `g` stays open: the gate's user holds
// its use byte through it. `made` is set when the object was new.
ReadGate::Counters* MapGate(const std::string& name, const struct stat& file, int& g, bool& made) {
  // Only the owner (or root) makes it: one made by another user would not
  // be the owner's, and would keep the owner's from being made.
  const uid_t me = geteuid();
  const int create = me == file.st_uid || me == 0 ? O_CREAT : 0;
  g = shm_open(name.c_str(), O_RDWR | create | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (g < 0) return nullptr;
  struct stat st;
  bool usable = fstat(g, &st) == 0 && S_ISREG(st.st_mode);
  // Made just now by root for another owner's file: it becomes the owner's.
  if (usable && st.st_uid != file.st_uid && st.st_uid == 0 && geteuid() == 0)
    usable = fchown(g, file.st_uid, file.st_gid) == 0 && fstat(g, &st) == 0;
  usable = usable && st.st_uid == file.st_uid && (st.st_mode & 077) == 0;
  made = usable && st.st_size < static_cast<off_t>(kGateBytes);
  if (made) usable = ftruncate(g, kGateBytes) == 0;
  void* at = usable ? mmap(nullptr, kGateBytes, PROT_READ | PROT_WRITE, MAP_SHARED, g, 0) : MAP_FAILED;
  return at == MAP_FAILED ? nullptr : static_cast<ReadGate::Counters*>(at);
}

// Whether `name` in /dev/shm is still the object open as g: a gate removed
// (by its last user or a sweep) just as we opened it is left for a new one.
bool NamedStill(int g, const std::string& name) {
  struct stat mine, named;
  return fstat(g, &mine) == 0 && mine.st_nlink > 0 && stat((kShmDir + name).c_str(), &named) == 0 &&
         named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

// The (device, inode) a name of this build's gates stands for; false for any
// other name, among them those of other layouts and revisions.
bool GateOfThisBuild(const char* entry) {
  unsigned long long dev = 0, ino = 0;
  int end = 0;
  char prefix[32];
  const int length = std::snprintf(prefix, sizeof prefix, "tessel-gate-v%d.%d-", GateCounts::kLayout, kRevision);
  if (std::strncmp(entry, prefix, static_cast<size_t>(length)) != 0) return false;
  if (std::sscanf(entry + length, "%llx-%llx%n", &dev, &ino, &end) != 2 || entry[length + end] != '\0')
    return false;
  struct stat st = {};
  st.st_dev = static_cast<dev_t>(dev);
  st.st_ino = static_cast<ino_t>(ino);
  return ReadGate::NameOf(st) == std::string("/") + entry;
}

// Removes the gate object named `entry` when it is this user's and nobody
// uses it (as its last user does on leaving).
bool RemoveIfUnused(int dir, const char* entry) {
  const int s = openat(dir, entry, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (s < 0) return false;
  struct stat st, named;
  bool removed = false;
  if (fstat(s, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
      ofd::TryLock(s, F_WRLCK, kUseByte, 1)) {
    // Locked, the object has no user, and none can come: a joiner that
    // opened it waits for the byte, then finds the name gone. The name
    // still standing for it (looked up after the lock) then cannot change
    // before the unlink, since only its last user or another sweep, each
    // with this lock, removes a gate.
    removed = fstatat(dir, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
              named.st_ino == st.st_ino && unlinkat(dir, entry, 0) == 0;
  }
  close(s);
  return removed;
}

uint64_t Random() {
  uint64_t mine = 0;
  if (getrandom(&mine, sizeof mine, 0) != sizeof mine) mine = static_cast<uint64_t>(getpid()) << 20;
  return mine;
}

// Whether an opener other than fd's holds the lock byte of an identity
// other than `id`.
bool OtherGateInUse(int fd, off_t idByte) {
  return ofd::OthersHold(fd, ofd::kGateIdBase, idByte - ofd::kGateIdBase) ||
         ofd::OthersHold(fd, idByte + 1, ofd::kGateIdBase + ofd::kGateIdSpan - idByte - 1);
}

// A writer outside every gate: refused while a gate's user is open.
void JoinOffGate(int fd) {
  ofd::WaitLock(fd, F_RDLCK, ofd::kOffGateWriterByte, 1);
  if (ofd::OthersHold(fd, ofd::kGateIdBase, ofd::kGateIdSpan))
    RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
}

}  // namespace

std::unique_ptr<ReadGate> ReadGate::Join(int fd, const struct stat& st, bool writable) {
  std::unique_ptr<ReadGate> gate;
  bool made = false;
  if (OwnerAloneWrites(fd, st) && !Shared(fd)) {
    const std::string name = NameOf(st);
    // Only a gate whose name changed under us (another user's or a sweep's
    // removal done) is looked for again: a few attempts bound the rare runs
    // of them. Any other outcome is final.
    for (int attempt = 0; attempt < 16; ++attempt) {
      int g = -1;
      Counters* counters = MapGate(name, st, g, made);
      if (!counters) {
        if (g >= 0) close(g);
        break;
      }
      gate.reset(new ReadGate(counters, name, g));
      // Held before the gate is relied on; its last user or a sweep, which
      // lock it for writing, may have removed it first: then it is left for
      // the gate that stands under its name now.
      ofd::WaitLock(g, F_RDLCK, kUseByte, 1);
      if (!NamedStill(g, name)) {
        gate.reset();
        continue;
      }
      const off_t idByte =
          ofd::kGateIdBase +
          static_cast<off_t>(gate->Identity(Random(), static_cast<uint64_t>(ofd::kGateIdSpan)));
      ofd::WaitLock(fd, F_RDLCK, idByte, 1);
      gate->idByte_ = idByte;
      if (OtherGateInUse(fd, idByte)) {
        ofd::Unlock(fd, idByte);
        gate.reset();
      }
      break;
    }
  }
  if (!gate) {
    if (writable) JoinOffGate(fd);
    return nullptr;
  }
  gate->lockFree_ = !ofd::OthersHold(fd, ofd::kOffGateWriterByte);
  gate->Repair(fd);
  if (writable) gate->RepairLengthCounts(fd);
  // A process that makes a gate may make many (a script's files, each new):
  // the gates killed users left behind are swept once per process.
  static std::atomic_flag swept;
  if (made && !swept.test_and_set()) Sweep();
  return gate;
}

int ReadGate::Sweep() noexcept {
  DIR* dir = opendir(kShmDir);
  if (!dir) return 0;
  int removed = 0;
  try {
    while (const dirent* e = readdir(dir)) {
      if (GateOfThisBuild(e->d_name) && RemoveIfUnused(dirfd(dir), e->d_name)) ++removed;
    }
  } catch (...) {
    // A lock that cannot be asked for: what is left is swept another time.
  }
  closedir(dir);
  return removed;
}

std::string ReadGate::NameOf(const struct stat& st) {
  char name[64];
  std::snprintf(name, sizeof name, "/tessel-gate-v%d.%d-%llx-%llx", kLayout, kRevision,
                static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  return name;
}

void ReadGate::RepairLengthCounts(int fd) {
  Counters& c = *counters_;
  uint64_t ended = c.lengthEnded.load();
  const uint64_t begun = c.lengthBegun.load();
  if (ended == begun) return;
  // Loaded before the look: a change counted in `begun` is an opener's that
  // had the file open then. Still open, it holds kWriteAccessByte, and
  // nothing is set; closed since, it either ended its change, which moved
  // `ended` and fails the exchange, or died, and its change never comes.
  if (ofd::OthersHold(fd, ofd::kWriteAccessByte)) return;
  c.lengthEnded.compare_exchange_strong(ended, begun);
}

void ReadGate::Repair(int fd) {
  if (!Apart()) return;
  // With every data byte read locked, no write is between its two counts:
  // any difference is a writer's that died there.
  const ofd::RangeLock all(fd, F_RDLCK, 0, static_cast<size_t>(ofd::kLockBase));
  SetEqual();
}

ReadGate::~ReadGate() {
  munmap(counters_, kGateBytes);
  close(use_);  // and with it the use byte's lock
}

void ReadGate::Leave(int fd) noexcept {
  try {
    // Done with the gate, this user holds its identity no more: were it held
    // on until fd is closed, the next gate's first user would find it and
    // take it for another gate's. The last user is the one that can then
    // lock the use byte for writing; it removes the name while it holds the
    // lock, as a sweep does, so an opener that found the gate just then
    // waits, and then finds it gone.
    ofd::Unlock(fd, idByte_);
    if (ofd::TryLock(use_, F_WRLCK, kUseByte, 1)) shm_unlink(name_.c_str());
  } catch (...) {
    // Left in place, the gate is used again by the next opener, or swept.
  }
}

}  // namespace tessel::host
