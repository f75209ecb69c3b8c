#include "engine/records/off_grid.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/records/record_layout.hpp"

namespace tessel {
namespace {

// How long an end that stands on the grid is watched before it is believed:
// an append in progress can show a length that ends on the grid for a
// moment (the file system grows the file as it copies).
constexpr auto kSettle = std::chrono::milliseconds(20);
constexpr auto kSettleStep = std::chrono::milliseconds(1);
// A length that keeps changing is an append in progress: looked at again at
// once a few times, then with a pause, up to a bound (about two seconds), so
// a file that other openers keep changing cannot hold the writer for good.
constexpr int kQuickRounds = 16;
constexpr auto kPause = std::chrono::microseconds(200);
constexpr int kMaxRounds = 10000;

// Whether the file holds `ours` at `at`. Once cut, bytes never come back as
// ours (a copy another lander appended is that lander's to take back).
bool Holds(host::Env& env, host::Handle h, int64_t at, std::span<const std::byte> ours) {
  std::vector<std::byte> there(ours.size());
  return env.ReadAt(h, at, there) == there.size() &&
         std::equal(there.begin(), there.end(), ours.begin());
}

}  // namespace

void TakeBackOffGrid(host::Env& env, host::Handle h, int64_t at, std::span<const std::byte> ours,
                     int32_t headerLen, int32_t recordLen) noexcept {
  const auto size = static_cast<int64_t>(ours.size());
  try {
    auto settled = std::chrono::steady_clock::duration::zero();
    int64_t seen = -1;
    for (int round = 0; round < kMaxRounds; ++round) {
      const int64_t length = env.Length(h);
      if (length < at + size) return;  // cut back already, ours with it
      if (OnRecordGrid(headerLen, recordLen, length)) {
        if (length != seen) settled = {};
        seen = length;
        if (settled >= kSettle) return;
        std::this_thread::sleep_for(kSettleStep);
        settled += kSettleStep;
        continue;
      }
      // Only while the length is still the one just seen: another lander
      // may have cut the file meanwhile, and a cut to `at` must never
      // lengthen it again.
      if (env.TakeBack(h, at, length - at, ours)) return;
      // Not there as written: another lander cut ours and a third appended
      // over the place; that third takes back its own.
      if (!Holds(env, h, at, ours)) return;
      seen = -1;
      settled = {};
      if (round >= kQuickRounds) std::this_thread::sleep_for(kPause);
    }
  } catch (...) {
  }
}

}  // namespace tessel
