/*
 * Spells the number of an error record as a D-Bus error name, reads such a name back, and fills an
 * sd-bus error from a record. A name built here parses to the number it came from.
 */
#include "automation/bus/error_names.hpp"

#include <charconv>
#include <string_view>

#include "base/codepage.hpp"

namespace tessel::bus {

namespace {
constexpr std::string_view kPrefix = kMemberErrorPrefix;
}

std::string ErrorNameForNumber(int32_t number) {
  std::string name(kPrefix);
  // Widened so that the most negative number has an absolute value.
  int64_t n = number;
  if (n < 0) {
    // D-Bus error names allow no minus sign, so the letter M takes its place.
    name += 'M';
    n = -n;
  }
  name += std::to_string(n);
  return name;
}

bool ParseErrorName(const std::string& name, int32_t& number) {
  std::string_view s(name);
  if (!s.starts_with(kPrefix)) return false;
  s.remove_prefix(kPrefix.size());
  bool negative = false;
  if (!s.empty() && s.front() == 'M') {
    negative = true;
    s.remove_prefix(1);
  }
  // from_chars would itself take a minus sign, so N-5 has to fail here.
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (negative) n = -n;
  // Checked after the negation: 2147483648 fits only behind M. NM0 is refused because zero is
  // spelled N0.
  if (n < INT32_MIN || n > INT32_MAX || (negative && n == 0)) return false;
  number = static_cast<int32_t>(n);
  return true;
}

int SetRecordError(sd_bus_error* error, const ErrorRecord& record) {
  const std::string name = ErrorNameForNumber(record.number);
  const std::string message = Cp1252ToUtf8(record.description);
  return sd_bus_error_set(error, name.c_str(), message.c_str());
}

}  // namespace tessel::bus
