// Reads that take no lock on Windows, where it can be shown that no write
// ran during them: the Windows form of the read gate (read_gate.hpp gives
// the Linux one; both share the counters and their rules, gate_counts.hpp).
//
// A read's byte-range lock and its release cost two calls into the system,
// each dearer than a small read. The gate is a page of named shared memory
// per file, backed by the paging file, in the session's own namespace
// ("Local\"), named by the volume's serial number and the file's index, and
// open to the current user alone. The rules that keep it sound:
//   - Only a file that no one but the current user may write has a gate: its
//     access list gives write access (data, appending, or the right to
//     change the list or the owner) to no one else but the system account
//     and the administrators, who may write any file. A file that others may
//     write would have them refused whenever the gate is in use (below), and
//     they could not reach it: a gate is one user's. A file on another
//     machine has none.
//     A gate found already made is used only when its owner is the current
//     user and no one else may write it.
//   - Each gate has a random identity, and its users hold a shared lock on
//     the lock byte of that identity. A user that finds another identity's
//     byte held (an opener in another session, whose "Local\" is not ours)
//     uses no gate.
//   - An opener that may write but uses no gate holds a shared lock on
//     kOffGateWriterByte. A gate user reads without locks only when that
//     byte is free at its open, and such a writer is refused (70) while any
//     gate user is open: each takes its own lock before it looks for the
//     other's, so of two racing openers at least one sees the other.
//   - A writer that dies between its two counts leaves them unequal, and
//     every read then takes its lock. The next opener to join, or an opener
//     whose reads keep finding them unequal, looks again under a shared lock
//     on all the data, which no write can hold a lock inside, and sets them
//     equal.
//   - The system removes a named mapping with its last handle, so the gate
//     goes with its last user, a killed one included, and nothing is left.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "host/gate_counts.hpp"

namespace tessel::host {

class Win32ReadGate final : public GateCounts {
 public:
  // Joins the gate of the file open as `file`. Returns null when reads
  // through it must take their lock (no gate for this file, or none
  // reachable); `offGate` then says whether it holds kOffGateWriterByte.
  // Raises 70 when the file may be written through it, it uses no gate, and
  // another opener reads through one.
  static std::unique_ptr<Win32ReadGate> Join(HANDLE file, bool writable, bool& offGate);
  ~Win32ReadGate();

  // A read found a write under way, or a writer's lock, and took its lock.
  // After many in a row the counts may have been left apart by a writer that
  // died while this opener had the file open; they are set right as at a
  // join.
  void WasNotQuiet(HANDLE file) {
    if (StuckAfterNotQuiet()) Repair(file);
  }

  // Just before the file's handle is closed: its lock on the identity's
  // byte goes at once (the system lets a closed handle's locks go in its own
  // time).
  void Leave(HANDLE file) noexcept;

  // The name of the gate of `file`; empty when the system cannot say.
  static std::wstring NameOf(HANDLE file);

 private:
  Win32ReadGate(Counters* counters, HANDLE mapping) : GateCounts(counters), mapping_(mapping) {}
  // Sets the counts equal when they differ with no write under way.
  void Repair(HANDLE file);

  HANDLE mapping_;
  int64_t idByte_ = 0;
};

}  // namespace tessel::host
