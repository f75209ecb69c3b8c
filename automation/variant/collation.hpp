// Text order: ICU collation of the locale at secondary strength, so letter
// case never decides and accents do (next to their base letter), with the
// word-sort rules of automation/variant/word_sort_rules.hpp on top: the
// symbols in their own order, the hyphen and the apostrophe weighed only
// when the letters are otherwise equal, ß æ œ þ equal to ss ae oe th.
// Texts are code page 1252.
//
// Two texts that are both plain ASCII take a fast path: per ASCII character
// a primary rank and a secondary weight read from the collator itself. It is
// used only when the collator is proven to treat ASCII character by
// character (see BuildAsciiRanks); otherwise every comparison goes to ICU.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#ifndef _WIN32
#include <thread>
#endif

struct UCollator;

namespace tessel {

class Collation {
 public:
  // An ICU locale id ("en_US", "de_DE"); an unknown id falls back to ICU's
  // root order. Throws std::runtime_error when ICU cannot open a collator.
  explicit Collation(const std::string& icuLocale);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  // -1, 0 or 1.
  int Compare(std::string_view a, std::string_view b) const;
  // The same order without the fast path: the reference for the fast one.
  int CompareWithIcu(std::string_view a, std::string_view b) const;
  // Compares a with b given as UTF-16 (b already converted, for one text
  // compared many times).
  int CompareWithIcu(std::string_view a, std::u16string_view b) const;
  // The ICU collator behind this order (secondary strength, word-sort
  // tailoring), for code that reads its collation elements. Owned here.
  const UCollator* icuCollator() const { return collator_; }
  // Whether all-ASCII pairs go through the rank table.
  bool hasAsciiFastPath() const { return asciiFastPath_; }
  // REQUIRES: hasAsciiFastPath() and both texts all ASCII.
  int CompareAscii(std::string_view a, std::string_view b) const;
  // The primary rank of an ASCII character in the fast path's tables: 0 for
  // none (ignorable, or weighing only when the letters are equal); equal
  // ranks for characters equal at primary strength. REQUIRES: c < 0x80.
  uint8_t asciiRank(unsigned char c) const { return asciiRank_[c]; }

 private:
  void BuildAsciiRanks();

  UCollator* collator_ = nullptr;
#ifndef _WIN32
  // The collator of the calling thread: the one built here on the thread
  // that built it, a clone of its own on any other (made on first use,
  // closed when that thread ends), since an ICU collator serves one thread at
  // a time. Finds of different objects run on different threads of a server.
  const UCollator* ThreadCollator() const;
  uint64_t serial_ = 0;  // tells the clones of one Collation from another's
  std::thread::id owner_;
#endif
#ifdef _WIN32
  // The Windows build compares with the system's own collation of this
  // locale name (collation_win32.cc) and has no ICU collator.
  std::wstring windowsLocale_;
#endif
  bool asciiFastPath_ = false;
  // Primary rank: 0 for no letter weight (skipped in the first pass); equal
  // ranks: equal characters at this strength.
  std::array<uint8_t, 128> asciiRank_{};
  // Secondary weight in order, 0 for none; read only when some character has
  // a secondary weight alone (hasSecondaryOnly_).
  std::array<uint8_t, 128> asciiSecondary_{};
  bool hasSecondaryOnly_ = false;
};

// Whether every byte is below 0x80.
bool IsAscii(std::string_view text) noexcept;

// Compares two texts in the current locale's order: -1, 0 or 1. The order of
// every text comparison (Compare of two text variants uses it).
int CompareText(std::string_view a, std::string_view b);

// One text compared against many values in the current locale's order, the
// same result as CompareText(value, item) and faster for repeated use.
// Uses the locale in force at construction, which must outlive it.
class TextComparer {
 public:
  explicit TextComparer(std::string item);
  // CompareText(value, item).
  int Compare(std::string_view value) const;
  const std::string& item() const { return item_; }

 private:
  const Collation* collation_;
  std::string item_;
  std::u16string itemUtf16_;
  bool itemAscii_;
};

}  // namespace tessel
