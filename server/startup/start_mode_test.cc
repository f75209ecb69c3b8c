/*
 * Runs tables of cases through the reading of a start-up command line: whole lines through
 * ReadStartMode, then single words through ReadStartSwitch. The first calls the second for each
 * word it has not already taken as --help, -h or /?, so a fault in the word reader can fail both
 * tests. Rows share no state, and EXPECT_EQ lets later rows run after a failure.
 */
#include "server/startup/start_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/startup/start_switch.hpp"

namespace tessel::server {
namespace {

struct Case {
  std::vector<std::string_view> args;
  // Null stands for an unset variable; an empty string must give the same answer.
  const char* starter;
  StartMode want;
};

TEST(StartMode, MarkerAndStarterAddressTogetherMeanServe) {
  const char* addr = "unix:path=/tmp/bus";
  // "-AUTOMAT\xC4\xB0ON" leaves eleven bytes after the dash against the ten of Automation, so the
  // length comparison already refuses it.
  const Case cases[] = {
      {{"-Automation"}, addr, StartMode::kAutomation},
      {{"/automation"}, addr, StartMode::kAutomation},
      {{"-AUTOMATION", "extra"}, addr, StartMode::kAutomation},
      // Either half alone is a direct start.
      {{"-Automation"}, nullptr, StartMode::kDirect},
      {{"-Automation"}, "", StartMode::kDirect},
      {{}, addr, StartMode::kDirect},
      {{}, nullptr, StartMode::kDirect},
      {{"Automation"}, addr, StartMode::kDirect},
      {{"-Automationx"}, addr, StartMode::kDirect},
      {{"--Automation"}, addr, StartMode::kDirect},
      {{"-Embedding"}, addr, StartMode::kDirect},
      {{"-ReportStartMessage"}, addr, StartMode::kDirect},
      {{"-AUTOMAT\xC4\xB0ON"}, addr, StartMode::kDirect},  // no folding past ASCII
      // Registration needs no bus and wins over the marker.
      {{"-RegServer"}, nullptr, StartMode::kRegister},
      {{"/regserver"}, nullptr, StartMode::kRegister},
      {{"-UnregServer"}, nullptr, StartMode::kUnregister},
      {{"-Automation", "-UnregServer"}, addr, StartMode::kUnregister},
      // Asking for help is answered however the process was started.
      {{"--help"}, nullptr, StartMode::kHelp},
      {{"-h"}, addr, StartMode::kHelp},
      {{"/?"}, nullptr, StartMode::kHelp},
      {{"-Help"}, nullptr, StartMode::kHelp},
      {{"-Automation", "--help"}, addr, StartMode::kHelp},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(ReadStartMode(c.args, c.starter), c.want)
        << shown << "starter=" << (c.starter ? c.starter : "(unset)");
  }
}

// Both builds read switches with this reader; the wide form answers as the
// narrow one does.
TEST(StartSwitch, DashOrSlashAndTheNameInAnyCase) {
  // "-" leaves an empty name, which equals no entry; "" must be caught before its first character
  // is read. "-Reg" and "-RegServer2" fail on length, so neither prefixes nor longer words match.
  const std::pair<std::string_view, StartSwitch> cases[] = {
      {"-Automation", StartSwitch::kAutomation}, {"/embedding", StartSwitch::kEmbedding},
      {"-REGSERVER", StartSwitch::kRegServer},   {"/UnRegServer", StartSwitch::kUnregServer},
      {"-help", StartSwitch::kHelp},             {"/ReportStartMessage", StartSwitch::kReportStartMessage},
      {"RegServer", StartSwitch::kNone},         {"--RegServer", StartSwitch::kNone},
      {"-RegServer2", StartSwitch::kNone},       {"-Reg", StartSwitch::kNone},
      {"-", StartSwitch::kNone},                 {"", StartSwitch::kNone},
      {"\\RegServer", StartSwitch::kNone},
  };
  for (const auto& [word, want] : cases) {
    EXPECT_EQ(ReadStartSwitch(word), want) << word;
    // Widening char by char keeps the same text only because every word here is ASCII.
    const std::wstring wide(word.begin(), word.end());
    EXPECT_EQ(ReadStartSwitch(std::wstring_view(wide)), want) << word;
  }
}

}  // namespace
}  // namespace tessel::server
