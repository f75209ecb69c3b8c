// A hostile client on the bus, beside a well-behaved one that keeps a
// database open at a record: calls with wrong signatures, variants with
// unknown tags or payloads, huge texts and arrays, calls on the other
// client's instance, thousands of instances created and abandoned, a flood
// of calls never waited for, a client killed in the middle of it all.
//
// Every bad call is answered with an error, the well-behaved client is
// served throughout and sees its state untouched, the server's resident
// memory stays bounded (the same abuse repeated does not make it grow), and
// the server ends once every instance is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "automation/bus/names.hpp"
#include "automation/dispatch/member.hpp"
#include "tests/bus/bus_client.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dispatch::InvokeKind;

constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kTypeMismatch = "TesselServer16.Error.TypeMismatch";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr int32_t kMoveFirst = 0x6003003C;
constexpr int32_t kGetField = 0x68030030;
constexpr uint16_t kMethodFlag = 1;
constexpr uint16_t kGetFlag = 2;

// A server built with AddressSanitizer keeps freed memory in quarantine,
// which would read as growth here. The servers this test starts inherit the
// environment through the bus daemon, so they are told to keep none; the
// test process itself read its options long before.
const bool kServersKeepNoQuarantine = [] {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
  // Each worker thread of the server keeps a quarantine of its own too.
  options += "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

// The server's resident memory in kilobytes.
long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A call whose body `fill` writes as it likes.
Reply RawCall(const bus::Bus& b, const std::string& path, const char* iface, const char* member,
              const std::function<void(sd_bus_message*)>& fill) {
  sd_bus_message* raw = nullptr;
  bus::Check(sd_bus_message_new_method_call(b.get(), &raw, bus::kBusName, path.c_str(), iface,
                                            member),
             "new call");
  bus::MessagePtr m(raw);
  fill(raw);
  sd_bus_error e{};
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call(b.get(), raw, 20'000'000, &e, &reply);
  Reply out;
  out.message.reset(reply);
  if (r < 0) {
    out.errorName = e.name ? e.name : "errno " + std::to_string(-r);
    out.errorMessage = e.message ? e.message : "";
  }
  sd_bus_error_free(&e);
  return out;
}

// One (qv) with any tag and a payload written by `payload` under `sig`.
void AppendQv(sd_bus_message* m, uint16_t tag, const char* sig,
              const std::function<void(sd_bus_message*)>& payload) {
  bus::Check(sd_bus_message_open_container(m, 'r', "qv"), "open");
  bus::Check(sd_bus_message_append_basic(m, 'q', &tag), "tag");
  bus::Check(sd_bus_message_open_container(m, 'v', sig), "open v");
  payload(m);
  bus::Check(sd_bus_message_close_container(m), "close v");
  bus::Check(sd_bus_message_close_container(m), "close");
}

void AppendText(sd_bus_message* m, const std::string& s) {
  bus::Check(sd_bus_message_append_basic(m, 's', s.c_str()), "text");
}

Reply Invoke(const bus::Bus& b, const std::string& path, int32_t dispid, uint16_t flags,
             const std::function<void(sd_bus_message*)>& args) {
  return RawCall(b, path, bus::kDispatchInterface, "Invoke", [&](sd_bus_message* m) {
    bus::Check(sd_bus_message_append(m, "iq", dispid, flags), "iq");
    bus::Check(sd_bus_message_open_container(m, 'a', "(qv)"), "open args");
    args(m);
    bus::Check(sd_bus_message_close_container(m), "close args");
  });
}

Outcome Typed(const bus::Bus& b, const std::string& path, const std::string& name,
              InvokeKind kind, std::vector<Variant> args = {}) {
  return CallTyped(b, path, Step{name, kind, std::move(args)});
}

// The well-behaved client: its own database of three records, open, with
// record 2 current.
class HostileClient : public ::testing::Test {
 protected:
  void SetUp() override {
    victim_ = bus_.Connect();
    // Served means answered, however long a flood ahead of the call takes
    // on a loaded machine.
    sd_bus_set_method_call_timeout(victim_.get(), 120'000'000);
    path_ = CreateInstance(victim_);
    server_ = bus_.OwnerPid(bus::kBusName);
    ASSERT_GT(server_, 0);
    file_ = (bus_.folder() / "victim.tdb").string();
    const std::vector<Step> setup = {
        {"StartCreate", InvokeKind::kMethod, {}},
        {"AddField", InvokeKind::kMethod, {"City", int16_t{10}, int16_t{20}}},
        {"AddField", InvokeKind::kMethod, {"Age", int16_t{3}, int16_t{0}}},
        {"CreateDataBase", InvokeKind::kMethod, {file_, int16_t{0}}},
        {"OpenDataBase", InvokeKind::kMethod, {file_}},
    };
    for (const Step& s : setup) ASSERT_EQ(CallTyped(victim_, path_, s).errorName, "") << s.name;
    const char* cities[] = {"Paris", "Rome", "Oslo"};
    for (int16_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(Typed(victim_, path_, "AddNew", InvokeKind::kMethod).errorName.empty());
      ASSERT_TRUE(Typed(victim_, path_, "Field", InvokeKind::kPropertyPut, {"City", cities[i]})
                      .errorName.empty());
      ASSERT_TRUE(Typed(victim_, path_, "Field", InvokeKind::kPropertyPut,
                        {"Age", int16_t(i + 1)})
                      .errorName.empty());
      ASSERT_TRUE(Typed(victim_, path_, "Update", InvokeKind::kMethod).errorName.empty());
    }
    ASSERT_TRUE(Typed(victim_, path_, "Record", InvokeKind::kPropertyPut, {int32_t{2}})
                    .errorName.empty());
    fileBytes_ = ReadFile(file_);
  }

  static std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The victim is served, at record 2 with its values, and its file is as
  // it left it.
  void ExpectVictimUntouched() {
    const Outcome record = Typed(victim_, path_, "Record", InvokeKind::kPropertyGet);
    ASSERT_EQ(record.errorName, "") << record.errorMessage;
    EXPECT_EQ(record.result.i4(), 2);
    const Outcome city = Typed(victim_, path_, "Field", InvokeKind::kPropertyGet, {"City"});
    ASSERT_EQ(city.errorName, "");
    EXPECT_EQ(city.result.text(), "Rome");
    const Outcome found = Typed(victim_, path_, "FindFirst", InvokeKind::kMethod,
                                {"City", "=", "Oslo"});
    ASSERT_EQ(found.errorName, "");
    EXPECT_EQ(Typed(victim_, path_, "Record", InvokeKind::kPropertyGet).result.i4(), 3);
    ASSERT_EQ(Typed(victim_, path_, "Record", InvokeKind::kPropertyPut, {int32_t{2}}).errorName,
              "");
    EXPECT_EQ(ReadFile(file_), fileBytes_);
    EXPECT_EQ(bus_.OwnerPid(bus::kBusName), server_) << "the server was replaced";
  }

  // Runs `abuse` once to warm up, then `rounds` more times; the resident
  // memory after the last round may not exceed that after the first by more
  // than `slackKb`.
  void ExpectBoundedMemory(const std::function<void()>& abuse, int rounds, long slackKb) {
    abuse();
    const long first = RssKb(server_);
    ASSERT_GT(first, 0);
    for (int i = 0; i < rounds; ++i) abuse();
    const long last = RssKb(server_);
    EXPECT_LE(last, first + slackKb) << "resident memory grew from " << first << " kB to "
                                     << last << " kB over " << rounds << " rounds";
    std::printf("server resident memory: %ld kB after the first round, %ld kB after %d more\n",
                first, last, rounds);
  }

  // Past the default limit of instances per connection: the abandoned
  // instances' test makes thousands.
  PrivateBus bus_{{.serverEnvironment = {{"TESSEL_MAX_INSTANCES", "4096"}}}};
  bus::Bus victim_;
  std::string path_;
  std::string file_;
  std::string fileBytes_;
  pid_t server_ = 0;
};

TEST_F(HostileClient, WrongSignaturesAndUnknownTagsAreAnsweredWithErrors) {
  bus::Bus attacker = bus_.Connect();
  const std::string own = CreateInstance(attacker);
  struct Bad {
    const char* name;
    const char* iface;
    const char* member;
    std::function<void(sd_bus_message*)> body;
    const char* expected;  // nullptr: any error
  };
  const auto none = [](sd_bus_message*) {};
  const auto text = [](sd_bus_message* m) { AppendText(m, "x"); };
  const auto invokeArgs = [](int32_t dispid, uint16_t flags,
                             std::function<void(sd_bus_message*)> args) {
    return [=](sd_bus_message* m) {
      bus::Check(sd_bus_message_append(m, "iq", dispid, flags), "iq");
      bus::Check(sd_bus_message_open_container(m, 'a', "(qv)"), "open");
      args(m);
      bus::Check(sd_bus_message_close_container(m), "close");
    };
  };
  const auto int16 = [](int16_t v) {
    return [v](sd_bus_message* m) { bus::Check(sd_bus_message_append_basic(m, 'n', &v), "n"); };
  };
  const Bad bad[] = {
      {"RecordAssignedText", bus::kTypedInterface, "put_Record", text, kInvalidArgs},
      {"OpenWithoutArguments", bus::kTypedInterface, "OpenDataBase", none, kInvalidArgs},
      {"OpenWithAnInteger", bus::kTypedInterface, "OpenDataBase", int16(3), kInvalidArgs},
      {"FieldReadWithBareText", bus::kTypedInterface, "get_Field", text, kInvalidArgs},
      {"UnknownMethod", bus::kTypedInterface, "DropTable", none, nullptr},
      {"UnknownInterface", "TesselServer16.Nothing", "FieldCount", none, nullptr},
      {"InvokeWithTextForArguments", bus::kDispatchInterface, "Invoke",
       [](sd_bus_message* m) {
         bus::Check(sd_bus_message_append(m, "iqs", kMoveFirst, kMethodFlag, "args"), "iqs");
       },
       kInvalidArgs},
      {"InvokeWithoutArgumentArray", bus::kDispatchInterface, "Invoke",
       [](sd_bus_message* m) {
         bus::Check(sd_bus_message_append(m, "iq", kMoveFirst, kMethodFlag), "iq");
       },
       kInvalidArgs},
      {"UnknownTag9", bus::kTypedInterface, "get_Field",
       [](sd_bus_message* m) { AppendQv(m, 9, "s", [](sd_bus_message* v) { AppendText(v, "City"); }); },
       kTypeMismatch},
      {"UnknownTag65535", bus::kDispatchInterface, "Invoke",
       invokeArgs(kGetField, kGetFlag,
                  [](sd_bus_message* m) {
                    AppendQv(m, 65535, "y", [](sd_bus_message* v) {
                      const uint8_t z = 0;
                      bus::Check(sd_bus_message_append_basic(v, 'y', &z), "y");
                    });
                  }),
       kTypeMismatch},
      {"IntegerTagWithTextPayload", bus::kTypedInterface, "get_Field",
       [](sd_bus_message* m) { AppendQv(m, 2, "s", [](sd_bus_message* v) { AppendText(v, "1"); }); },
       kTypeMismatch},
      {"TextTagWithNestedVariant", bus::kDispatchInterface, "Invoke",
       invokeArgs(kGetField, kGetFlag,
                  [](sd_bus_message* m) {
                    AppendQv(m, 8, "v", [](sd_bus_message* v) {
                      bus::Check(sd_bus_message_append(v, "v", "s", "City"), "v");
                    });
                  }),
       kTypeMismatch},
      {"SingleOutOfRange", bus::kTypedInterface, "get_Field",
       [](sd_bus_message* m) {
         AppendQv(m, 4, "d", [](sd_bus_message* v) {
           const double big = 1e300;
           bus::Check(sd_bus_message_append_basic(v, 'd', &big), "d");
         });
       },
       kTypeMismatch},
      {"UnknownDispatchId", bus::kDispatchInterface, "Invoke",
       invokeArgs(0x12345678, kMethodFlag, none), "TesselServer16.Error.MemberNotFound"},
      {"WrongKind", bus::kDispatchInterface, "Invoke", invokeArgs(kMoveFirst, 4, none),
       "TesselServer16.Error.MemberNotFound"},
      {"TooManyArguments", bus::kDispatchInterface, "Invoke",
       invokeArgs(kMoveFirst, kMethodFlag,
                  [](sd_bus_message* m) {
                    AppendQv(m, 2, "n", [](sd_bus_message* v) {
                      const int16_t one = 1;
                      bus::Check(sd_bus_message_append_basic(v, 'n', &one), "n");
                    });
                  }),
       "TesselServer16.Error.BadParamCount"},
      {"NoSuchInstance", bus::kTypedInterface, "FieldCount", none,
       "org.freedesktop.DBus.Error.UnknownObject"},
  };
  for (const Bad& b : bad) {
    const std::string path = std::string(b.name) == "NoSuchInstance" ? "/TesselServer16/tessel/999" : own;
    const Reply r = RawCall(attacker, path, b.iface, b.member, b.body);
    EXPECT_FALSE(r.ok()) << b.name << " was answered as if it were sound";
    if (b.expected != nullptr) {
      EXPECT_EQ(r.errorName, b.expected) << b.name;
    }
  }
  // The refused calls ran nothing: the attacker's own instance still has no
  // database open, as before.
  EXPECT_EQ(Typed(attacker, own, "FieldCount", InvokeKind::kMethod).errorName,
            "TesselServer16.Error.N220");
  ExpectVictimUntouched();
}

TEST_F(HostileClient, HugeTextsAndArraysAreRefusedAndMemoryStaysBounded) {
  bus::Bus attacker = bus_.Connect();
  const std::string own = CreateInstance(attacker);
  const std::string huge(4 << 20, 'x');
  const auto abuse = [&] {
    // A name far past any path the host takes.
    EXPECT_FALSE(Typed(attacker, own, "OpenDataBase", InvokeKind::kMethod, {huge}).errorName.empty());
    // A text far wider than the field, and a search item as large.
    ASSERT_EQ(Typed(attacker, own, "OpenDataBase", InvokeKind::kMethod, {file_}).errorName, "");
    EXPECT_EQ(Typed(attacker, own, "Field", InvokeKind::kPropertyPut, {"City", huge}).errorName,
              "TesselServer16.Error.N310");
    const Outcome find =
        Typed(attacker, own, "FindFirst", InvokeKind::kMethod, {"City", "HASLIKE", huge});
    EXPECT_EQ(find.errorName, "");
    EXPECT_EQ(Typed(attacker, own, "NoMatch", InvokeKind::kPropertyGet).result.i2(), -1);
    // A field name of 4 MB.
    EXPECT_EQ(Typed(attacker, own, "Field", InvokeKind::kPropertyGet, {huge}).errorName,
              "TesselServer16.Error.N240");
    // 50,000 arguments to a member that takes none.
    const Reply many = Invoke(attacker, own, kMoveFirst, kMethodFlag, [](sd_bus_message* m) {
      for (int i = 0; i < 50000; ++i) {
        AppendQv(m, 0, "y", [](sd_bus_message* v) {
          const uint8_t z = 0;
          bus::Check(sd_bus_message_append_basic(v, 'y', &z), "y");
        });
      }
    });
    EXPECT_EQ(many.errorName, "TesselServer16.Error.BadParamCount");
    // 50,000 names to look up.
    const Reply names = RawCall(attacker, own, bus::kDispatchInterface, "GetIDsOfNames",
                                [](sd_bus_message* m) {
                                  bus::Check(sd_bus_message_open_container(m, 'a', "s"), "open");
                                  for (int i = 0; i < 50000; ++i) AppendText(m, "FieldCount");
                                  bus::Check(sd_bus_message_close_container(m), "close");
                                });
    EXPECT_EQ(names.errorName, "TesselServer16.Error.UnknownName");
    ASSERT_EQ(Typed(attacker, own, "CloseDataBase", InvokeKind::kMethod).errorName, "");
  };
  ExpectBoundedMemory(abuse, 3, 32 * 1024);
  ExpectVictimUntouched();
}

TEST_F(HostileClient, CallsOnAnotherConnectionsInstanceAreDeniedAndChangeNothing) {
  bus::Bus attacker = bus_.Connect();
  const std::vector<Step> steps = {
      {"Record", InvokeKind::kPropertyPut, {int32_t{1}}},
      {"Field", InvokeKind::kPropertyPut, {"City", "stolen"}},
      {"Update", InvokeKind::kMethod, {}},
      {"AddNew", InvokeKind::kMethod, {}},
      {"MoveLast", InvokeKind::kMethod, {}},
      {"FindFirst", InvokeKind::kMethod, {"City", "=", "Paris"}},
      {"CloseDataBase", InvokeKind::kMethod, {}},
      {"StartCreate", InvokeKind::kMethod, {}},
      {"CreateDataBase", InvokeKind::kMethod, {file_, int16_t{-1}}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(CallTyped(attacker, path_, s).errorName, kAccessDenied) << s.name;
    EXPECT_EQ(CallInvoke(attacker, path_, s).errorName, kAccessDenied) << s.name;
  }
  for (const char* member : {"Release", "GetErrorInfo"}) {
    EXPECT_EQ(Call(attacker, path_, bus::kObjectInterface, member).errorName, kAccessDenied);
  }
  EXPECT_EQ(Call(attacker, path_, bus::kDispatchInterface, "GetTypeInfo").errorName, kAccessDenied);
  ExpectVictimUntouched();
}

TEST_F(HostileClient, ThousandsOfAbandonedInstancesAreReleasedWithTheirClient) {
  const auto abuse = [&] {
    bus::Bus attacker = bus_.Connect();
    std::string last;
    for (int i = 0; i < 2000; ++i) {
      last = CreateInstance(attacker);
      if (i % 100 == 0) {
        ASSERT_EQ(Typed(attacker, last, "OpenDataBase", InvokeKind::kMethod, {file_}).errorName, "");
      }
    }
    // The client goes without releasing anything; its instances go with it.
    attacker = bus::Bus();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string gone;
    while (std::chrono::steady_clock::now() < deadline) {
      gone = Call(victim_, last, "org.freedesktop.DBus.Introspectable", "Introspect").errorName;
      if (gone == "org.freedesktop.DBus.Error.UnknownObject") break;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(gone, "org.freedesktop.DBus.Error.UnknownObject");
  };
  ExpectBoundedMemory(abuse, 3, 16 * 1024);
  ExpectVictimUntouched();
}

// Whether this build (and so the server it starts) allocates through
// AddressSanitizer, whose allocator keeps freed memory in its size classes
// whatever the server asks of the system's allocator.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(HostileClient, AConnectionsMemoryIsReturnedWhenItGoes) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps what is freed";
  // A connection with a thousand instances, each with a definition of wide
  // fields; it leaves without releasing anything. Returns the server's
  // resident memory while it was there.
  const auto visit = [&] {
    long held = 0;
    bus::Bus attacker = bus_.Connect();
    std::string last;
    for (int i = 0; i < 1000; ++i) {
      last = CreateInstance(attacker);
      EXPECT_EQ(Typed(attacker, last, "StartCreate", InvokeKind::kMethod).errorName, "");
      for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(Typed(attacker, last, "AddField", InvokeKind::kMethod,
                        {"F" + std::to_string(f), int16_t{10}, int16_t{4000}})
                      .errorName, "");
      }
    }
    held = RssKb(server_);
    attacker = bus::Bus();
    // The last instance is gone once another connection's call on it says so.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline &&
           Call(victim_, last, "org.freedesktop.DBus.Introspectable", "Introspect").errorName !=
               "org.freedesktop.DBus.Error.UnknownObject")
      std::this_thread::sleep_for(20ms);
    // One more call runs the serving loop past the release, to the trim.
    ExpectVictimUntouched();
    return held;
  };
  // The first visit also warms what the server keeps for good (the worker
  // threads' stacks among it).
  visit();
  const long before = RssKb(server_);
  const long held = visit();
  const long after = RssKb(server_);
  std::printf("server resident memory: %ld kB before, %ld kB with the connection, %ld kB after\n",
              before, held, after);
  ASSERT_GT(held - before, 2 * 1024) << "the connection took too little to tell, or the first visit's memory was kept";
  EXPECT_LE(after - before, (held - before) / 4) << "the connection's memory stayed";
}

// A client in a process of its own floods the server with calls it never
// waits for, on its own instance and on the victim's; then it leaves, or
// stays connected until it is killed.
pid_t StartFlood(const PrivateBus& bus, const std::string& victimPath, int calls, bool stay) {
  const pid_t child = fork();
  if (child != 0) return child;
  try {
    bus::Bus b = bus.Connect();
    const std::string own = CreateInstance(b);
    for (int i = 0; i < calls; ++i) {
      sd_bus_message* m = nullptr;
      const std::string& path = i % 4 == 0 ? victimPath : own;
      bus::Check(sd_bus_message_new_method_call(b.get(), &m, bus::kBusName, path.c_str(),
                                                bus::kTypedInterface, i % 2 ? "MoveNext" : "FieldCount"),
                 "new");
      bus::MessagePtr hold(m);
      bus::Check(sd_bus_send(b.get(), m, nullptr), "send");
      if (i % 256 == 0) sd_bus_flush(b.get());
    }
    sd_bus_flush(b.get());
    while (stay) pause();
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

TEST_F(HostileClient, AFloodOfCallsAndAClientKilledMidFloodLeaveOthersServed) {
  const auto flood = [&] {
    const pid_t finishing = StartFlood(bus_, path_, 20000, false);
    const pid_t killed = StartFlood(bus_, path_, 20000, true);
    std::this_thread::sleep_for(300ms);
    // While both flood, the victim is still answered.
    const Outcome during = Typed(victim_, path_, "Record", InvokeKind::kPropertyGet);
    EXPECT_EQ(during.errorName, "");
    EXPECT_EQ(during.result.i4(), 2);
    kill(killed, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_EQ(waitpid(finishing, &status, 0), finishing);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  ExpectBoundedMemory(flood, 2, 16 * 1024);
  ExpectVictimUntouched();
  EXPECT_TRUE(RssKb(server_) > 0) << "the server did not survive the flood";
}

TEST_F(HostileClient, TheServerEndsWhenTheLastInstanceIsGoneAfterTheAbuse) {
  {
    bus::Bus attacker = bus_.Connect();
    for (int i = 0; i < 50; ++i) (void)CreateInstance(attacker);
    const std::string own = CreateInstance(attacker);
    EXPECT_FALSE(RawCall(attacker, own, bus::kTypedInterface, "put_Record",
                         [](sd_bus_message* m) { AppendText(m, "x"); })
                     .ok());
    EXPECT_EQ(Call(attacker, path_, bus::kObjectInterface, "Release").errorName, kAccessDenied);
  }  // the attacker leaves with its instances
  ExpectVictimUntouched();
  ASSERT_TRUE(Call(victim_, path_, bus::kObjectInterface, "Release").ok());
  EXPECT_TRUE(WaitProcessGone(server_, 5s)) << "the server outlived its instances";
}

}  // namespace
}  // namespace tessel::testing
