#include "com/start_mode.hpp"

#include <cwctype>

namespace tessel::com {
namespace {

bool SameWord(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

StartMode ReadStartMode(std::wstring_view line) {
  static constexpr struct {
    std::wstring_view word;
    StartMode mode;
  } kSwitches[] = {
      {L"Embedding", StartMode::kServe},
      {L"Automation", StartMode::kServe},
      {L"RegServer", StartMode::kRegister},
      {L"UnregServer", StartMode::kUnregister},
      {L"ReportStartMessage", StartMode::kReportStartMessage},
  };
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::iswspace(line[i])) ++i;
    size_t end = i;
    while (end < line.size() && !std::iswspace(line[end])) ++end;
    std::wstring_view word = line.substr(i, end - i);
    i = end;
    if (word.size() < 2 || (word[0] != L'/' && word[0] != L'-')) continue;
    word.remove_prefix(1);
    for (const auto& s : kSwitches) {
      if (SameWord(word, s.word)) return s.mode;
    }
  }
  return StartMode::kDirect;
}

}  // namespace tessel::com
