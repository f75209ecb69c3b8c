// Text is UTF-8 on the terminal and in CSV/JSON files, code page 1252 in the
// database; the command line converts at its edge only.
#pragma once

#include <string>
#include <string_view>

namespace tessel::cli {

std::string ToTerminal(std::string_view cp1252);
std::string FromTerminal(std::string_view utf8);

}  // namespace tessel::cli
