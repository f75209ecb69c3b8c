#include "tools/tessel/signal_guard.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>

namespace tessel::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler reads only these: a name copied before it is armed.
char g_path[PATH_MAX];
volatile sig_atomic_t g_armed = 0;

extern "C" void RemoveAndEnd(int signal) {
  if (g_armed) ::unlink(g_path);
  // Ended as the signal ends a process, so a shell sees it was interrupted.
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered when the handler returns
}

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void RemoveOnSignal::Arm(const std::string& fsPath) {
  if (armed_ || fsPath.size() >= sizeof g_path) return;  // too long to keep: not armed
  std::memcpy(g_path, fsPath.c_str(), fsPath.size() + 1);
  g_armed = 1;
  armed_ = true;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &before_[i]);
    if (before_[i].sa_handler == SIG_IGN) continue;
    struct sigaction on = {};
    on.sa_handler = RemoveAndEnd;
    // One handler at a time: a second signal waits for the first's end.
    on.sa_mask = Signals();
    sigaction(kSignals[i], &on, nullptr);
  }
}

void RemoveOnSignal::Disarm() noexcept {
  if (!armed_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (before_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &before_[i], nullptr);
  }
  g_armed = 0;
  armed_ = false;
}

SignalsHeld::SignalsHeld() {
  const sigset_t held = Signals();
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

bool SignalsHeld::Came() const {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (const int s : kSignals) {
    if (sigismember(&waiting, s) == 1) return true;
  }
  return false;
}

}  // namespace tessel::cli
