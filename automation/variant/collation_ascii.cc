// The ASCII fast path's comparison, the same in every build: each build
// fills the tables from its own order and proves them there
// (BuildAsciiRanks).
#include "automation/variant/collation.hpp"

namespace tessel {

int Collation::CompareAscii(std::string_view a, std::string_view b) const {
  auto rank = [this](char c) { return asciiRank_[static_cast<unsigned char>(c)]; };
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && rank(a[i]) == 0) ++i;
    while (j < b.size() && rank(b[j]) == 0) ++j;
    if (i == a.size() || j == b.size()) break;
    if (rank(a[i]) != rank(b[j])) return rank(a[i]) < rank(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  // A text whose letters are a leading part of the other's sorts first.
  if (i != a.size() || j != b.size()) return i == a.size() ? -1 : 1;
  if (!hasSecondaryOnly_) return 0;
  auto weight = [this](char c) { return asciiSecondary_[static_cast<unsigned char>(c)]; };
  i = 0;
  j = 0;
  for (;;) {
    while (i < a.size() && weight(a[i]) == 0) ++i;
    while (j < b.size() && weight(b[j]) == 0) ++j;
    if (i == a.size() || j == b.size()) break;
    if (weight(a[i]) != weight(b[j])) return weight(a[i]) < weight(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

}  // namespace tessel
