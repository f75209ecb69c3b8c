#include "server/startup/start_switch.hpp"

namespace tessel::server {
namespace {

struct Entry {
  std::string_view name;
  StartSwitch which;
};

constexpr Entry kSwitches[] = {
    {"Automation", StartSwitch::kAutomation},
    {"Embedding", StartSwitch::kEmbedding},
    {"RegServer", StartSwitch::kRegServer},
    {"UnregServer", StartSwitch::kUnregServer},
    {"Help", StartSwitch::kHelp},
    {"ReportStartMessage", StartSwitch::kReportStartMessage},
};

// Letter case is folded for ASCII only: every switch name is ASCII, and a
// library's wider folding would let a non-ASCII letter stand for one.
template <class Char>
constexpr Char FoldAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <class Char>
bool Names(std::basic_string_view<Char> rest, std::string_view name) {
  if (rest.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (FoldAscii(rest[i]) != static_cast<Char>(FoldAscii(name[i]))) return false;
  }
  return true;
}

template <class Char>
StartSwitch Read(std::basic_string_view<Char> word) {
  if (word.empty() || (word[0] != Char('-') && word[0] != Char('/'))) return StartSwitch::kNone;
  word.remove_prefix(1);
  for (const Entry& s : kSwitches) {
    if (Names(word, s.name)) return s.which;
  }
  return StartSwitch::kNone;
}

}  // namespace

StartSwitch ReadStartSwitch(std::string_view word) { return Read(word); }
StartSwitch ReadStartSwitch(std::wstring_view word) { return Read(word); }

}  // namespace tessel::server
