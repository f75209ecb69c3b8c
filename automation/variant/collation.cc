#include "automation/variant/collation.hpp"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/codepage.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/word_sort_rules.hpp"

namespace tessel {
namespace {

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

// A code page 1252 text as UTF-16, on the stack when it is short.
class Utf16 {
 public:
  explicit Utf16(std::string_view text) {
    if (text.size() <= sizeof(small_) / sizeof(small_[0])) {
      for (size_t i = 0; i < text.size(); ++i) {
        small_[i] = static_cast<UChar>(Cp1252ToCodePoint(static_cast<unsigned char>(text[i])));
      }
      data_ = small_;
    } else {
      AppendCp1252AsUtf16(text, big_);
      data_ = reinterpret_cast<const UChar*>(big_.data());
    }
    size_ = static_cast<int32_t>(text.size());
  }
  const UChar* data() const { return data_; }
  int32_t size() const { return size_; }

 private:
  UChar small_[256];
  std::u16string big_;
  const UChar* data_;
  int32_t size_;
};

// Whether a set holds a string or code point made of ASCII characters only.
bool HasAsciiItem(const USet* set) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = uset_getItemCount(set);
  for (int32_t i = 0; i < count; ++i) {
    UChar32 start = 0;
    UChar32 end = 0;
    UChar str[64];
    status = U_ZERO_ERROR;
    int32_t len = uset_getItem(set, i, &start, &end, str, 64, &status);
    if (U_FAILURE(status)) return true;  // too long to inspect: assume the worst
    if (len == 0) {
      if (start < 0x80) return true;
    } else if (std::all_of(str, str + len, [](UChar c) { return c < 0x80; })) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsAscii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

namespace {

UCollator* OpenCollator(const std::string& icuLocale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* base = ucol_open(icuLocale.c_str(), &status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot open the ICU collator");
  int32_t length = 0;
  const UChar* tailoring = ucol_getRules(base, &length);
  std::u16string rules(reinterpret_cast<const char16_t*>(tailoring), static_cast<size_t>(length));
  rules += WordSortRules(rules);
  UParseError where;
  status = U_ZERO_ERROR;
  UCollator* tailored = ucol_openRules(reinterpret_cast<const UChar*>(rules.data()),
                                       static_cast<int32_t>(rules.size()), UCOL_DEFAULT,
                                       UCOL_SECONDARY, &where, &status);
  if (U_FAILURE(status)) {
    // A tailoring the rule does not combine with keeps the locale's order.
    ucol_setStrength(base, UCOL_SECONDARY);
    return base;
  }
  ucol_close(base);
  return tailored;
}

}  // namespace

namespace {

std::atomic<uint64_t> gNextSerial{1};
std::mutex gCloneMutex;  // clones are made of a collator other threads may read

// One thread's clones, by the serial of the Collation they copy.
class ThreadClones {
 public:
  ~ThreadClones() {
    for (auto& [serial, c] : clones_) ucol_close(c);
  }
  const UCollator* For(uint64_t serial, const UCollator* original) {
    for (const auto& [s, c] : clones_)
      if (s == serial) return c;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* clone = nullptr;
    {
      std::lock_guard lock(gCloneMutex);
      clone = ucol_clone(original, &status);
    }
    if (U_FAILURE(status) || clone == nullptr) throw std::runtime_error("ICU cannot clone a collator");
    clones_.emplace_back(serial, clone);
    return clone;
  }

 private:
  std::vector<std::pair<uint64_t, UCollator*>> clones_;
};

}  // namespace

Collation::Collation(const std::string& icuLocale)
    : collator_(OpenCollator(icuLocale)), serial_(gNextSerial++), owner_(std::this_thread::get_id()) {
  BuildAsciiRanks();
}

const UCollator* Collation::ThreadCollator() const {
  if (std::this_thread::get_id() == owner_) return collator_;
  thread_local ThreadClones clones;
  return clones.For(serial_, collator_);
}

Collation::~Collation() { ucol_close(collator_); }

// The model the fast path relies on, each part checked against the collator:
// every ASCII character is one collation element (no contraction, expansion
// or context), and is either ignorable, or carries only a secondary weight
// ("special"), or carries a primary weight and the common secondary weight.
// Characters of one rank are equal; ranks in order differ at primary
// strength. Then two texts compare by their primary ranks, and when those
// are equal by their sequence of secondary weights (common or special).
void Collation::BuildAsciiRanks() {
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator_, contractions, expansions, /*addPrefixes=*/true,
                                    &status);
  const bool structural = U_SUCCESS(status) && !HasAsciiItem(contractions) &&
                          !HasAsciiItem(expansions) &&
                          ucol_getAttribute(collator_, UCOL_FRENCH_COLLATION, &status) == UCOL_OFF;
  uset_close(contractions);
  uset_close(expansions);
  if (!structural || U_FAILURE(status)) return;

  UCollator* primary = ucol_clone(collator_, &status);
  if (U_FAILURE(status)) return;
  ucol_setStrength(primary, UCOL_PRIMARY);
  auto cmp = [](const UCollator* c, std::u16string_view a, std::u16string_view b) {
    return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                             reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())));
  };
  auto one = [](char16_t c) { return std::u16string(1, c); };

  std::vector<char16_t> normal;
  std::vector<char16_t> special;
  for (char16_t c = 0; c < 128; ++c) {
    if (cmp(collator_, one(c), u"") == 0) continue;  // ignorable: rank 0, secondary 0
    (cmp(primary, one(c), u"") == 0 ? special : normal).push_back(c);
  }
  bool ok = !normal.empty();

  std::stable_sort(normal.begin(), normal.end(),
                   [&](char16_t a, char16_t b) { return cmp(collator_, one(a), one(b)) < 0; });
  uint8_t rank = 0;
  for (size_t i = 0; i < normal.size(); ++i) {
    if (i == 0 || cmp(collator_, one(normal[i - 1]), one(normal[i])) != 0) {
      if (i != 0 && cmp(primary, one(normal[i - 1]), one(normal[i])) == 0) ok = false;
      ++rank;
    }
    asciiRank_[normal[i]] = rank;
  }

  // Secondary weights in order. "uv" against "vu" (equal primaries) orders
  // the secondary weight of u against v; a normal character stands for the
  // common weight.
  if (ok && !special.empty()) {
    const char16_t common = normal.front();
    std::vector<char16_t> weights = special;
    weights.push_back(common);
    auto order = [&](char16_t u, char16_t v) { return cmp(collator_, one(u) + v, one(v) + u); };
    std::stable_sort(weights.begin(), weights.end(), [&](char16_t u, char16_t v) { return order(u, v) < 0; });
    uint8_t weight = 0;
    uint8_t commonWeight = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (i == 0 || order(weights[i - 1], weights[i]) != 0) ++weight;
      if (weights[i] == common) commonWeight = weight;
      else asciiSecondary_[weights[i]] = weight;
    }
    for (char16_t c : normal) {
      asciiSecondary_[c] = commonWeight;
      // Every normal character must stand where the common weight stands.
      for (char16_t x : special) {
        if (order(c, x) != order(common, x)) ok = false;
      }
    }
    hasSecondaryOnly_ = true;
  }
  ucol_close(primary);
  asciiFastPath_ = ok;
}

int Collation::CompareWithIcu(std::string_view a, std::string_view b) const {
  Utf16 ua(a);
  Utf16 ub(b);
  return Sign(ucol_strcoll(ThreadCollator(), ua.data(), ua.size(), ub.data(), ub.size()));
}

int Collation::CompareWithIcu(std::string_view a, std::u16string_view b) const {
  Utf16 ua(a);
  return Sign(ucol_strcoll(ThreadCollator(), ua.data(), ua.size(), reinterpret_cast<const UChar*>(b.data()),
                           static_cast<int32_t>(b.size())));
}

int Collation::Compare(std::string_view a, std::string_view b) const {
  if (asciiFastPath_ && IsAscii(a) && IsAscii(b)) return CompareAscii(a, b);
  return CompareWithIcu(a, b);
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
  return collation_->CompareWithIcu(value, itemUtf16_);
}

}  // namespace tessel
