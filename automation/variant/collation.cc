// The text order's common part: the ASCII fast path (its tables built from
// the backend's answers, its comparison), the comparisons that choose
// between it and the backend, and the primary classes built once per order.
#include "automation/variant/collation.hpp"

#include <algorithm>
#include <string>

#include "automation/variant/collation_backend.hpp"
#include "automation/variant/locale.hpp"
#include "base/codepage.hpp"

namespace tessel {

int Collation::AsciiModel::SecondaryOrder(char16_t u, char16_t v) const {
  return compare(std::u16string{u, v}, std::u16string{v, u});
}

// Characters of one rank are equal; ranks in order differ. Then two texts
// compare by their primary ranks, and when those are equal by their sequence
// of secondary weights (common or special).
bool Collation::FillAsciiTables(AsciiModel& model) {
  auto one = [](char16_t c) { return std::u16string(1, c); };
  for (char16_t c = 0; c < 128; ++c) {
    if (model.compare(one(c), u"") == 0) continue;  // ignorable: rank 0, secondary 0
    (model.special(c) ? model.specials : model.normal).push_back(c);
  }
  if (model.normal.empty()) return false;

  std::stable_sort(model.normal.begin(), model.normal.end(),
                   [&](char16_t a, char16_t b) { return model.compare(one(a), one(b)) < 0; });
  uint8_t rank = 0;
  for (size_t i = 0; i < model.normal.size(); ++i) {
    if (i == 0 || model.compare(one(model.normal[i - 1]), one(model.normal[i])) != 0) ++rank;
    asciiRank_[model.normal[i]] = rank;
  }
  if (model.specials.empty()) return true;

  // Secondary weights in order; a normal character stands for the common
  // weight.
  const char16_t common = model.normal.front();
  std::vector<char16_t> weights = model.specials;
  weights.push_back(common);
  std::stable_sort(weights.begin(), weights.end(),
                   [&](char16_t u, char16_t v) { return model.SecondaryOrder(u, v) < 0; });
  uint8_t weight = 0;
  uint8_t commonWeight = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (i == 0 || model.SecondaryOrder(weights[i - 1], weights[i]) != 0) ++weight;
    if (weights[i] == common) commonWeight = weight;
    else asciiSecondary_[weights[i]] = weight;
  }
  for (char16_t c : model.normal) asciiSecondary_[c] = commonWeight;
  hasSecondaryOnly_ = true;
  return true;
}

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

int Collation::Compare(std::string_view a, std::string_view b) const {
  if (asciiFastPath_ && IsAscii(a) && IsAscii(b)) return CompareAscii(a, b);
  return CompareWithoutFastPath(a, b);
}

const PrimaryClasses& Collation::primaryClasses() const {
  std::call_once(classesOnce_, [this] { classes_ = BuildPrimaryClasses(*this); });
  return *classes_;
}

int CompareText(std::string_view a, std::string_view b) {
  return CurrentLocale().collation().Compare(a, b);
}

TextComparer::TextComparer(std::string item)
    : collation_(&CurrentLocale().collation()), item_(std::move(item)), itemAscii_(IsAscii(item_)) {
  AppendCp1252AsUtf16(item_, itemUtf16_);
}

int TextComparer::Compare(std::string_view value) const {
  if (itemAscii_ && collation_->hasAsciiFastPath() && IsAscii(value)) {
    return collation_->CompareAscii(value, item_);
  }
  return collation_->CompareWithoutFastPath(value, itemUtf16_);
}

}  // namespace tessel
