// The text order under ICU: the locale's collator with the word-sort rules
// at secondary strength, one clone per thread, and the fast path's tables
// read from it and checked against its structure.
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "automation/variant/collation.hpp"
#include "automation/variant/collation_backend.hpp"
#include "automation/variant/word_sort_rules.hpp"
#include "base/codepage.hpp"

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

struct Collation::Backend {
  explicit Backend(const std::string& icuLocale)
      : collator(OpenCollator(icuLocale)), serial(gNextSerial++), owner(std::this_thread::get_id()) {}
  ~Backend() { ucol_close(collator); }

  // The collator of the calling thread: the one built here on the thread
  // that built it, a clone of its own on any other (made on first use,
  // closed when that thread ends), since an ICU collator serves one thread
  // at a time. Finds of different objects run on different threads of a
  // server.
  const UCollator* ThreadCollator() const {
    if (std::this_thread::get_id() == owner) return collator;
    thread_local ThreadClones clones;
    return clones.For(serial, collator);
  }

  UCollator* collator;
  uint64_t serial;  // tells the clones of one Collation from another's
  std::thread::id owner;
};

Collation::Collation(const std::string& icuLocale) : backend_(std::make_unique<Backend>(icuLocale)) {
  BuildAsciiRanks();
}

Collation::~Collation() = default;

const UCollator* Collation::icuCollator() const { return backend_->collator; }

// The model the fast path relies on (collation_backend.hpp), its structure
// checked against the collator first: every ASCII character is one
// collation element (no contraction, expansion or context), and is either
// ignorable, or carries only a secondary weight ("special"), or carries a
// primary weight and the common secondary weight. Then, with the tables
// filled, characters of adjacent ranks must differ at primary strength, and
// every normal character must stand where the common weight stands against
// every special one.
void Collation::BuildAsciiRanks() {
  const UCollator* collator = backend_->collator;
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, expansions, /*addPrefixes=*/true,
                                    &status);
  const bool structural = U_SUCCESS(status) && !HasAsciiItem(contractions) &&
                          !HasAsciiItem(expansions) &&
                          ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &status) == UCOL_OFF;
  uset_close(contractions);
  uset_close(expansions);
  if (!structural || U_FAILURE(status)) return;

  UCollator* primary = ucol_clone(collator, &status);
  if (U_FAILURE(status)) return;
  ucol_setStrength(primary, UCOL_PRIMARY);
  auto cmp = [](const UCollator* c, std::u16string_view a, std::u16string_view b) {
    return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                             reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())));
  };
  auto one = [](char16_t c) { return std::u16string(1, c); };

  AsciiModel model;
  model.compare = [&](std::u16string_view a, std::u16string_view b) { return cmp(collator, a, b); };
  model.special = [&](char16_t c) { return cmp(primary, one(c), u"") == 0; };
  bool ok = FillAsciiTables(model);
  for (size_t i = 1; ok && i < model.normal.size(); ++i) {
    const char16_t a = model.normal[i - 1];
    const char16_t b = model.normal[i];
    if (asciiRank_[a] != asciiRank_[b] && cmp(primary, one(a), one(b)) == 0) ok = false;
  }
  if (ok && !model.specials.empty()) {
    const char16_t common = model.normal.front();
    for (char16_t c : model.normal) {
      for (char16_t x : model.specials) {
        if (model.SecondaryOrder(c, x) != model.SecondaryOrder(common, x)) ok = false;
      }
    }
  }
  ucol_close(primary);
  asciiFastPath_ = ok;
}

int Collation::CompareWithoutFastPath(std::string_view a, std::string_view b) const {
  Utf16 ua(a);
  Utf16 ub(b);
  return Sign(ucol_strcoll(backend_->ThreadCollator(), ua.data(), ua.size(), ub.data(), ub.size()));
}

int Collation::CompareWithoutFastPath(std::string_view a, std::u16string_view b) const {
  Utf16 ua(a);
  return Sign(ucol_strcoll(backend_->ThreadCollator(), ua.data(), ua.size(), reinterpret_cast<const UChar*>(b.data()),
                           static_cast<int32_t>(b.size())));
}

}  // namespace tessel
