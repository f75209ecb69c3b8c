// The primary classes on Windows, where the system's order offers no weights
// to read. They come from the ASCII fast
// path of the order (Collation), which is proven against the system at
// start-up: an ASCII character's class is its primary rank, 0 (no primary)
// for the ignorable and the special ones. Every other byte is unsafe, so a
// text reaches the system's comparison at its first byte beyond ASCII. Where
// the order has no proven fast path every byte is unsafe, and every verdict
// is the system's.
//
// One more property is proven here, because a quick verdict stops at an
// unsafe byte but has judged the ASCII characters before it: an ASCII
// character keeps its place when any other byte of the code page follows
// it. For every character x of a primary rank and every byte y above ASCII,
// x y must sort after x and before every character of the next rank, so no
// contraction takes x together with y.
#include <memory>
#include <string>
#include <vector>

#include "automation/variant/collation.hpp"
#include "automation/variant/primary_classes.hpp"

namespace tessel {
namespace {

bool AsciiKeepsItsPlace(const Collation& order, const std::vector<char>& by_rank) {
  for (size_t i = 0; i < by_rank.size(); ++i) {
    const std::string x(1, by_rank[i]);
    for (int y = 0x80; y < 0x100; ++y) {
      const std::string xy = x + static_cast<char>(y);
      if (order.CompareWithoutFastPath(xy, x) < 0) return false;
      if (i + 1 < by_rank.size() && order.CompareWithoutFastPath(xy, std::string(1, by_rank[i + 1])) >= 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<PrimaryClasses> BuildPrimaryClasses(const Collation& order) {
  auto classes = std::make_unique<PrimaryClasses>();
  classes->of.fill(PrimaryClasses::kUnsafe);
  if (!order.hasAsciiFastPath()) return classes;
  // One character of each primary rank, in rank order.
  std::vector<char> by_rank;
  for (unsigned char b = 0; b < 0x80; ++b) {
    const uint8_t rank = order.asciiRank(b);
    if (rank == 0) continue;
    if (by_rank.size() < rank) by_rank.resize(rank, 0);
    if (by_rank[rank - 1] == 0) by_rank[rank - 1] = static_cast<char>(b);
  }
  for (char c : by_rank) {
    if (c == 0) return classes;  // a rank without a character: not the model
  }
  if (!AsciiKeepsItsPlace(order, by_rank)) return classes;
  for (unsigned char b = 0; b < 0x80; ++b) {
    const uint8_t rank = order.asciiRank(b);
    classes->of[b] = rank == 0 ? PrimaryClasses::kNoPrimary : rank;
  }
  return classes;
}

}  // namespace tessel
