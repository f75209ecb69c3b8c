#include "engine/records/off_grid.hpp"

namespace tessel {

void TakeBackOffGrid(host::Env& env, host::Handle h, int64_t at, int64_t size, int32_t recordLen) noexcept {
  try {
    // A few tries: another appender may land between the length and the cut,
    // and TakeBack then cuts nothing.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const int64_t length = env.Length(h);
      const int64_t after = length - at;
      if (after < size || after % recordLen != 0) return;  // not whole records from `at`
      if (env.TakeBack(h, at, after)) return;
    }
  } catch (...) {
  }
}

}  // namespace tessel
