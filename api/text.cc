#include "api/text.hpp"

#include "automation/error/runtime_error.hpp"
#include "automation/variant/codepage.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel::api {

// The code page's conversion maps each character it holds to one byte and
// everything else (a character outside it, malformed UTF-8) to "?", so the
// text was held exactly when converting back gives the same bytes.
std::string ToCodePage(std::string_view utf8, TextRole role) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(utf8);
  std::string text = Utf8ToCp1252(utf8);
  if (Cp1252ToUtf8(text) == utf8) return text;
  switch (role) {
    case TextRole::kValue: RaiseDbError(DbErrorCode::InvalidFieldInformation);
    case TextRole::kFieldName: RaiseDbError(DbErrorCode::InvalidFieldName);
    case TextRole::kPath: RaiseRuntimeError(RuntimeErrc::kBadFileName);
    case TextRole::kComparison: RaiseDbError(DbErrorCode::InvalidComparisonType);
    case TextRole::kSearchItem: break;
  }
  RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
}

std::string ToUtf8(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

}  // namespace tessel::api
