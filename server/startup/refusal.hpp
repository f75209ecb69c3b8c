// The refusal of a direct start: the program's one message box, drawn on the
// terminal. The box has the application title as its title, the message as
// its prompt and one [OK] button; it is dismissed with Enter.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessel::server {

// The title of every message box that has none of its own.
inline constexpr std::string_view kApplicationTitle = "TSSL32";
inline constexpr std::string_view kRefusalText =
    "This application must be started as an Ole Server. The program will now end.";

// No limit on the width of a box.
inline constexpr size_t kUnlimitedWidth = 0;

// The box as drawn: a frame with the title in its top edge, the text, and
// the button centred under it. With a `maxWidth` (a terminal's columns) the
// text is wrapped at spaces so that the box fits; a word longer than a line
// stays whole.
std::string DrawMessageBox(std::string_view title, std::string_view text,
                           size_t maxWidth = kUnlimitedWidth);

// Draws the refusal on `out`, as wide as the terminal allows when `out` is
// one. When `waitForEnter` (standard input is a terminal) it returns once a
// line (or end of input) is read from `in`.
void ShowRefusal(std::FILE* out, std::FILE* in, bool waitForEnter);

}  // namespace tessel::server
