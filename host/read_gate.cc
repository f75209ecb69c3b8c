#include "host/read_gate.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>  // shm_open: the gate objects
#include <sys/random.h>
#include <sys/shm.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "base/runtime_error.hpp"
#include "host/ofd_lock.hpp"

namespace tessel::host {
namespace {

// Where shm_open keeps its objects: the sweep lists them, and a joiner
// looks up its gate's name there.
constexpr char kShmDir[] = "/dev/shm";
// The gate's use byte: every user holds a read lock on it in the gate
// object itself for as long as it uses the gate; whoever can lock it for
// writing knows the gate unused.
constexpr off_t kUseByte = 0;
// The revision of the rules its users keep, beside the counters' layout.
// Since revision 1 every user holds the use byte, which lets a sweep remove
// gates nobody uses; since revision 2 the counts live in a segment the
// object names, where before they were mapped from the object. An opener of
// an earlier build keeps other rules, so its gates carry another name and no
// sweep touches them.
constexpr int kRevision = 2;
using Segment = ReadGate::Segment;
static_assert(sizeof(Segment) <= ReadGate::kSegmentBytes);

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

// Who besides root may write a file that has a gate.
enum class Writers { kOwner, kGroup };

// Whether an access list may give rights on the open file fd whatever its
// mode says (one that cannot be read counts as one that may).
bool MayHaveAccessList(int fd) {
  return !(fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP));
}

// Who may write the file besides root (who may write anything and reaches
// every gate): its owner alone, or its owner and its group's members; none
// when others may, or an access list may name anyone else.
std::optional<Writers> WritersOf(int fd, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0 || MayHaveAccessList(fd)) return std::nullopt;
  return (st.st_mode & S_IWGRP) != 0 ? Writers::kGroup : Writers::kOwner;
}

// The user id a process in a user namespace sees for every user the
// namespace does not map.
uid_t OverflowUid() {
  unsigned id = 65534;
  if (FILE* f = std::fopen("/proc/sys/kernel/overflowuid", "re")) {
    if (std::fscanf(f, "%u", &id) != 1) id = 65534;
    std::fclose(f);
  }
  return static_cast<uid_t>(id);
}

// Whether this process can tell the file's owner from other users. In a
// user namespace every user it does not map reads as the overflow id: where
// the file's owner reads so, the gate object and segment of any other
// unmapped user would read as the owner's, and fit. Such a file has no gate
// here (a file that the overflow user really owns has none either; only
// speed is lost).
bool OwnerTellable(const struct stat& st) {
  static const uid_t overflow = OverflowUid();
  return st.st_uid != overflow;
}

// The gate a file's writers need: a segment each of them can attach to
// count its writes, and nobody else can, named by an object each of them
// can read and nobody but the owner can change.
struct Wanted {
  mode_t object, segment;
  bool groupOfFile;  // the group of both is the file's
};
Wanted WantedFor(Writers writers) {
  return writers == Writers::kGroup ? Wanted{0640, 0660, true} : Wanted{0600, 0600, false};
}

// Whether a joiner may take the segment's id from the gate object whose
// status is `gate`: nobody may have written it but the file's owner (or
// root). Its owner is the file's (only the owner or root can make an object
// of that owner), and its mode lets nobody else write it (the group bits of
// an object with an access list are its mask, which bounds what any user
// the list names may do). Reading it gives nobody anything: the segment it
// names is judged on its own (SegmentFits).
bool ObjectFits(const struct stat& gate, const struct stat& file) {
  return S_ISREG(gate.st_mode) && gate.st_uid == file.st_uid && (gate.st_mode & 022) == 0;
}

// Whether the gate object is the one this build makes for the file now:
// the owner's own remakes any other it finds unused (Join).
bool AsMade(const struct stat& gate, const struct stat& file, Writers writers) {
  const Wanted wanted = WantedFor(writers);
  return (gate.st_mode & 07777) == wanted.object && (!wanted.groupOfFile || gate.st_gid == file.st_gid);
}

// Whether a reader of the file may rely on counts in the segment whose
// status is `seg`: nobody may write them, remove the segment or change who
// may, who could not write the file anyway.
//   - Its creator and its owner are the file's owner, or root for a gate
//     root made. Only they (and root) may change its owner, group and mode,
//     or remove it; a segment's owner can be set to anyone by its creator,
//     so one made by anyone else never fits, whoever it says it belongs to.
//   - Its mode gives others nothing, and the group nothing unless the
//     group's members may write the file and it is the file's group.
//   - It has the size this build makes it with, which nobody can change.
// A segment that gives fewer than the file's writers (the owner's own gate
// of a file its group may now write too) fits: it keeps out the writers who
// cannot attach it, who are refused while it is in use, not misread.
bool SegmentFits(const struct shmid_ds& seg, const struct stat& file, Writers writers) {
  if (seg.shm_segsz != ReadGate::kSegmentBytes || seg.shm_perm.uid != file.st_uid ||
      (seg.shm_perm.cuid != file.st_uid && seg.shm_perm.cuid != 0))
    return false;
  switch (seg.shm_perm.mode & 0777) {
    case 0600:
      return true;
    case 0660:
      return writers == Writers::kGroup && seg.shm_perm.gid == file.st_gid;
    default:
      return false;
  }
}

// A segment attached for as long as it lives.
class Attached {
 public:
  Attached() = default;
  Attached(void* at, int id)
      : at_(at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<Segment*>(at)), id_(id) {}
  Attached(Attached&& other) noexcept : at_(std::exchange(other.at_, nullptr)), id_(other.id_) {}
  Attached& operator=(Attached&& other) noexcept {
    std::swap(at_, other.at_);
    std::swap(id_, other.id_);
    return *this;
  }
  ~Attached() {
    if (at_) shmdt(at_);
  }
  Segment* get() const { return at_; }
  int id() const { return id_; }
  Segment* release() { return std::exchange(at_, nullptr); }
  explicit operator bool() const { return at_ != nullptr; }

 private:
  Segment* at_ = nullptr;
  int id_ = -1;
};

// Makes the segment for the file's counts, and attaches it.
Attached MakeSegment(const struct stat& file, Writers writers) {
  // Made 0600, and given its group and mode before its id is named
  // anywhere: whoever attached it before would keep it whatever they are
  // set to.
  const int id = shmget(IPC_PRIVATE, ReadGate::kSegmentBytes, IPC_CREAT | IPC_EXCL | 0600);
  if (id < 0) return {};
  Attached seg(shmat(id, nullptr, 0), id);
  // Marked for removal at once, so that the kernel frees it with its last
  // user, killed ones included; those that know its id may still attach it
  // until then. (Killed between the two calls, a maker leaves a segment
  // nobody knows of.)
  shmctl(id, IPC_RMID, nullptr);
  if (!seg) return {};
  const Wanted wanted = WantedFor(writers);
  struct shmid_ds st;
  if (shmctl(id, IPC_STAT, &st) != 0) return {};
  st.shm_perm.uid = file.st_uid;  // made by root for another owner's file, it becomes the owner's
  if (wanted.groupOfFile) st.shm_perm.gid = file.st_gid;
  st.shm_perm.mode = wanted.segment;
  if (shmctl(id, IPC_SET, &st) != 0) return {};
  seg.get()->device.store(static_cast<uint64_t>(file.st_dev), std::memory_order_relaxed);
  seg.get()->inode.store(static_cast<uint64_t>(file.st_ino), std::memory_order_relaxed);
  seg.get()->mark.store(ReadGate::kMark, std::memory_order_release);
  return seg;
}

// Attaches the segment the gate object open as g names, when it is the
// file's and a reader may rely on it; nothing when there is none such: its
// users are all gone, or its id is another segment's now.
Attached AttachNamed(int g, const struct stat& file, Writers writers) {
  ReadGate::Named named;
  if (pread(g, &named, sizeof named, 0) != static_cast<ssize_t>(sizeof named) || named.mark != ReadGate::kMark ||
      named.segment < 0 || named.segment > INT32_MAX)
    return {};
  const int id = static_cast<int>(named.segment);
  Attached seg(shmat(id, nullptr, 0), id);
  // Attached, the segment cannot go, so the id stands for it while it is
  // judged, and its size is known before a byte of it is read.
  struct shmid_ds st;
  if (!seg || shmctl(id, IPC_STAT, &st) != 0 || !SegmentFits(st, file, writers)) return {};
  const Segment& s = *seg.get();
  if (s.mark.load(std::memory_order_acquire) != ReadGate::kMark ||
      s.device.load(std::memory_order_relaxed) != static_cast<uint64_t>(file.st_dev) ||
      s.inode.load(std::memory_order_relaxed) != static_cast<uint64_t>(file.st_ino))
    return {};
  return seg;
}

// Makes the file's gate and names it `name`: its segment (`seg`, unless a
// segment made for the file already is there) is made and attached, and the
// object's owner, group, mode and contents are set before the name stands
// for it, so no opener ever finds it half made (of the wrong group or mode
// a moment, which would leave a group member that found it then outside
// the gate, or naming no segment), and its use byte is held (so that no
// sweep takes it before its maker relies on it). Returns the object open,
// or -1 with errno EEXIST when another opener named its own first; `seg`
// stays for another try.
int Make(const std::string& name, const struct stat& file, Writers writers, Attached& seg) {
  if (!seg) seg = MakeSegment(file, writers);
  if (!seg) return -1;
  const int g = open(kShmDir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (g < 0) return -1;
  const Wanted wanted = WantedFor(writers);
  // Made by root for another owner's file, it becomes the owner's.
  const uid_t uid = geteuid() == file.st_uid ? static_cast<uid_t>(-1) : file.st_uid;
  const gid_t gid = wanted.groupOfFile ? file.st_gid : static_cast<gid_t>(-1);
  const ReadGate::Named named = {ReadGate::kMark, seg.id()};
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", g);
  // The mode is set after the owner and group (a change of owner may clear
  // bits), and whatever the umask.
  bool whole = false;
  try {
    whole = ((uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1)) || fchown(g, uid, gid) == 0) &&
            fchmod(g, wanted.object) == 0 &&
            pwrite(g, &named, sizeof named, 0) == static_cast<ssize_t>(sizeof named) &&
            ofd::TryLock(g, F_RDLCK, kUseByte, 1) &&
            linkat(AT_FDCWD, self, AT_FDCWD, (kShmDir + name).c_str(), AT_SYMLINK_FOLLOW) == 0;
  } catch (...) {
    // A lock that cannot be asked for (errno says why): no gate.
  }
  if (whole) return g;
  const int err = errno;
  close(g);
  errno = err;
  return -1;
}

// Whether this user may make and remove the gates of the file: its owner,
// or root.
bool Keeper(const struct stat& file) {
  const uid_t me = geteuid();
  return me == file.st_uid || me == 0;
}

// Opens the file's gate object, making the gate when there is none and this
// user may (Keeper: only such a gate can fit); `made` tells which. -1 when
// there is none to open, with errno EEXIST when another opener made one
// just as this one tried, which is to be looked for again.
int OpenGate(const std::string& name, const struct stat& file, Writers writers, Attached& seg, bool& made) {
  const bool keeper = Keeper(file);
  made = false;
  // A member only reads it; the keeper also locks it for writing to remove
  // it.
  // Anyone may make an entry in /dev/shm, under the gate's name too: a
  // FIFO there must not hold up the open (a FIFO opened for reading waits
  // for a writer); whatever is not a regular file is no gate (ObjectFits).
  const int g = shm_open(name.c_str(), (keeper ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (g >= 0 || errno != ENOENT || !keeper) return g;
  const int mine = Make(name, file, writers, seg);
  made = mine >= 0;
  return mine;
}

// OpenGate, once more after the caller has closed some descriptors when
// there were none free.
int OpenGate(const std::string& name, const struct stat& file, Writers writers, Attached& seg, bool& made,
             const std::function<bool()>& freeDescriptors) {
  const int g = OpenGate(name, file, writers, seg, made);
  if (g >= 0 || errno != EMFILE || !freeDescriptors()) return g;
  return OpenGate(name, file, writers, seg, made);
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
  // Of the modes gates are made with (WantedFor).
  const auto gateMode = [](mode_t mode) { return (mode & 077) == 0 || (mode & 077) == 040; };
  const auto unused = [s] {
    try {
      return ofd::TryLock(s, F_WRLCK, kUseByte, 1);
    } catch (...) {
      return false;  // a lock that cannot be asked for: left as it is
    }
  };
  if (fstat(s, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && gateMode(st.st_mode) && unused()) {
    // Locked, the object has no user, and none can come: a joiner that
    // opened it waits for the byte, then finds the name gone. The name
    // still standing for it (looked up after the lock) then cannot change
    // before the unlink, since only its last user or another sweep, each
    // with this lock, removes a gate. Its segment has gone with its last
    // user, or goes with a joiner that attached it and now finds the name
    // gone.
    removed = fstatat(dir, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
              named.st_ino == st.st_ino && unlinkat(dir, entry, 0) == 0;
  }
  close(s);
  return removed;
}
bool RemoveIfUnused(const std::string& name) {
  const int dir = open(kShmDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool removed = RemoveIfUnused(dir, name.c_str() + 1);  // the name less its slash
  close(dir);
  return removed;
}

// The gate object open as g names no segment a joiner may attach: its
// users are all gone without removing it (killed, or the last was a group
// member, who may not), or the last is removing it just now. Waits for a
// removal under way; then the keeper removes the object when nobody uses
// it. Whether a new gate is to be looked for.
enum class Left {
  kGone,  // the name stands for it no more (removed, by this user or another)
  kHeld,  // another holds its use byte (another joiner that found it so, or
          // users in another IPC namespace, whose segment is out of reach)
  kStays,  // the name stands for it, and this user may not remove it
};
Left LeftBehind(int g, const std::string& name, bool keeper) {
  try {
    ofd::WaitLock(g, F_RDLCK, kUseByte, 1);
    if (!NamedStill(g, name)) return Left::kGone;
    if (!keeper) return Left::kStays;
    // Held for reading, the name stays; held for writing (the lock made
    // over), nobody else holds it, and the name is this user's to remove.
    if (!ofd::TryLock(g, F_WRLCK, kUseByte, 1)) return Left::kHeld;
    shm_unlink(name.c_str());
    return Left::kGone;
  } catch (...) {
    return Left::kStays;  // a lock that cannot be asked for: no gate
  }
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

std::unique_ptr<ReadGate> ReadGate::Join(int fd, const struct stat& st, bool writable,
                                         const std::function<bool()>& freeDescriptors) {
  std::unique_ptr<ReadGate> gate;
  bool made = false;
  const std::optional<Writers> writers = WritersOf(fd, st);
  if (writers && OwnerTellable(st) && !Shared(fd)) {
    const std::string name = NameOf(st);
    const bool keeper = Keeper(st);
    // Only a gate whose name changed under us (another opener's making, or
    // another user's or a sweep's removal done) is looked for again: a
    // bound on the attempts ends the runs of them that many openers coming
    // and going at once can make (a dozen in a row seen when four threads
    // do nothing else). Any other outcome is final.
    Attached spare;  // made for the file, but another's gate was named first
    int held = 0;  // times a gate left behind was found held by another
    for (int attempt = 0; attempt < 64; ++attempt) {
      Attached seg;
      bool mine = false;
      const int g = OpenGate(name, st, *writers, spare, mine, freeDescriptors);
      if (g < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      if (mine) seg = std::move(spare);
      made = made || mine;
      struct stat object;
      if (fstat(g, &object) != 0) {
        close(g);
        break;
      }
      // The owner's own gate, but not the one the file needs now (left
      // before the file's mode or group changed, by users killed or by a
      // group member who was its last user and cannot remove it): made
      // again when nobody uses it.
      if (!seg && object.st_uid == geteuid() && !AsMade(object, st, *writers) && RemoveIfUnused(name)) {
        close(g);
        continue;
      }
      if (!ObjectFits(object, st)) {
        close(g);
        break;
      }
      // Attached before the use byte is held, so that the segment lives
      // while anyone holds it (a user that leaves while another holds the
      // byte may detach).
      if (!seg) seg = AttachNamed(g, st, *writers);
      if (!seg) {
        const Left left = LeftBehind(g, name, keeper);
        close(g);
        if (left == Left::kGone || (left == Left::kHeld && ++held < 4)) continue;
        break;
      }
      gate.reset(new ReadGate(seg.release(), name, g, keeper));
      // Held before the gate is relied on; its last user or a sweep, which
      // lock it for writing, may have removed it first: then it is left for
      // the gate that stands under its name now.
      ofd::WaitLock(g, F_RDLCK, kUseByte, 1);
      if (!NamedStill(g, name)) {
        gate.reset();
        continue;
      }
      // Whoever may write the counts may write any identity there: one
      // outside the span is no gate's.
      const uint64_t identity = gate->Identity(Random(), static_cast<uint64_t>(ofd::kGateIdSpan));
      if (identity == 0 || identity >= static_cast<uint64_t>(ofd::kGateIdSpan)) {
        gate.reset();
        break;
      }
      const off_t idByte = ofd::kGateIdBase + static_cast<off_t>(identity);
      ofd::WaitLock(fd, F_RDLCK, idByte, 1);
      gate->idByte_ = idByte;
      if (OtherGateInUse(fd, idByte)) {
        gate->Leave(fd);  // its last user removes its name, as on a close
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
  // The use byte goes first: whoever holds it has the segment attached, so
  // that a joiner that finds it held finds the segment too.
  close(use_);
  shmdt(segment_);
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
    if (mayRemove_ && ofd::TryLock(use_, F_WRLCK, kUseByte, 1)) shm_unlink(name_.c_str());
  } catch (...) {
    // Left in place, the gate is used again by the next opener, or swept.
  }
}

}  // namespace tessel::host
