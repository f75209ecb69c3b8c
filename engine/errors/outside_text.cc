/*
 * Converts outside text to code page 1252 exactly, or raises an error chosen by the text's use,
 * after both ExactText overloads pass their result through ExactOrRaise.
 */
#include "engine/errors/outside_text.hpp"

#include <optional>

#include "base/runtime_error.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel {

void RaiseUnrepresentableText(TextUse use) {
  switch (use) {
    case TextUse::kFileName: RaiseRuntimeError(RuntimeErrc::kBadFileName);
    case TextUse::kFieldName: RaiseDbError(DbErrorCode::InvalidFieldName);
    case TextUse::kComparison: RaiseDbError(DbErrorCode::InvalidComparisonType);
    // A value leaves the switch for the 310 raise below.
    case TextUse::kValue: break;
  }
  RaiseDbError(DbErrorCode::InvalidFieldInformation);
}

namespace {

std::string ExactOrRaise(std::optional<std::string> out, const TextRefusal& refusal, TextUse use,
                         TextRefusal* why) {
  if (!out) {
    // Stored before the raise, which leaves by exception; on success why is left untouched.
    if (why != nullptr) *why = refusal;
    RaiseUnrepresentableText(use);
  }
  return std::move(*out);
}

}  // namespace

std::string ExactText(std::string_view utf8, TextUse use, TextRefusal* why) {
  TextRefusal refusal;
  // The conversion fills refusal before ExactOrRaise, which holds it by reference, reads it.
  return ExactOrRaise(Utf8ToCp1252Exact(utf8, &refusal), refusal, use, why);
}

std::string ExactText(std::u16string_view utf16, TextUse use, TextRefusal* why) {
  TextRefusal refusal;
  return ExactOrRaise(Utf16ToCp1252Exact(utf16, &refusal), refusal, use, why);
}

}  // namespace tessel
