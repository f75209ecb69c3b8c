// What the command line does when it is told to stop (SIGINT from Ctrl-C,
// SIGQUIT from Ctrl-backslash, SIGTERM, SIGHUP from a closed terminal) in the
// middle of work that must not be left half done. A signal the process
// ignores (nohup, a background job) stays ignored.
#pragma once

#include <csignal>
#include <string>

namespace tessel::cli {

// While armed, those signals first remove one file, then end the process
// as the signal would have. For a file this process made under a name of
// its own: the handler only unlinks that name.
class RemoveOnSignal {
 public:
  RemoveOnSignal() = default;
  ~RemoveOnSignal() { Disarm(); }
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  // `fsPath` is the name in the file system's own encoding. One armed at a
  // time in a process.
  void Arm(const std::string& fsPath);
  void Disarm() noexcept;

 private:
  bool armed_ = false;
  struct sigaction before_[4] = {};  // one for each signal
};

// While it lives, those signals wait: the short last steps of an append to
// a file others may read, so that it ends whole, or is taken back whole
// when one came meanwhile; a signal that came is acted on when the holder
// is destroyed.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  // Whether one of them came and waits.
  bool Came() const;
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace tessel::cli
