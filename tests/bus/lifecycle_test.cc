// The server's life on the bus: activation by name, who may call an
// instance, release, and when the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "automation/bus/names.hpp"
#include "automation/bus/object_server.hpp"
#include "server/interface/tessel_interface.hpp"
#include "tests/bus/bus_client.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Ping on this standard interface starts the server without creating an instance.
constexpr const char* kPeer = "org.freedesktop.DBus.Peer";

// Returns the whole file byte for byte; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Activation, ByNameFromAStoppedStateWithNoMessage) {
  PrivateBus bus({.captureServerOutput = true});
  // A pid of 0 means that nobody owns the name yet, so the call below is what starts the server.
  ASSERT_EQ(bus.OwnerPid(bus::kBusName), 0) << "a server runs before any call";

  bus::Bus client = bus.Connect();
  const std::string first = CreateInstance(client);
  EXPECT_EQ(first, "/TesselServer16/tessel/1");
  const pid_t pid = bus.OwnerPid(bus::kBusName);
  ASSERT_GT(pid, 0);
  // The /proc link names the file really being run; canonical() resolves links on the other side
  // so that the two paths can be equal.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
            fs::canonical(ServerExecutable()));
  // One process serves every instance; numbers are given in creation order.
  EXPECT_EQ(CreateInstance(client), "/TesselServer16/tessel/2");
  EXPECT_EQ(bus.OwnerPid(bus::kBusName), pid);

  for (const char* path : {"/TesselServer16/tessel/1", "/TesselServer16/tessel/2"})
    ASSERT_TRUE(Call(client, path, bus::kObjectInterface, "Release").ok());
  ASSERT_TRUE(WaitProcessGone(pid, 5s));
  // Read only once the process has gone, so that anything written during shutdown is included.
  EXPECT_EQ(ReadFile(bus.serverOutput()), "") << "the server wrote something";
}

TEST(Activation, RegisteredServiceFileStartsTheServerAndNumbersRestart) {
  PrivateBus bus;
  bus::Bus client = bus.Connect();
  const std::string path = CreateInstance(client);
  const pid_t pid = bus.OwnerPid(bus::kBusName);
  ASSERT_TRUE(Call(client, path, bus::kObjectInterface, "Release").ok());
  // The old process must be gone first, or it might be the one to answer the next creation.
  ASSERT_TRUE(WaitProcessGone(pid, 5s));

  // The next call on the name starts a fresh server.
  EXPECT_EQ(CreateInstance(client), "/TesselServer16/tessel/1");
  EXPECT_NE(bus.OwnerPid(bus::kBusName), pid);
}

TEST(Activation, IntrospectionCarriesTheAnnotationsOfTheMemberTable) {
  PrivateBus bus;
  bus::Bus client = bus.Connect();
  const std::string path = CreateInstance(client);
  Reply r = Call(client, path, "org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_TRUE(r.ok()) << r.errorName;
  const char* xml = nullptr;
  ASSERT_GE(sd_bus_message_read(r.message.get(), "s", &xml), 0);
  // This server gets no bus and a factory that makes nothing: it is here only to produce the XML
  // from the same member table as the real one.
  const bus::ObjectServer local(nullptr, server::TesselInterface(),
                                [] { return std::shared_ptr<void>(); }, {});
  EXPECT_EQ(std::string(xml), local.InstanceXml());
  // The comparison above would also hold if both sides lacked the annotations, so one is checked
  // literally.
  EXPECT_NE(std::string(xml).find("<annotation name=\"TesselServer16.DispId\" value=\"0x6003004C\"/>"),
            std::string::npos);
}

TEST(Lifecycle, EndsAfterIdleTimeWhenNoInstanceWasEverCreated) {
  PrivateBus bus({.idleExit = 300ms});
  bus::Bus client = bus.Connect();
  // Any call on the name starts the server.
  ASSERT_TRUE(Call(client, bus::kFactoryPath, kPeer, "Ping").ok());
  const pid_t pid = bus.OwnerPid(bus::kBusName);
  ASSERT_GT(pid, 0);
  // The limit is far above the 300 ms idle time, to leave room for a slow machine.
  EXPECT_TRUE(WaitProcessGone(pid, 5s));
  EXPECT_EQ(bus.OwnerPid(bus::kBusName), 0);
}

TEST(Lifecycle, IdleTimeDoesNotEndAServerWithInstances) {
  PrivateBus bus({.idleExit = 200ms});
  bus::Bus client = bus.Connect();
  const std::string path = CreateInstance(client);
  const pid_t pid = bus.OwnerPid(bus::kBusName);
  // Three times the idle time, so a server that ignored its instances would have ended by now.
  std::this_thread::sleep_for(600ms);
  Reply r = Call(client, path, bus::kTypedInterface, "DatabaseName");
  // Error 220, Database Not Open, comes from the member itself, so the instance is still there to
  // run it. The unchanged pid below shows that the server was not restarted in between.
  EXPECT_EQ(r.errorName, "TesselServer16.Error.N220");
  EXPECT_EQ(bus.OwnerPid(bus::kBusName), pid);
}

TEST(Lifecycle, ReleasedInstanceIsGoneAndTheLastReleaseEndsTheProcess) {
  PrivateBus bus;
  bus::Bus client = bus.Connect();
  const std::string a = CreateInstance(client), b = CreateInstance(client);
  const pid_t pid = bus.OwnerPid(bus::kBusName);

  ASSERT_TRUE(Call(client, a, bus::kObjectInterface, "Release").ok());
  for (const char* iface : {bus::kTypedInterface, bus::kObjectInterface}) {
    // Comparing the pointers is enough to choose the member, since the list holds these very
    // constants.
    Reply r = Call(client, a, iface, iface == bus::kTypedInterface ? "FieldCount" : "Release");
    EXPECT_EQ(r.errorName, "org.freedesktop.DBus.Error.UnknownObject") << iface;
  }
  // The other instance and the process are untouched.
  EXPECT_EQ(Call(client, b, bus::kTypedInterface, "FieldCount").errorName,
            "TesselServer16.Error.N220");
  // This wait is meant to run out: the process must still be there after 200 ms.
  EXPECT_FALSE(WaitProcessGone(pid, 200ms));

  ASSERT_TRUE(Call(client, b, bus::kObjectInterface, "Release").ok());
  EXPECT_TRUE(WaitProcessGone(pid, 5s));
}

TEST(Lifecycle, ACreationRightAfterTheLastReleaseIsNeverLost) {
  PrivateBus bus;
  bus::Bus client = bus.Connect();
  // Each Release ends its server; the creation that follows at once must
  // reach a server all the same, a new one.
  for (int round = 0; round < 10; ++round) {
    // A lost creation shows up here, as CreateInstance throws when the call fails.
    const std::string path = CreateInstance(client);
    Reply r = Call(client, path, bus::kObjectInterface, "Release");
    // The reply to Release must arrive too, although the server ends because of that very call.
    ASSERT_TRUE(r.ok()) << "round " << round << ": " << r.errorName << " " << r.errorMessage;
  }
}

// A released instance keeps no file open: its object goes with it. While an
// instance holds a database open nobody may delete the file; once that
// instance is released, another may overwrite it.
TEST(Lifecycle, ReleaseClosesTheDatabaseTheInstanceLeftOpen) {
  PrivateBus bus;
  bus::Bus client = bus.Connect();
  const std::string holder = CreateInstance(client), other = CreateInstance(client);
  const std::string file = (bus.folder() / "held.tdb").string();
  // Runs the whole creation on one instance and returns the first error name, or an empty string
  // when all three steps worked. The last argument, 1, allows overwriting, so the same steps serve
  // for the first creation and for replacing the file.
  auto create = [&](const std::string& path) {
    for (Step s : std::vector<Step>{{"StartCreate", dispatch::InvokeKind::kMethod, {}},
                                    {"AddField", dispatch::InvokeKind::kMethod,
                                     {"City", int16_t{10}, int16_t{20}}},
                                    {"CreateDataBase", dispatch::InvokeKind::kMethod,
                                     {file, int16_t{1}}}}) {
      const Outcome o = CallTyped(client, path, s);
      if (!o.errorName.empty()) return o.errorName;
    }
    return std::string();
  };
  ASSERT_EQ(create(holder), "");
  ASSERT_TRUE(CallTyped(client, holder, {"OpenDataBase", dispatch::InvokeKind::kMethod, {file}})
                  .errorName.empty());
  // The file exists and `holder` has it open, so overwriting it from the second instance must
  // fail.
  EXPECT_NE(create(other), "") << "a file held open was deleted";

  ASSERT_TRUE(Call(client, holder, bus::kObjectInterface, "Release").ok());
  // The same steps on the same instance now succeed; only the holder's release lies between the
  // two attempts.
  EXPECT_EQ(create(other), "");
}

TEST(Lifecycle, AnotherConnectionIsDeniedAndChangesNothing) {
  PrivateBus bus;
  bus::Bus owner = bus.Connect(), other = bus.Connect();
  const std::string path = CreateInstance(owner);

  struct Probe {
    const char* iface;
    const char* member;
  };
  // These take no arguments and cover the typed, dispatch and object interfaces as well as the
  // standard introspection. Release is among them because a denied one must leave the instance
  // alive for the checks at the end.
  const Probe probes[] = {
      {bus::kTypedInterface, "FieldCount"},
      {bus::kTypedInterface, "StartCreate"},
      {bus::kDispatchInterface, "GetTypeInfoCount"},
      {bus::kObjectInterface, "GetErrorInfo"},
      {bus::kObjectInterface, "Release"},
      {"org.freedesktop.DBus.Introspectable", "Introspect"},
  };
  for (const Probe& p : probes) {
    Reply r = Call(other, path, p.iface, p.member);
    EXPECT_EQ(r.errorName, "org.freedesktop.DBus.Error.AccessDenied") << p.member;
  }
  // Invoke is called apart because it needs arguments. For an array sd-bus expects the element
  // count first, so the final 0 is an empty argument list.
  Reply invoke = Call(other, path, bus::kDispatchInterface, "Invoke", "iqa(qv)",
                      int32_t{0x6003004C}, uint16_t{1}, 0);
  EXPECT_EQ(invoke.errorName, "org.freedesktop.DBus.Error.AccessDenied");

  // The denied Release released nothing; the owner's error record is not
  // the other connection's.
  Reply mine = Call(owner, path, bus::kTypedInterface, "FieldCount");
  EXPECT_EQ(mine.errorName, "TesselServer16.Error.N220");
  // Must follow the owner's FieldCount directly: that failure is what puts 220 in the record.
  Reply info = Call(owner, path, bus::kObjectInterface, "GetErrorInfo");
  ASSERT_TRUE(info.ok());
  int32_t number = 0;
  // Only the first of the record's fields is read; sd-bus allows the rest to be left unread.
  ASSERT_GE(sd_bus_message_read(info.message.get(), "i", &number), 0);
  EXPECT_EQ(number, 220);
}

// A client in a process of its own that creates an instance and waits to be
// killed.
pid_t StartHoldingClient(const PrivateBus& bus, const fs::path& ready) {
  // Returns once the ready file exists or 10 seconds have passed; in the second case the caller
  // notices by the file's content. The caller must kill and reap the process.
  const std::string script = std::string(TESSEL_BUS_TEST_SCRIPTS) + "/hold_instance.py";
  std::vector<std::string> argv = {TESSEL_PYTHON, script, bus.address(), ready.string()};
  std::vector<char*> args;
  // `args` only points into the strings of `argv`, which must stay alive and unchanged until the
  // spawn. The list has to end with a null pointer.
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  return pid;
}

TEST(Lifecycle, InstancesOfAKilledClientAreReleased) {
  PrivateBus bus;
  // A second client keeps its own instance across the first one's death.
  bus::Bus survivor = bus.Connect();
  const std::string kept = CreateInstance(survivor);
  const pid_t server = bus.OwnerPid(bus::kBusName);

  const pid_t client = StartHoldingClient(bus, bus.folder() / "ready");
  const std::string held = ReadFile(bus.folder() / "ready");
  // The survivor was given number 1, so the other client's instance must be number 2.
  ASSERT_EQ(held, "/TesselServer16/tessel/2");
  kill(client, SIGKILL);
  // SIGKILL leaves the client no chance to call Release. Waiting for it here also keeps it from
  // staying behind as a zombie.
  waitpid(client, nullptr, 0);

  // The killed client's instance goes; the survivor's stays.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::string gone;
  while (std::chrono::steady_clock::now() < deadline) {
    // The server learns of the death only through the bus, so the state is polled. While the
    // instance exists, this connection is refused as a stranger; UnknownObject appears only once
    // it is gone.
    gone = Call(survivor, held, "org.freedesktop.DBus.Introspectable", "Introspect").errorName;
    if (gone == "org.freedesktop.DBus.Error.UnknownObject") break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(gone, "org.freedesktop.DBus.Error.UnknownObject");
  EXPECT_EQ(Call(survivor, kept, bus::kTypedInterface, "FieldCount").errorName,
            "TesselServer16.Error.N220");

  // When the last owner goes too, so does the server.
  survivor = bus::Bus();
  // The survivor never called Release: losing its connection must count as one and, with no
  // instance left, end the process.
  EXPECT_TRUE(WaitProcessGone(server, 5s));
}

}  // namespace
}  // namespace tessel::testing
