#include "tools/tessel/terminal_text.hpp"

#include "automation/variant/codepage.hpp"

namespace tessel::cli {

std::string ToTerminal(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }
std::string FromTerminal(std::string_view utf8) { return Utf8ToCp1252(utf8); }

}  // namespace tessel::cli
