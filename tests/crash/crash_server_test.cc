// The server killed with SIGKILL while its clients append over the bus, one
// instance each, round after round: every append a client was answered for
// is in the file, whole, and after check --repair (a killed append may have
// left part of a record at the end) check is clean and nothing else is
// there but whole records.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "automation/bus/names.hpp"
#include "host/read_gate.hpp"
#include "tests/bus/bus_client.hpp"
#include "tests/bus/private_bus.hpp"
#include "tests/crash/crash_records.hpp"

namespace tessel {
namespace {

using namespace crash_testing;
using dispatch::InvokeKind;

// One client's instance appending records until a call fails (the server
// is gone) or `stop` is set; the records it was answered for go to `done`.
void Client(const testing::PrivateBus& bus, const std::string& path, int writer,
            const std::atomic<bool>& stop, Confirmed& done) {
  const bus::Bus c = bus.Connect();
  const std::string object = testing::CreateInstance(c);
  const auto call = [&](const std::string& member, InvokeKind kind, std::vector<Variant> args) {
    return testing::CallTyped(c, object, {member, kind, std::move(args)}).errorName.empty();
  };
  if (!call("OpenDataBase", InvokeKind::kMethod, {path})) return;
  for (int32_t seq = 0; !stop.load(); ++seq) {
    const bool written =
        call("AddNew", InvokeKind::kMethod, {}) &&
        call("Field", InvokeKind::kPropertyPut, {"Writer", static_cast<int16_t>(writer)}) &&
        call("Field", InvokeKind::kPropertyPut, {"Seq", seq}) &&
        call("Field", InvokeKind::kPropertyPut, {"Version", int32_t{0}}) &&
        call("Field", InvokeKind::kPropertyPut, {"Check", CheckOf(writer, seq, 0)}) &&
        call("Field", InvokeKind::kPropertyPut, {"Pad", PadOf(0)}) &&
        call("Update", InvokeKind::kMethod, {});
    if (!written) return;
    done.version[{writer, seq}] = 0;
  }
}

// Clients at once, each with an instance of its own in the one server.
constexpr int kClients = 4;

TEST(CrashServer, AKilledServerLeavesWholeRecordsAndEveryAnsweredAppend) {
  const int rounds = EnvInt("TESSEL_CRASH_ROUNDS", 4);
  testing::PrivateBus bus;
  const fs::path dir = testing::MakeTestFolder("crash_server");
  const std::string path = (dir / "s.tdb").string();
  std::mt19937 rng(EnvInt("TESSEL_CRASH_SEED", 2026));
  Figures f;
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    Create(path);
    std::atomic<bool> stop{false};
    std::map<int, Confirmed> confirmed;
    std::vector<std::thread> clients;
    for (int writer = 1; writer <= kClients; ++writer) confirmed[writer];
    for (int writer = 1; writer <= kClients; ++writer)
      clients.emplace_back([&, writer] { Client(bus, path, writer, stop, confirmed[writer]); });
    // Once the server is up and writing, it is killed at a random moment.
    const auto start = std::chrono::steady_clock::now();
    pid_t server = 0;
    while (server == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      server = bus.OwnerPid(bus::kBusName);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(server, 0) << where << ": no server started";
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 100));
    kill(server, SIGKILL);
    ASSERT_TRUE(testing::WaitProcessGone(server, std::chrono::seconds(10))) << where;
    stop.store(true);
    for (std::thread& t : clients) t.join();
    for (const auto& [writer, c] : confirmed) f.confirmed += static_cast<int64_t>(c.version.size());
    CheckAndRepair(path, where, f);
    f.records += VerifyRecords(path, confirmed, 0, where, f);
    ++f.rounds;
  }
  EXPECT_GT(f.confirmed, 0) << "no append was answered before the kills";
  std::printf("crash-server: %d rounds, %lld answered appends, %lld records checked, %d torn tails "
              "repaired\n",
              f.rounds, static_cast<long long>(f.confirmed), static_cast<long long>(f.records),
              f.repaired);
  fs::remove_all(dir);
  // The gates the killed processes held go with their files.
  host::ReadGate::Sweep();
}

}  // namespace
}  // namespace tessel
