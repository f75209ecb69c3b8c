// Text is UTF-8 on the terminal and in CSV/JSON files, code page 1252 in the
// database; the command line converts at its edge only.
#pragma once

#include <span>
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

// Appends the UTF-8 form of a code page 1252 text.
void AppendUtf8(std::string& out, std::string_view cp1252);

// The UTF-8 form for a person's terminal: control bytes (C0, DEL and the C1
// controls the code page's undefined bytes stand for) shown as \xHH, so that
// no stored text can move the cursor, retitle the window or hide itself.
std::string ToDisplay(std::string_view cp1252);

// Code page 1252 names for a person, "Deleted, City, Age".
std::string DisplayList(std::span<const std::string> cp1252);

// The columns ToDisplay's form of a code page 1252 text takes on a terminal:
// one a character, four an escaped control byte.
int DisplayWidth(std::string_view cp1252);

}  // namespace tessel::cli
