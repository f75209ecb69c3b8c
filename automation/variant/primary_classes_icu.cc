// The primary classes under ICU: each code page 1252 character's primary
// weights read from the order's own collator (its word-sort rules included),
// with its contractions.
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/primary_classes.hpp"

namespace tessel {
namespace {

bool InCodePage(char32_t cp) { return Cp1252ByteOf(cp).has_value(); }

// The contractions (prefix contexts included) that a code page 1252 text
// can hold whole, as byte strings. `ok` is false when ICU cannot say.
std::vector<std::string> Contractions(const UCollator* collator, bool& ok) {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, nullptr, /*addPrefixes=*/true, &status);
  ok = U_SUCCESS(status);
  const int32_t count = ok ? uset_getItemCount(contractions) : 0;
  for (int32_t i = 0; i < count && ok; ++i) {
    UChar32 start = 0;
    UChar32 end = 0;
    UChar str[128];
    UErrorCode s = U_ZERO_ERROR;
    const int32_t len = uset_getItem(contractions, i, &start, &end, str, 128, &s);
    if (U_FAILURE(s) || len == 0) {
      ok = false;  // a contraction is a string; anything else is not understood here
    } else if (len >= 2 && std::all_of(str, str + len, [](UChar c) { return InCodePage(c); })) {
      std::string bytes;
      for (int32_t k = 0; k < len; ++k) bytes.push_back(static_cast<char>(*Cp1252ByteOf(str[k])));
      out.push_back(std::move(bytes));
    }
  }
  uset_close(contractions);
  return out;
}

// The number of primary weights the character gets on its own, or -1 when
// it has a weight of more than one element.
int PrimaryWeights(const UCollator* collator, UChar unit) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* it = ucol_openElements(collator, &unit, 1, &status);
  if (U_FAILURE(status)) return -1;
  int count = 0;
  for (;;) {
    const int32_t ce = ucol_next(it, &status);
    if (U_FAILURE(status)) {
      count = -1;
      break;
    }
    if (ce == UCOL_NULLORDER) break;
    if ((ce & 0xC0) == 0xC0) {  // a continuation: a long weight
      count = -1;
      break;
    }
    if (ucol_primaryOrder(ce) != 0) ++count;
  }
  ucol_closeElements(it);
  return count;
}

// The classes under the text order's own collator (its word-sort rules
// included), read at primary strength from a copy.
std::unique_ptr<PrimaryClasses> ClassesUnder(const UCollator* order) {
  auto classes = std::make_unique<PrimaryClasses>();
  classes->of.fill(PrimaryClasses::kUnsafe);
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_clone(order, &status);
  if (U_FAILURE(status)) return classes;  // every comparison goes to the collator
  ucol_setStrength(collator, UCOL_PRIMARY);
  bool ok = false;
  std::bitset<256> joined;  // bytes a contraction joins to the one before
  for (const std::string& c : Contractions(collator, ok)) {
    const auto first = static_cast<unsigned char>(c[0]);
    classes->starts_contraction.set(first);
    classes->continued_by[first].set(static_cast<unsigned char>(c[1]));
    for (size_t k = 1; k < c.size(); ++k) joined.set(static_cast<unsigned char>(c[k]));
  }

  std::vector<UChar> single;  // characters of exactly one primary weight
  for (int b = 0; ok && b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (joined.test(byte)) continue;
    const auto unit = static_cast<UChar>(Cp1252ToCodePoint(byte));
    const int weights = PrimaryWeights(collator, unit);
    if (weights == 0) classes->of[byte] = PrimaryClasses::kNoPrimary;
    if (weights == 1) single.push_back(unit);
  }
  auto less = [&](UChar a, UChar b) { return ucol_strcoll(collator, &a, 1, &b, 1) == UCOL_LESS; };
  std::stable_sort(single.begin(), single.end(), less);
  uint16_t next = 0;
  for (size_t i = 0; i < single.size(); ++i) {
    if (i == 0 || less(single[i - 1], single[i])) ++next;
    classes->of[*Cp1252ByteOf(single[i])] = next;
  }
  ucol_close(collator);
  if (!ok) classes->of.fill(PrimaryClasses::kUnsafe);
  return classes;
}

}  // namespace

std::unique_ptr<PrimaryClasses> BuildPrimaryClasses(const Collation& order) {
  return ClassesUnder(order.icuCollator());
}

}  // namespace tessel
