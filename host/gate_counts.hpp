// The part of a file's read gate that is the same on every system: the
// counters its users share and the rules for reading them. Each system's
// gate (read_gate.hpp, win32_read_gate.hpp) finds and maps the counters and
// keeps the rules that make them sound; the reads and writes of its Env
// use them through this class.
//
// Every write through the gate raises `begun` before its bytes go in and
// `ended` after, while it holds the write lock on them. A read that finds
// the counters equal before it reads, and `begun` unchanged after,
// overlapped no write; any other read is made again under the read lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace tessel::host {

class GateCounts {
 public:
  // The layout in shared memory, the same for every user of a gate. Each
  // change to it takes a new kLayout, which the gate's name carries, so
  // that openers of two layouts never share one.
  static constexpr int kLayout = 2;
  struct Counters {
    std::atomic<uint64_t> begun;
    std::atomic<uint64_t> ended;
    std::atomic<uint64_t> identity;
    // Length changes begun and ended (below), on a cache line of their
    // own: every append writes them, and the reads' loads of the pair
    // above would otherwise miss each time.
    alignas(64) std::atomic<uint64_t> lengthBegun;
    std::atomic<uint64_t> lengthEnded;
  };

  GateCounts(const GateCounts&) = delete;
  GateCounts& operator=(const GateCounts&) = delete;

  // Whether reads may go without their lock at all (no writer outside the
  // gate was open when this opener joined).
  bool lockFree() const noexcept { return lockFree_; }

  // Before a read: a ticket when no write is under way, else nothing. A
  // write under way has raised `begun` and not yet `ended`: were its begun
  // counted before `ended` is loaded here, its end comes after (it is still
  // copying when our read starts), so the two differ; were it counted after,
  // `begun` moved between the loads, or moves before Unchanged's load.
  std::optional<uint64_t> Quiet() const noexcept {
    const uint64_t ended = counters_->ended.load(std::memory_order_acquire);
    const uint64_t begun = counters_->begun.load(std::memory_order_acquire);
    if (begun != ended) return std::nullopt;
    return begun;
  }
  // After the read: true when no write began since the ticket was taken.
  // The fence keeps the read's loads of the data before the load of
  // `begun` (the writers' counts are read-modify-writes, which order their
  // data stores after `begun` and before `ended`).
  bool Unchanged(uint64_t ticket) const noexcept {
    std::atomic_thread_fence(std::memory_order_acquire);
    return counters_->begun.load(std::memory_order_relaxed) == ticket;
  }

  // Around each write, while its write lock is held.
  void BeginWrite() noexcept { counters_->begun.fetch_add(1, std::memory_order_seq_cst); }
  void EndWrite() noexcept { counters_->ended.fetch_add(1, std::memory_order_seq_cst); }

  void WasQuiet() noexcept { notQuiet_ = 0; }

  // Around every operation of a gate user that may change the file's
  // length: appends, cuts and take-backs, and every write in place (one
  // past the end lengthens the file). Appends are not writes in the pair
  // above: they add bytes past every byte a read has counted, and counting
  // them there would send every read under way back to its lock.
  // Begin returns the count of length changes begun before this one (its
  // ticket) and, in `quiet`, whether every one of them had ended by then.
  uint64_t BeginLengthChange(bool& quiet) noexcept {
    const uint64_t ended = counters_->lengthEnded.load(std::memory_order_seq_cst);
    const uint64_t ticket = counters_->lengthBegun.fetch_add(1, std::memory_order_seq_cst);
    quiet = ended == ticket;
    return ticket;
  }
  // After the change's system call: true when no other length change began
  // since the one counted as `ticket`.
  bool AloneSince(uint64_t ticket) const noexcept {
    return counters_->lengthBegun.load(std::memory_order_seq_cst) == ticket + 1;
  }
  void EndLengthChange() noexcept { counters_->lengthEnded.fetch_add(1, std::memory_order_seq_cst); }

 protected:
  explicit GateCounts(Counters* counters) noexcept : counters_(counters) {}
  ~GateCounts() = default;

  // A read found a write under way and took its lock. True after many in a
  // row: the counts may have been left apart by a writer that died while
  // this opener had the file open, and are to be looked at again.
  bool StuckAfterNotQuiet() noexcept {
    if (++notQuiet_ < kStuckReads) return false;
    notQuiet_ = 0;
    return true;
  }
  bool Apart() const noexcept { return counters_->begun.load() != counters_->ended.load(); }
  // Sets the counts equal; only while no write can be between its two
  // counts (the caller holds a read lock on every data byte).
  void SetEqual() noexcept { counters_->ended.store(counters_->begun.load()); }

  // The gate's identity, 1 to span - 1: the first user's choice, made from
  // `random`, which every later user takes up.
  uint64_t Identity(uint64_t random, uint64_t span) noexcept {
    uint64_t expected = 0;
    counters_->identity.compare_exchange_strong(expected, random % (span - 1) + 1);
    return counters_->identity.load();
  }

  Counters* counters_;
  bool lockFree_ = false;

 private:
  static constexpr int kStuckReads = 256;
  int notQuiet_ = 0;
};

// Counts a change to bytes already in the file (an overwrite, a cut) at the
// file's gate, if it has one, for as long as it lives, so that reads under
// way and blocks read ahead see it.
class GateChange {
 public:
  explicit GateChange(GateCounts* gate) noexcept : gate_(gate) {
    if (gate_) gate_->BeginWrite();
  }
  ~GateChange() {
    if (gate_) gate_->EndWrite();
  }
  GateChange(const GateChange&) = delete;
  GateChange& operator=(const GateChange&) = delete;

 private:
  GateCounts* gate_;
};

// Counts an operation that may change the file's length at the file's gate,
// if it has one, for as long as it lives.
class LengthChange {
 public:
  explicit LengthChange(GateCounts* gate) noexcept : gate_(gate) {
    if (gate_) ticket_ = gate_->BeginLengthChange(quiet_);
  }
  ~LengthChange() {
    if (gate_) gate_->EndLengthChange();
  }
  LengthChange(const LengthChange&) = delete;
  LengthChange& operator=(const LengthChange&) = delete;

  uint64_t ticket() const noexcept { return ticket_; }
  // Every length change begun before this one had ended as it began.
  bool quiet() const noexcept { return quiet_; }
  // No other length change has begun since this one did.
  bool alone() const noexcept { return gate_ && gate_->AloneSince(ticket_); }

 private:
  GateCounts* gate_;
  uint64_t ticket_ = 0;
  bool quiet_ = false;
};

// A read of `out` at a position, through the gate when there is one: it
// goes without its lock when no write ran during it, and is made again
// under the lock otherwise. `read()` reads without a lock and returns the
// bytes read, or nothing when the system refused it (another opener's lock
// on the bytes, on a system whose locks bind every read); `locked()` reads
// under the read lock; `notQuiet()` tells the gate a read had to lock.
template <class Gate, class Read, class Locked, class NotQuiet>
size_t ReadThroughGate(Gate* gate, Read read, Locked locked, NotQuiet notQuiet) {
  if (gate && gate->lockFree()) {
    if (const auto ticket = gate->Quiet()) {
      const std::optional<size_t> real = read();
      if (real && gate->Unchanged(*ticket)) {
        gate->WasQuiet();
        return *real;
      }
    }
    notQuiet();
  }
  return locked();
}

}  // namespace tessel::host
