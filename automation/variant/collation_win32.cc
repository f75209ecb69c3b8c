// Text order on Windows: the system's own linguistic comparison of the
// locale, with letter case ignored (accents still decide), so texts sort as
// every other program of the user's system sorts them. Texts are code page
// 1252 and are widened to UTF-16 for the system.
#include <windows.h>

#include <string>

#include "automation/variant/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

std::wstring Widen(std::string_view text) {
  std::u16string u16;
  AppendCp1252AsUtf16(text, u16);
  return std::wstring(u16.begin(), u16.end());
}

int Compare(const std::wstring& locale, const wchar_t* a, size_t na, const wchar_t* b, size_t nb) {
  const int r = CompareStringEx(locale.c_str(), NORM_IGNORECASE, a, static_cast<int>(na), b,
                                static_cast<int>(nb), nullptr, nullptr, 0);
  if (r == 0) {
    // The locale is unknown to the system: its invariant order.
    const int inv = CompareStringEx(LOCALE_NAME_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(na),
                                    b, static_cast<int>(nb), nullptr, nullptr, 0);
    return inv == CSTR_LESS_THAN ? -1 : (inv == CSTR_GREATER_THAN ? 1 : 0);
  }
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

}  // namespace

bool IsAscii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The name is a Windows locale name ("en-US", "de-DE"). The system's order
// is not proven to treat ASCII character by character, so there is no fast
// path: every comparison goes to the system.
Collation::Collation(const std::string& locale) : windowsLocale_(Widen(locale)) {}
Collation::~Collation() = default;

void Collation::BuildAsciiRanks() {}

int Collation::CompareWithIcu(std::string_view a, std::string_view b) const {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  return tessel::Compare(windowsLocale_, wa.data(), wa.size(), wb.data(), wb.size());
}

int Collation::CompareWithIcu(std::string_view a, std::u16string_view b) const {
  const std::wstring wa = Widen(a);
  return tessel::Compare(windowsLocale_, wa.data(), wa.size(),
                         reinterpret_cast<const wchar_t*>(b.data()), b.size());
}

int Collation::CompareAscii(std::string_view a, std::string_view b) const {
  return CompareWithIcu(a, b);
}

int Collation::Compare(std::string_view a, std::string_view b) const {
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
  return collation_->CompareWithIcu(value, itemUtf16_);
}

}  // namespace tessel
