/*
 * Builds the version report, asking ICU at run time for its own version and its Unicode version,
 * so both describe the library in use, not the headers.
 */
#include "tools/tessel/version.hpp"

#include <fmt/core.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

namespace tessel::cli {

std::string VersionText() {
  UVersionInfo icu;
  u_getVersion(icu);
  // ICU's constant leaves room for the longest dotted version and its terminator.
  char icuText[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(icu, icuText);
  UVersionInfo unicode;
  u_getUnicodeVersion(unicode);
  char unicodeText[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(unicode, unicodeText);
  // TESSEL_BUILD_TYPE must be a string, not undefined; when it is empty the line reads "build:
  // unspecified".
  return fmt::format(
      "tessel {}\n"
      "build: {}\n"
      "text in database files: code page 1252\n"
      "text order: ICU {} collation (Unicode {})\n",
      TESSEL_VERSION, TESSEL_BUILD_TYPE[0] ? TESSEL_BUILD_TYPE : "unspecified", icuText, unicodeText);
}

}  // namespace tessel::cli
