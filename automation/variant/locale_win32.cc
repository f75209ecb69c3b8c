// The locale on Windows: the user's settings as the system's national-language
// functions report them (separators, currency symbol, the short date and time
// patterns, month names), so numbers and dates read and print as everywhere
// else on the user's system. Names are Windows locale names ("de-DE"); the
// glibc spelling "de_DE.UTF-8" is accepted too.
#include <windows.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include "base/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/locale_backend.hpp"

namespace tessel {
namespace {


// "de_DE.UTF-8@euro" -> "de-DE".
std::wstring WindowsName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  std::wstring out(name.begin(), name.end());
  for (wchar_t& c : out) {
    if (c == L'_') c = L'-';
  }
  return out;
}

std::string Narrow(const std::wstring& wide) {
  std::string out;
  out.reserve(wide.size());
  // A locale's own name the code page cannot spell is shown with "?": such
  // texts are displayed, never stored.
  for (wchar_t c : wide) out.push_back(static_cast<char>(Cp1252ByteOf(static_cast<char32_t>(c)).value_or('?')));
  return out;
}

// One locale setting as code page 1252 text; empty when the system has none.
std::string Info(const std::wstring& name, LCTYPE type) {
  wchar_t buf[128];
  const int n = GetLocaleInfoEx(name.c_str(), type, buf, 128);
  if (n <= 1) return {};
  return Narrow(std::wstring(buf, static_cast<size_t>(n - 1)));
}

// A separator setting: one byte; a space-like character outside the code
// page becomes the no-break space.
char Separator(const std::wstring& name, LCTYPE type) {
  wchar_t buf[8];
  const int n = GetLocaleInfoEx(name.c_str(), type, buf, 8);
  if (n <= 1) return '\0';
  if (buf[0] == 0x202F || buf[0] == 0x2009 || buf[0] == 0x00A0) return '\xA0';
  const std::optional<unsigned char> c = Cp1252ByteOf(static_cast<char32_t>(buf[0]));
  return c ? static_cast<char>(*c) : '\0';
}

// Skips a quoted literal of a date or time pattern; returns the index after it.
size_t SkipQuoted(const std::string& p, size_t i) {
  size_t j = p.find('\'', i + 1);
  return j == std::string::npos ? p.size() : j + 1;
}

// Order, separator and padding from the short date pattern ("M/d/yyyy").
void ReadDatePattern(Locale& out, const std::string& p) {
  ShortDateFields fields;
  for (size_t i = 0; i < p.size() && !fields.full();) {
    const char c = p[i];
    if (c == '\'') {
      i = SkipQuoted(p, i);
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    if (c == 'd' && run <= 2) {
      fields.Add('d');
      fields.padded = fields.padded && run == 2;
    } else if (c == 'M' && run <= 2) {
      fields.Add('m');
      fields.padded = fields.padded && run == 2;
    } else if (c == 'y') {
      fields.Add('y');
    } else if (fields.count == 1 && fields.separator == '\0' && c != ' ' &&
               !std::isalpha(static_cast<unsigned char>(c))) {
      fields.separator = c;
    }
    i += run;
  }
  fields.ApplyTo(out);
}

// Clock, hour padding and separator from the time pattern ("h:mm:ss tt").
void ReadTimePattern(Locale& out, const std::string& p) {
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\'') {
      i = SkipQuoted(p, i);
      continue;
    }
    if (c == 'h' || c == 'H') {
      size_t run = 1;
      while (i + run < p.size() && p[i + run] == c) ++run;
      out.twelveHourClock = c == 'h';
      out.padHour = run >= 2;
      if (i + run < p.size() && p[i + run] != 'm' && p[i + run] != '\'') {
        out.timeSeparator = p[i + run];
      }
      return;
    }
    ++i;
  }
}

std::shared_ptr<Locale> BuildLocale(const std::string& label, const std::wstring& name) {
  auto out = std::make_shared<Locale>();
  out->name = label;
  if (char d = Separator(name, LOCALE_SDECIMAL); d != '\0') out->decimalSeparator = d;
  out->thousandsSeparator = Separator(name, LOCALE_STHOUSAND);
  if (out->thousandsSeparator == out->decimalSeparator) out->thousandsSeparator = '\0';
  if (std::string cur = Info(name, LOCALE_SCURRENCY); !cur.empty()) out->currencySymbol = cur;

  ReadDatePattern(*out, Info(name, LOCALE_SSHORTDATE));
  ReadTimePattern(*out, Info(name, LOCALE_STIMEFORMAT));
  std::string am = Info(name, LOCALE_S1159);
  std::string pm = Info(name, LOCALE_S2359);
  if (!am.empty() && !pm.empty()) {
    out->amDesignator = am;
    out->pmDesignator = pm;
  }
  for (int m = 0; m < 12; ++m) {
    if (std::string full = Info(name, LOCALE_SMONTHNAME1 + m); !full.empty()) out->monthNames[m] = full;
    if (std::string abbr = Info(name, LOCALE_SABBREVMONTHNAME1 + m); !abbr.empty()) {
      out->monthAbbreviations[m] = abbr;
    }
  }
  out->collationLocale = std::string(name.begin(), name.end());
  return out;
}

}  // namespace

Locale::Locale() {
  SetEnglishMonths(*this);
  collationLocale = "en-US";  // a Windows locale name, for the system's comparisons
}

std::shared_ptr<const Locale> LoadLocale(std::string_view name) {
  if (IsBuiltInName(name)) return EnUsLocale();
  const std::wstring windowsName = WindowsName(name);
  if (!IsValidLocaleName(windowsName.c_str())) return nullptr;
  return BuildLocale(std::string(name), windowsName);
}

// On Windows the user's locale is a setting of the system, not of the
// process environment.
std::shared_ptr<const Locale> LocaleFromEnvironment() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return EnUsLocale();
  return BuildLocale("user", name);
}

}  // namespace tessel
