// How a failed system call becomes the host's run-time error: one table, so
// every operation of the POSIX host reports a given errno the same way.
#pragma once

#include "base/runtime_error.hpp"

namespace tessel::host {

// The run-time error that stands for errno `err`.
RuntimeErrc RuntimeErrcFromErrno(int err);

// Throws the run-time error for `err` as a tessel::Error.
[[noreturn]] void RaiseErrno(int err);

}  // namespace tessel::host
