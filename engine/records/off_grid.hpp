// Taking back appends that landed off the record grid.
//
// Once a file ends in part of a record (a writer killed in the middle of an
// append, stray bytes), every whole-record append lands off the grid, one
// after another, until the tail is cut off. Each such append fails with 59
// and is taken back. A lander cuts the file back to where it landed, and
// with it everything after: other appenders' records (they landed off the
// grid too, and their writers are told so when they find their bytes gone),
// an append still in progress, or a further torn record. It goes on until
// the file no longer reaches past where it landed, so no lander's record
// stays behind it for `tessel check --repair` to split, whatever the others
// do meanwhile. Nothing that landed on the grid is ever cut: a file whose
// end is back on the grid (a second tear that made up a whole record) may
// hold records written whole after it, so it is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/env.hpp"

namespace tessel {

// Cuts the file back to `at`, where `ours` was appended through h off the
// grid of records of recordLen bytes after a header of headerLen bytes, with
// everything appended after it, unless the file no longer holds it there
// (another lander cut it back already, perhaps with a third's bytes appended
// since) or ends on the grid. Absorbs every failure: the caller's own error
// is the one to report.
void TakeBackOffGrid(host::Env& env, host::Handle h, int64_t at, std::span<const std::byte> ours,
                     int32_t headerLen, int32_t recordLen) noexcept;

}  // namespace tessel
