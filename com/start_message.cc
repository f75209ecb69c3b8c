#include "com/start_message.hpp"

#include <windows.h>

#include <string>

namespace tessel::com {
namespace {

// OK button only, no icon.
constexpr UINT kStartMessageStyle = MB_OK;

}  // namespace

void ShowStartMessage() { MessageBoxW(nullptr, kStartMessage, kApplicationTitle, kStartMessageStyle); }

bool ReportStartMessage() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  wchar_t style[16];
  wsprintfW(style, L"0x%08X", kStartMessageStyle);
  const std::wstring text = std::wstring(kApplicationTitle) + L"\n" + kStartMessage + L"\n" + style + L"\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  DWORD written = 0;
  return WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
         written == utf8.size();
}

}  // namespace tessel::com
