#include "server/startup/start_mode.hpp"

namespace tessel::server {

namespace {

bool IsSwitch(std::string_view arg, std::string_view name) {
  if (arg.size() != name.size() + 1 || (arg[0] != '-' && arg[0] != '/')) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = arg[i + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char n = name[i];
    if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
    if (c != n) return false;
  }
  return true;
}

}  // namespace

StartMode ReadStartMode(std::span<const std::string_view> args, const char* starterAddress) {
  bool marker = false;
  for (std::string_view a : args) {
    if (a == "--help" || a == "-h" || a == "/?" || IsSwitch(a, "help")) return StartMode::kHelp;
    if (IsSwitch(a, "RegServer")) return StartMode::kRegister;
    if (IsSwitch(a, "UnregServer")) return StartMode::kUnregister;
    if (IsSwitch(a, "Automation")) marker = true;
  }
  const bool startedByBus = starterAddress != nullptr && *starterAddress != '\0';
  return marker && startedByBus ? StartMode::kAutomation : StartMode::kDirect;
}

}  // namespace tessel::server
