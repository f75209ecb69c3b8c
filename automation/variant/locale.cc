// The locale machinery both backends share: the en-US defaults, the
// process default, the thread's scoped override and the collator built on
// first use. Reading a named locale is the backend's (locale_glibc.cc,
// locale_win32.cc).
#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/locale_backend.hpp"

namespace tessel {
namespace {

constexpr std::array<const char*, 12> kEnglishMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

thread_local const Locale* tCurrent = nullptr;

// By reference: CurrentLocale is asked for every value read, and a copy
// would count a reference up and down each time.
const std::shared_ptr<const Locale>& DefaultLocale() {
  static const std::shared_ptr<const Locale> locale = LocaleFromEnvironment();
  return locale;
}

}  // namespace

bool IsBuiltInName(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

void ShortDateFields::ApplyTo(Locale& out) const {
  if (!full()) return;
  if (order[0] == 'd') out.dateOrder = DateOrder::kDayMonthYear;
  else if (order[0] == 'y') out.dateOrder = DateOrder::kYearMonthDay;
  else out.dateOrder = DateOrder::kMonthDayYear;
  if (separator != '\0') out.dateSeparator = separator;
  out.padDayAndMonth = padded;
}

void SetEnglishMonths(Locale& out) {
  for (int m = 0; m < 12; ++m) {
    out.monthNames[m] = kEnglishMonths[m];
    out.monthAbbreviations[m] = std::string(kEnglishMonths[m]).substr(0, 3);
  }
}

Locale::~Locale() = default;

const Collation& Locale::collation() const {
  std::call_once(collationOnce_, [this] { collation_ = std::make_unique<Collation>(collationLocale); });
  return *collation_;
}

std::shared_ptr<const Locale> EnUsLocale() {
  static const std::shared_ptr<const Locale> locale = [] {
    auto out = std::make_shared<Locale>();
    out->name = "en-US";
    return out;
  }();
  return locale;
}

const Locale& CurrentLocale() {
  if (tCurrent != nullptr) return *tCurrent;
  return *DefaultLocale();
}

ScopedLocale::ScopedLocale(std::string_view name) : ScopedLocale(LoadLocale(name)) {}

ScopedLocale::ScopedLocale(std::shared_ptr<const Locale> locale)
    : locale_(std::move(locale)), previous_(tCurrent) {
  if (locale_ == nullptr) throw std::invalid_argument("locale not installed");
  tCurrent = locale_.get();
}

ScopedLocale::~ScopedLocale() { tCurrent = previous_; }

}  // namespace tessel
