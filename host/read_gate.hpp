// Reads that take no lock, where it can be shown that no write ran during
// them.
//
// A read guards itself against a concurrent overwrite with a read lock on its
// bytes (posix_env.cc), but the lock and its release cost two system calls,
// each dearer than a small read itself. The gate lets a read go without them.
// It is a small shared memory object per file, named by its device and
// inode, that holds two counters: writes begun and writes ended, with the
// rules for reading them that every system's gate shares (gate_counts.hpp).
//
// That holds only while every opener that may write uses the same gate, so:
//   - Only a file that no one but its owner (and root) may write has a gate:
//     its mode gives no write to group or others and it has no access list.
//     A file on a network file system has none (other machines' openers
//     cannot reach this machine's gate).
//     The gate is the owner's, mode 0600; one found with another owner or
//     mode is not used.
//   - Each gate has a random identity, and its users hold a read lock on the
//     lock byte of that identity. A user that finds another identity's byte
//     held (an opener whose /dev/shm is not ours) uses no gate.
//   - An opener that may write but uses no gate holds a read lock on
//     kOffGateWriterByte. A gate user reads without locks only when that
//     byte is free at its open, and such a writer is refused (70) while any
//     gate user is open: each takes its own lock before it looks for the
//     other's, so of two racing openers at least one sees the other.
//   - A writer that dies between its two counts leaves them unequal, and
//     every read then takes its lock. The next opener to join, or an opener
//     whose reads keep finding them unequal, looks again under a read lock
//     on all the data, which no write can hold a lock inside, and sets them
//     equal.
//   - A second pair of counts, length changes begun and ended, brackets
//     every operation of a gate user that may change the file's length
//     (gate_counts.hpp). An append learns from them, with no system call,
//     that it was the only length change since its handle last knew the
//     length exactly, so its bytes landed at that length (posix_env.cc,
//     AppendAbove). A writer that dies between these counts leaves `begun`
//     ahead, and every append then asks the kernel where its bytes landed,
//     until an opener that finds no other writer open sets `ended` up to
//     `begun` (RepairLengthCounts). Nothing ever lowers `begun`.
//   - The counters' layout is part of the gate's name (kLayout), so an
//     opener built with another layout makes a gate of its own, with an
//     identity of its own: of two such openers the later one finds the
//     other's identity held, uses no gate, and is refused if it may write.
//   - Every user holds a read lock on the use byte of the gate object
//     itself (not of the file) from just after it opens the object until it
//     closes it, and before it relies on the gate it checks that the gate's
//     name still stands for the object it holds. Whoever can lock the byte
//     for writing knows that nobody uses the gate, and only such a holder
//     removes its name, while the name still stands for the object it
//     locked:
//       - The last user to close removes the gate that way (through the
//         gate object's descriptor, which, unlike a reader's of the file,
//         may take a write lock).
//       - A user that dies leaves it in place: the file's next users take it
//         up again, but a file deleted meanwhile never has one, so a sweep,
//         once per process that makes a gate, removes each gate of this
//         build's name that it can lock so.
//       - Neither ever removes a gate in use: a user's lock keeps their
//         write lock out, and once a user has checked the name, only a
//         holder of that write lock could remove it.
//       - A joiner never uses a removed gate while another opener makes a
//         new one: a removal that locked the byte first has removed the
//         name (or left it) before the joiner's lock is granted, so the
//         joiner's check finds the name gone or standing for another
//         object, and it joins that one, as every later opener does.
//       - The other rules need nothing of it: a removed gate had no user, so
//         none holds its identity's byte, counts a write in it, or will
//         remove its name; a dead writer's counts go with it, where the
//         next opener would have set them right.
//     Gates of an earlier revision or layout (older builds, whose users hold
//     no use byte) are left alone.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "host/gate_counts.hpp"

namespace tessel::host {

class ReadGate final : public GateCounts {
 public:
  // Joins the gate of the file open as fd, whose status is st. Returns null
  // when reads through fd must take their lock (no gate for this file, or
  // none reachable). Raises 70 when fd may write, uses no gate, and another
  // opener reads through one.
  static std::unique_ptr<ReadGate> Join(int fd, const struct stat& st, bool writable);
  ~ReadGate();

  // A read found a write under way and took its lock. After many in a row
  // the counts may have been left apart by a writer that died while this
  // opener had the file open; they are set right as at a join.
  void WasNotQuiet(int fd) {
    if (StuckAfterNotQuiet()) Repair(fd);
  }

  // Sets the length counts' `ended` up to `begun` when they differ and no
  // other opener that may write has the file open, so that every difference
  // is a dead writer's. fd is this opener's; no operation of its own may be
  // under way.
  void RepairLengthCounts(int fd);

  // When the user of fd is done with the gate: the last user removes it.
  void Leave(int fd) noexcept;

  // The name of the gate of the file whose status is st.
  static std::string NameOf(const struct stat& st);

  // Removes the gates of this user that nobody uses (above); returns how
  // many. Joins sweep once per process, when they make a gate.
  static int Sweep() noexcept;

 private:
  ReadGate(Counters* counters, std::string name, int use)
      : GateCounts(counters), name_(std::move(name)), use_(use) {}
  // Sets the counts equal when they differ with no write under way.
  void Repair(int fd);

  std::string name_;
  int use_;  // the gate object, open with its use byte locked
  off_t idByte_ = 0;  // the lock byte of the gate's identity, held on the file
};

}  // namespace tessel::host
