#include "automation/variant/collation.hpp"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "automation/variant/codepage.hpp"
#include "automation/variant/locale.hpp"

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

Collation::Collation(const std::string& icuLocale) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open(icuLocale.c_str(), &status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot open the ICU collator");
  ucol_setStrength(collator_, UCOL_SECONDARY);
  BuildAsciiRanks();
}

Collation::~Collation() { ucol_close(collator_); }

void Collation::BuildAsciiRanks() {
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator_, contractions, expansions, /*addPrefixes=*/true,
                                    &status);
  const bool structural = U_SUCCESS(status) && !HasAsciiItem(contractions) && !HasAsciiItem(expansions);
  uset_close(contractions);
  uset_close(expansions);
  if (!structural) return;

  UCollator* primary = ucol_clone(collator_, &status);
  if (U_FAILURE(status)) return;
  ucol_setStrength(primary, UCOL_PRIMARY);
  auto cmp = [](const UCollator* c, UChar a, UChar b) {
    return Sign(ucol_strcoll(c, &a, a == 0xFFFF ? 0 : 1, &b, b == 0xFFFF ? 0 : 1));
  };
  constexpr UChar kEmpty = 0xFFFF;  // stands for the empty text in cmp

  std::vector<UChar> chars;
  bool ok = true;
  for (UChar c = 0; c < 128; ++c) {
    if (cmp(collator_, c, kEmpty) == 0) {
      asciiRank_[c] = 0;  // ignorable at this strength
      continue;
    }
    // Not ignorable: must carry a primary weight, or a secondary-only weight
    // would make it decide after the primaries of the whole text.
    if (cmp(primary, c, kEmpty) == 0) ok = false;
    chars.push_back(c);
  }
  std::stable_sort(chars.begin(), chars.end(),
                   [&](UChar a, UChar b) { return cmp(collator_, a, b) < 0; });
  uint8_t rank = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || cmp(collator_, chars[i - 1], chars[i]) != 0) {
      // Adjacent classes must differ at primary strength.
      if (i != 0 && cmp(primary, chars[i - 1], chars[i]) == 0) ok = false;
      ++rank;
    }
    asciiRank_[chars[i]] = rank;
  }
  ucol_close(primary);
  asciiFastPath_ = ok;
}

int Collation::CompareAscii(std::string_view a, std::string_view b) const {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && asciiRank_[static_cast<unsigned char>(a[i])] == 0) ++i;
    while (j < b.size() && asciiRank_[static_cast<unsigned char>(b[j])] == 0) ++j;
    if (i == a.size() || j == b.size()) break;
    const uint8_t ra = asciiRank_[static_cast<unsigned char>(a[i])];
    const uint8_t rb = asciiRank_[static_cast<unsigned char>(b[j])];
    if (ra != rb) return ra < rb ? -1 : 1;
    ++i;
    ++j;
  }
  const bool aDone = i == a.size();
  const bool bDone = j == b.size();
  if (aDone && bDone) return 0;
  return aDone ? -1 : 1;
}

int Collation::CompareWithIcu(std::string_view a, std::string_view b) const {
  Utf16 ua(a);
  Utf16 ub(b);
  return Sign(ucol_strcoll(collator_, ua.data(), ua.size(), ub.data(), ub.size()));
}

int Collation::CompareWithIcu(std::string_view a, std::u16string_view b) const {
  Utf16 ua(a);
  return Sign(ucol_strcoll(collator_, ua.data(), ua.size(), reinterpret_cast<const UChar*>(b.data()),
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
