// Reads that take no lock, where it can be shown that no write ran during
// them.
//
// A read guards itself against a concurrent overwrite with a read lock on its
// bytes (posix_env.cc), but the lock and its release cost two system calls,
// each dearer than a small read itself. The gate lets a read go without them.
// It holds two counters per file, writes begun and writes ended, with the
// rules for reading them that every system's gate shares (gate_counts.hpp).
// The counters live in a System V shared memory segment; a small object in
// /dev/shm, named by the file's device and inode, names the segment and
// carries the gate's use byte (below).
//
// That holds only while every opener that may write uses the same gate, so:
//   - Only a file that no one but its owner and its group's members (and
//     root) may write has a gate: its mode gives no write to others and it
//     has no access list. A file on a network file system has none (other
//     machines' openers cannot reach this machine's gate).
//   - The gate is the file owner's, made by the owner or root alone. Its
//     segment is 0600 when the owner alone may write the file; 0660 with the
//     file's group when the group may too, so that every writer can count its
//     writes there (a writer that could not would be refused while the gate
//     is in use). Its object is 0600, or 0640 with the file's group: members
//     read the segment's id from it, and nobody but the owner may change it.
//   - A reader that relies on a gate could be hurt by whoever may write its
//     counts (a write counted at the wrong moment gives a torn read, or an
//     append reported where it did not land), so a gate is used only when
//     nobody may write it who could not write the file anyway
//     (read_gate.cc, ObjectFits and SegmentFits). Any other gate is not
//     joined: its file's reads take their locks, and its writers write
//     outside every gate. That is decided at the join, as the file's mode
//     is at its open.
//   - What those who may write the counts (the owner, and the members of a
//     group gate) can still do: write them at any moment, which gives
//     readers torn reads, appends reported at the wrong place, reads that
//     all take their locks, or refusals (70), as their writes and locks on
//     the file itself can already do. What they cannot do is end another
//     user's process: a segment's size is fixed when it is made, and only
//     its creator, its owner or root may remove it or change who may use it;
//     a removal takes effect when its last user detaches. Nothing of the
//     /dev/shm object is mapped, so the object cut short or rewritten (by
//     its owner) makes at worst a joiner find no gate. (A counts object that
//     can be shrunk would not do: every process mapping it would die of
//     SIGBUS at its next look at the counts.) A segment a member made, even
//     one it gave the owner's name, is never joined (its creator is not the
//     owner), and the object that names the segment only the owner may
//     write. A member that attached a segment before the file's group or
//     mode changed keeps it, as it keeps its open descriptor of the file.
//   - The segment is marked for removal as soon as its maker has attached
//     it, so the kernel frees it with its last user, killed ones included;
//     a joiner that reads its id from the object still attaches it while
//     any user does. An id is given again once its segment is gone: a
//     joiner tells the file's segment by what it holds (the file's device
//     and inode, and this build's mark). An object whose segment is gone is
//     the owner's to remove, and to make anew. No segment to be had (the
//     system's count of segments reached, or an IPC namespace other than
//     the gate's) means no gate: locked reads.
//   - A group member cannot remove the owner's object (/dev/shm is sticky),
//     and when a member was the segment's last user the object names a
//     segment that is gone: members then find no gate, and read with locks,
//     until the owner's next opener of the file removes it and makes the
//     gate anew, or the owner's sweep removes it. The owner's opener that
//     finds its own gate unused but not as the file needs it now (its mode
//     or group changed since) makes it again.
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
//     itself (not of the file) from just after it attaches the segment
//     until it closes the object, so the segment lives while anyone holds
//     the byte; before it relies on the gate it checks that the gate's name
//     still stands for the object it holds. Whoever can lock the byte for
//     writing knows that nobody uses the gate, and only such a holder
//     removes its name, while the name still stands for the object it
//     locked:
//       - The last user to close removes the gate that way (through the
//         gate object's descriptor, which, unlike a reader's of the file,
//         may take a write lock; a group member's may not, and it leaves
//         the object to the owner).
//       - A user that dies leaves the object in place, and the segment too
//         while others use it: the file's next users take it up again. A
//         file deleted meanwhile never has it taken up, so a sweep, once
//         per process that makes a gate, removes each gate object of this
//         build's name that it can lock so; its segment went with its last
//         user.
//       - Neither ever removes a gate in use: a user's lock keeps their
//         write lock out, and once a user has checked the name, only a
//         holder of that write lock could remove it.
//       - A joiner never uses a removed gate while another opener makes a
//         new one: a removal that locked the byte first has removed the
//         name (or left it) before the joiner's lock is granted, so the
//         joiner's check finds the name gone or standing for another
//         object, and it joins that one, as every later opener does. A
//         joiner that attached the segment holds it alive, and one that
//         came too late to attach it finds the name gone, or waits for the
//         removal under way and then does.
//       - The other rules need nothing of it: a removed gate had no user, so
//         none holds its identity's byte, counts a write in it, or will
//         remove its name; a dead writer's counts go with it, where the
//         next opener would have set them right.
//     Gates of an earlier revision or layout (older builds, whose users hold
//     no use byte or map their counts from the object) are left alone.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "host/gate_counts.hpp"

namespace tessel::host {

class ReadGate final : public GateCounts {
 public:
  // Joins the gate of the file open as fd, whose status is st. Returns null
  // when reads through fd must take their lock (no gate for this file, or
  // none reachable). Raises 70 when fd may write, uses no gate, and another
  // opener reads through one. `freeDescriptors` is asked to close some of
  // the caller's descriptors when the gate's object finds none free, and
  // says whether it did: a gate never costs an opener what it could open.
  static std::unique_ptr<ReadGate> Join(int fd, const struct stat& st, bool writable,
                                        const std::function<bool()>& freeDescriptors = [] { return false; });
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

  // The gate's segment: the counters, then what it serves, which a joiner
  // checks before it relies on the counters (an id whose segment is gone
  // can be given to another).
  struct Segment {
    Counters counters;
    alignas(64) std::atomic<uint64_t> mark;  // kMark
    std::atomic<uint64_t> device, inode;     // the file's
  };
  // What the gate object holds at its start.
  struct Named {
    uint64_t mark;  // kMark
    int64_t segment;  // its id
  };
  static constexpr uint64_t kMark = 0x7465'7373'656c'6701ull + (uint64_t{kLayout} << 8);
  static constexpr size_t kSegmentBytes = 4096;

  // Removes the gates of this user that nobody uses (above); returns how
  // many. Joins sweep once per process, when they make a gate.
  static int Sweep() noexcept;

 private:
  ReadGate(Segment* segment, std::string name, int use, bool mayRemove)
      : GateCounts(&segment->counters), segment_(segment), name_(std::move(name)), use_(use), mayRemove_(mayRemove) {}
  // Sets the counts equal when they differ with no write under way.
  void Repair(int fd);

  Segment* segment_;  // attached
  std::string name_;
  int use_;  // the gate object, open with its use byte locked
  bool mayRemove_;  // use_ is open for writing: this user may remove the object
  off_t idByte_ = 0;  // the lock byte of the gate's identity, held on the file
};

}  // namespace tessel::host
