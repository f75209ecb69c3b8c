// Text is UTF-8 on the terminal and in CSV/JSON files, code page 1252 in the
// database; the command line converts at its edge only.
#pragma once

#include <string>
#include <string_view>

#include "engine/errors/outside_text.hpp"

namespace tessel::cli {

std::string ToTerminal(std::string_view cp1252);

// The exact code page 1252 form of a text from the terminal or an input file
// (an argument, a field name, a CSV or JSON cell, a file name). A text the
// code page cannot hold raises the error of `use` (see outside_text.hpp),
// after saying on standard error which character was refused; nothing is
// ever replaced.
std::string FromTerminal(std::string_view utf8, TextUse use);

}  // namespace tessel::cli
