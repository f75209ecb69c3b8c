// The locale on Linux: each category read through glibc's locale data.
#include "automation/variant/locale.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/locale_backend.hpp"

namespace tessel {
namespace {

// A glibc locale handle, freed on scope exit.
class GlibcLocale {
 public:
  // LC_CTYPE comes along so that CODESET names the encoding of the texts.
  GlibcLocale(int mask, const std::string& name)
      : loc_(newlocale(mask | LC_CTYPE_MASK, name.c_str(), nullptr)) {}
  ~GlibcLocale() {
    if (loc_ != nullptr) freelocale(loc_);
  }
  GlibcLocale(const GlibcLocale&) = delete;
  GlibcLocale& operator=(const GlibcLocale&) = delete;
  explicit operator bool() const { return loc_ != nullptr; }

  // A langinfo text converted to code page 1252.
  std::string Text(nl_item item) const {
    const char* raw = nl_langinfo_l(item, loc_);
    if (raw == nullptr) return {};
    std::string_view codeset = nl_langinfo_l(CODESET, loc_);
    if (codeset == "ISO-8859-1" || codeset == "CP1252" || codeset == "ANSI_X3.4-1968") return raw;
    return Utf8ToCp1252Lossy(raw);
  }
  // A separator character: one code page 1252 byte; a space-like character
  // outside the code page (U+202F in some locales) becomes the no-break space.
  char Separator(nl_item item) const {
    std::string_view raw = nl_langinfo_l(item, loc_);
    if (raw.empty()) return '\0';
    std::string text = Text(item);
    if (text.size() == 1 && text[0] != '?') return text[0];
    if (raw == "\u202F" || raw == "\u2009" || raw == "\u00A0") return '\xA0';
    return text.empty() ? '\0' : text[0];
  }

 private:
  locale_t loc_;
};

// Candidates glibc may know a name by: as given, then with the UTF-8 codeset.
std::string InstalledName(int mask, std::string_view name) {
  std::string candidates[] = {std::string(name), std::string(name) + ".UTF-8",
                              std::string(name) + ".utf8"};
  for (const std::string& candidate : candidates) {
    if (GlibcLocale probe(mask, candidate); probe) return candidate;
    if (name.find('.') != std::string_view::npos) break;
  }
  return {};
}

// The language_TERRITORY part of a glibc name: "de_DE.UTF-8@euro" -> "de_DE".
std::string BaseName(std::string_view name) {
  size_t end = name.find_first_of(".@");
  return std::string(name.substr(0, end));
}

void ReadNumbers(Locale& out, const GlibcLocale& loc) {
  char decimal = loc.Separator(RADIXCHAR);
  if (decimal != '\0') out.decimalSeparator = decimal;
  out.thousandsSeparator = loc.Separator(THOUSEP);
  if (out.thousandsSeparator == out.decimalSeparator) out.thousandsSeparator = '\0';
}

void ReadCurrency(Locale& out, const GlibcLocale& loc) {
  // CRNCYSTR is the symbol behind one character telling where it stands.
  std::string text = loc.Text(CRNCYSTR);
  if (text.size() > 1) out.currencySymbol = text.substr(1);
}

// Reads order, separator and padding from the glibc date format ("%d.%m.%Y").
void ReadDateFormat(Locale& out, std::string format) {
  for (auto [from, to] : {std::pair{"%D", "%m/%d/%y"}, std::pair{"%F", "%Y-%m-%d"}}) {
    for (size_t at; (at = format.find(from)) != std::string::npos;) format.replace(at, 2, to);
  }
  ShortDateFields fields;
  for (size_t i = 0; i < format.size() && !fields.full(); ++i) {
    if (format[i] != '%') {
      if (fields.count == 1 && fields.separator == '\0') fields.separator = format[i];
      continue;
    }
    size_t j = i + 1;
    bool unpadded = false;
    while (j < format.size() && (format[j] == '-' || format[j] == '_' || format[j] == '0' ||
                                 format[j] == 'E' || format[j] == 'O')) {
      unpadded = unpadded || format[j] == '-' || format[j] == '_';
      ++j;
    }
    if (j >= format.size()) break;
    char conv = format[j];
    if (conv == 'd' || conv == 'e') {
      fields.Add('d');
      if (conv == 'e' || unpadded) fields.padded = false;
    } else if (conv == 'm') {
      fields.Add('m');
      if (unpadded) fields.padded = false;
    } else if (conv == 'y' || conv == 'Y') {
      fields.Add('y');
    }
    i = j;
  }
  fields.ApplyTo(out);
}

void ReadTimeFormat(Locale& out, const GlibcLocale& loc) {
  std::string format = loc.Text(T_FMT);
  out.twelveHourClock = format.find("%r") != std::string::npos ||
                        format.find("%I") != std::string::npos ||
                        format.find("%l") != std::string::npos;
  out.padHour = format.find("%l") == std::string::npos && format.find("%k") == std::string::npos;
  std::string am = loc.Text(AM_STR);
  std::string pm = loc.Text(PM_STR);
  if (!am.empty() && !pm.empty()) {
    out.amDesignator = am;
    out.pmDesignator = pm;
  }
}

void ReadDates(Locale& out, const GlibcLocale& loc, std::string_view name) {
  for (int m = 0; m < 12; ++m) {
    out.monthNames[m] = loc.Text(MON_1 + m);
    out.monthAbbreviations[m] = loc.Text(ABMON_1 + m);
  }
  if (BaseName(name) == "en_US") {
    // en-US keeps the short form of the automation type library's own locale:
    // "1/2/1990 1:30:00 PM", not glibc's zero-padded "01/02/1990 01:30:00 PM".
    return;
  }
  ReadDateFormat(out, loc.Text(D_FMT));
  ReadTimeFormat(out, loc);
}

// The name one category of the environment selects.
std::string EnvironmentName(const char* categoryVariable) {
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// A locale whose categories may come from different names; each missing or
// built-in name leaves that category en-US.
std::shared_ptr<Locale> BuildLocale(const std::string& label, const std::string& numeric,
                                    const std::string& monetary, const std::string& time,
                                    const std::string& collate) {
  auto out = std::make_shared<Locale>();
  out->name = label;
  if (!IsBuiltInName(numeric)) {
    if (std::string n = InstalledName(LC_NUMERIC_MASK, numeric); !n.empty()) {
      ReadNumbers(*out, GlibcLocale(LC_NUMERIC_MASK, n));
    }
  }
  if (!IsBuiltInName(monetary)) {
    if (std::string n = InstalledName(LC_MONETARY_MASK, monetary); !n.empty()) {
      ReadCurrency(*out, GlibcLocale(LC_MONETARY_MASK, n));
    }
  }
  if (!IsBuiltInName(time)) {
    if (std::string n = InstalledName(LC_TIME_MASK, time); !n.empty()) {
      ReadDates(*out, GlibcLocale(LC_TIME_MASK, n), n);
    }
  }
  if (!IsBuiltInName(collate) && !InstalledName(LC_COLLATE_MASK, collate).empty()) {
    out->collationLocale = BaseName(collate);
  }
  return out;
}

}  // namespace

Locale::Locale() { SetEnglishMonths(*this); }

std::shared_ptr<const Locale> LoadLocale(std::string_view name) {
  if (IsBuiltInName(name)) return EnUsLocale();
  std::string installed = InstalledName(LC_ALL_MASK, name);
  if (installed.empty()) return nullptr;
  return BuildLocale(std::string(name), installed, installed, installed, installed);
}

std::shared_ptr<const Locale> LocaleFromEnvironment() {
  return BuildLocale("environment", EnvironmentName("LC_NUMERIC"), EnvironmentName("LC_MONETARY"),
                     EnvironmentName("LC_TIME"), EnvironmentName("LC_COLLATE"));
}

}  // namespace tessel
