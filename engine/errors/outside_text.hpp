// Outside text (UTF-8 or UTF-16 from a client, a command line or an input
// file) as the object's code page 1252 text, exactly or not at all.
//
// Every entry that takes text from outside converts it here, so one text is
// refused the same way whichever way it came in. A refused text is refused
// before the member runs: no file is touched and the edit buffer keeps what
// it held. What a text is used for decides the error:
//
//   kFileName    run-time error 64 "Bad file name"
//   kFieldName   240 "Invalid Field Name" (no field can have that name)
//   kComparison  260 "Invalid Comparison Type"
//   kValue       310 "Invalid Field Information" (a Field value or a search
//                item: no field can hold it)
#pragma once

#include <string>
#include <string_view>

#include "base/codepage.hpp"

namespace tessel {

enum class TextUse { kFileName, kFieldName, kComparison, kValue };

// Raises the error of a text for `use` that the code page cannot hold.
[[noreturn]] void RaiseUnrepresentableText(TextUse use);

// The exact code page 1252 form of outside text, or the error of `use`
// raised. `why` (when given) is filled before the raise, for callers that
// tell people which character was refused (DescribeRefusal).
std::string ExactText(std::string_view utf8, TextUse use, TextRefusal* why = nullptr);
std::string ExactText(std::u16string_view utf16, TextUse use, TextRefusal* why = nullptr);

}  // namespace tessel
