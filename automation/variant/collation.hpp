// Text order: ICU collation of the locale at secondary strength, so letter
// case never decides and accents do (next to their base letter), with the
// word-sort rules of automation/variant/word_sort_rules.hpp on top: the
// symbols in their own order, the hyphen and the apostrophe weighed only
// when the letters are otherwise equal, ß æ œ þ equal to ss ae oe th. The
// Windows build orders with the system's own comparison of the locale
// instead. Texts are code page 1252.
//
// Two texts that are both plain ASCII take a fast path: per ASCII character
// a primary rank and a secondary weight read from the order itself. It is
// used only when the order is proven to treat ASCII character by character
// (see BuildAsciiRanks); otherwise every comparison goes to the order.
//
// The order is a backend (collation_backend.hpp): ICU (collation_icu.cc) or
// the system's (collation_win32.cc); what both share is in collation.cc.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "automation/variant/primary_classes.hpp"

struct UCollator;

namespace tessel {

class Collation {
 public:
  // An ICU locale id ("en_US", "de_DE"; a Windows locale name, "en-US", in
  // the Windows build); an unknown id falls back to the root order. Throws
  // std::runtime_error when ICU cannot open a collator.
  explicit Collation(const std::string& icuLocale);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  // -1, 0 or 1.
  int Compare(std::string_view a, std::string_view b) const;
  // The same order without the fast path: the reference for the fast one.
  int CompareWithoutFastPath(std::string_view a, std::string_view b) const;
  // Compares a with b given as UTF-16 (b already converted, for one text
  // compared many times).
  int CompareWithoutFastPath(std::string_view a, std::u16string_view b) const;
  // Whether all-ASCII pairs go through the rank table.
  bool hasAsciiFastPath() const { return asciiFastPath_; }
  // REQUIRES: hasAsciiFastPath() and both texts all ASCII.
  int CompareAscii(std::string_view a, std::string_view b) const;
  // The primary rank of an ASCII character in the fast path's tables: 0 for
  // none (ignorable, or weighing only when the letters are equal); equal
  // ranks for characters equal at primary strength. REQUIRES: c < 0x80.
  uint8_t asciiRank(unsigned char c) const { return asciiRank_[c]; }

  // The primary class of every byte under this order, for the text-equality
  // shortcut; built on first use.
  const PrimaryClasses& primaryClasses() const;

 private:
  // The backend's state (collation_icu.cc, collation_win32.cc).
  struct Backend;
  friend std::unique_ptr<PrimaryClasses> BuildPrimaryClasses(const Collation& order);

  // Fills the fast path's tables from the backend's order and proves them
  // there, setting asciiFastPath_ when they hold (each backend's own).
  void BuildAsciiRanks();
  // The tables' common part (collation.cc), see collation_backend.hpp.
  struct AsciiModel;
  bool FillAsciiTables(AsciiModel& model);
  // The ICU collator behind the order, for reading its collation elements
  // (ICU build only).
  const UCollator* icuCollator() const;

  std::unique_ptr<Backend> backend_;
  mutable std::once_flag classesOnce_;
  mutable std::unique_ptr<PrimaryClasses> classes_;
  bool asciiFastPath_ = false;
  // Primary rank: 0 for no letter weight (skipped in the first pass); equal
  // ranks: equal characters at this strength.
  std::array<uint8_t, 128> asciiRank_{};
  // Secondary weight in order, 0 for none; read only when some character has
  // a secondary weight alone (hasSecondaryOnly_).
  std::array<uint8_t, 128> asciiSecondary_{};
  bool hasSecondaryOnly_ = false;
};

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
