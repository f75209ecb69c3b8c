// The refusal of a direct start: a modal message box with an OK button and
// no icon, titled with the application title.
#pragma once

namespace tessel::com {

inline constexpr wchar_t kApplicationTitle[] = L"TSSL32";
inline constexpr wchar_t kStartMessage[] =
    L"This application must be started as an Ole Server. The program will now end.";

// Shows the box and returns when the user has dismissed it.
void ShowStartMessage();

// Writes what ShowStartMessage would show to standard output, one line each:
// the title, the text, and the box's style in hexadecimal. Returns false when
// there is no standard output to write to.
bool ReportStartMessage();

}  // namespace tessel::com
