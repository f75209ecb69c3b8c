// A host handle owned by a scope.
#pragma once

#include "host/env.hpp"

namespace tessel {

// An open handle, closed when it goes out of scope; a failing close of a
// file whose work is done is reported by the explicit Close.
class HeldFile final {
 public:
  HeldFile(host::Env& env, host::Handle h) : env_(env), h_(h) {}
  ~HeldFile() {
    if (h_ == 0) return;
    try {
      env_.Close(h_);
    } catch (...) {
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  host::Handle get() const { return h_; }
  void Close() {
    const host::Handle h = h_;
    h_ = 0;
    env_.Close(h);
  }

 private:
  host::Env& env_;
  host::Handle h_;
};

}  // namespace tessel
