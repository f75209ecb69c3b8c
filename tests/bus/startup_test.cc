// tssl16 started by hand: the refusal, and self-registration.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "automation/bus/names.hpp"
#include "server/startup/refusal.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DirectStart, ShowsTheRefusalEndsNonZeroAndServesNothing) {
  PrivateBus bus;
  const std::string expected =
      server::DrawMessageBox(server::kApplicationTitle, server::kRefusalText);
  const std::string exe = ServerExecutable().string();
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"no arguments, no bus", {exe}, {{"DBUS_STARTER_ADDRESS", ""}}},
      {"marker without a starting bus", {exe, "-Automation"}, {{"DBUS_STARTER_ADDRESS", ""}}},
      {"a starting bus without the marker", {exe}, {{"DBUS_STARTER_ADDRESS", bus.address()}}},
      {"another switch", {exe, "-Embedding"}, {{"DBUS_STARTER_ADDRESS", bus.address()}}},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunProcess(c.argv, c.env);
    EXPECT_EQ(r.output, expected) << c.what;
    EXPECT_NE(r.output.find("+- TSSL32 "), std::string::npos) << c.what;
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_EQ(bus.OwnerPid(bus::kBusName), 0) << c.what << ": the name is served";
  }
}

TEST(DirectStart, WaitsForEnterWhenStandardInputIsATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    unsetenv("DBUS_STARTER_ADDRESS");
    execl(ServerExecutable().c_str(), ServerExecutable().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);

  // The box is drawn, then the program waits.
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (screen.find("[OK]") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[512];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) screen.append(buf, n);
    }
  }
  EXPECT_NE(screen.find(std::string(server::kRefusalText)), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before Enter was pressed";

  ASSERT_EQ(write(master, "\r", 1), 1);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  close(master);
}

TEST(SelfRegistration, RegServerThenUnregServerLeavesNoFileBehind) {
  const fs::path home = MakeTestFolder("xdg");
  const std::string exe = ServerExecutable().string();
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", home.string()}};

  for (int round = 0; round < 2; ++round) {
    const ProcessResult r = RunProcess({exe, "-RegServer"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
  }
  const std::string service =
      ReadFile(home / "dbus-1" / "services" / "TesselServer16.tessel.service");
  EXPECT_EQ(service, "[D-BUS Service]\nName=TesselServer16.tessel\nExec=" +
                         fs::canonical(exe).string() + " -Automation\n");
  const std::string entries = ReadFile(home / "tessel" / "TesselServer16.tessel.reg");
  EXPECT_NE(entries.find("progid TesselServer16.tessel " + fs::canonical(exe).string()),
            std::string::npos);

  for (int round = 0; round < 2; ++round) {
    const ProcessResult r = RunProcess({exe, "-UnregServer"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  for (const auto& e : fs::recursive_directory_iterator(home))
    EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
  fs::remove_all(home);
}

}  // namespace
}  // namespace tessel::testing
