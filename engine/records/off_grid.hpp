// Taking back appends that landed off the record grid.
//
// Once a file ends in part of a record (a writer killed in the middle of an
// append, stray bytes), every whole-record append lands off the grid, one
// after another, until the tail is cut off. Each such append fails with 59
// and takes its bytes back; an append can take back only what ends the file,
// so when another appender's run landed after it, the file is cut back to
// where it landed together with those runs: they lie off the grid too, and
// their writers are told so. Nothing that landed on the grid is ever cut.
#pragma once

#include <cstdint>

#include "host/env.hpp"

namespace tessel {

// Cuts the file back to `at`, where `size` bytes were appended through h off
// the grid of records of recordLen bytes, while the file ends at `at` plus
// whole records (its own and other appenders' off-grid ones). Leaves the file
// as it is otherwise, and absorbs every failure: the caller's own error is
// the one to report.
void TakeBackOffGrid(host::Env& env, host::Handle h, int64_t at, int64_t size, int32_t recordLen) noexcept;

}  // namespace tessel
