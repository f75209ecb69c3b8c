// One client trying to hurt another through the server they share: forged
// bus signals, introspection of others' instances, relative paths, resource
// limits, long calls. Beside every attack a bystander keeps a database open
// at a record, and is checked for its state afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <memory>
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

Outcome Typed(const bus::Bus& b, const std::string& path, const std::string& name,
              InvokeKind kind, std::vector<Variant> args = {}) {
  return CallTyped(b, path, Step{name, kind, std::move(args)});
}

// The unique name of the connection that owns `name`.
std::string OwnerOf(const bus::Bus& b, const char* name) {
  const Reply r = Call(b, bus::kFactoryPath, "org.freedesktop.DBus.Peer", "Ping");
  if (!r.ok()) throw std::runtime_error("the server does not answer: " + r.errorName);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int rc = sd_bus_call_method(b.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetNameOwner", &e, &reply, "s", name);
  sd_bus_error_free(&e);
  bus::Check(rc, "GetNameOwner");
  bus::MessagePtr hold(reply);
  const char* owner = nullptr;
  bus::Check(sd_bus_message_read(reply, "s", &owner), "read owner");
  return owner;
}

// The bystander: a database of three records, open at record 2.
class Trust : public ::testing::Test {
 protected:
  explicit Trust(PrivateBus::Options options = {}) : bus_(std::move(options)) {}

  void SetUp() override {
    bystander_ = bus_.Connect();
    path_ = CreateInstance(bystander_);
    server_ = bus_.OwnerPid(bus::kBusName);
    ASSERT_GT(server_, 0);
    file_ = (bus_.folder() / "bystander.tdb").string();
    const std::vector<Step> setup = {
        {"StartCreate", InvokeKind::kMethod, {}},
        {"AddField", InvokeKind::kMethod, {"City", int16_t{10}, int16_t{20}}},
        {"CreateDataBase", InvokeKind::kMethod, {file_, int16_t{0}}},
        {"OpenDataBase", InvokeKind::kMethod, {file_}},
    };
    for (const Step& s : setup) ASSERT_EQ(CallTyped(bystander_, path_, s).errorName, "") << s.name;
    for (const char* city : {"Paris", "Rome", "Oslo"}) {
      ASSERT_EQ(Typed(bystander_, path_, "AddNew", InvokeKind::kMethod).errorName, "");
      ASSERT_EQ(Typed(bystander_, path_, "Field", InvokeKind::kPropertyPut, {"City", city})
                    .errorName, "");
      ASSERT_EQ(Typed(bystander_, path_, "Update", InvokeKind::kMethod).errorName, "");
    }
    ASSERT_EQ(Typed(bystander_, path_, "Record", InvokeKind::kPropertyPut, {int32_t{2}}).errorName,
              "");
  }

  // The bystander is served by the same server, at record 2, Rome.
  void ExpectBystanderUntouched() {
    const Outcome record = Typed(bystander_, path_, "Record", InvokeKind::kPropertyGet);
    ASSERT_EQ(record.errorName, "") << record.errorMessage;
    EXPECT_EQ(record.result.i4(), 2);
    const Outcome city = Typed(bystander_, path_, "Field", InvokeKind::kPropertyGet, {"City"});
    ASSERT_EQ(city.errorName, "");
    EXPECT_EQ(city.result.text(), "Rome");
    EXPECT_EQ(Typed(bystander_, path_, "RecordCount", InvokeKind::kPropertyGet).result.i2(), 3);
    EXPECT_EQ(bus_.OwnerPid(bus::kBusName), server_) << "the server was replaced";
  }

  PrivateBus bus_;
  bus::Bus bystander_;
  std::string path_;
  std::string file_;
  pid_t server_ = 0;
};

// A NameOwnerChanged that claims the bystander has left the bus, sent by a
// client: straight to the server, or to everyone.
void SendForgedDeparture(const bus::Bus& from, const std::string& victim,
                         const std::string& destination) {
  sd_bus_message* raw = nullptr;
  bus::Check(sd_bus_message_new_signal(from.get(), &raw, "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameOwnerChanged"),
             "new signal");
  bus::MessagePtr m(raw);
  bus::Check(sd_bus_message_append(raw, "sss", victim.c_str(), victim.c_str(), ""), "append");
  if (!destination.empty())
    bus::Check(sd_bus_message_set_destination(raw, destination.c_str()), "destination");
  bus::Check(sd_bus_send(from.get(), raw, nullptr), "send");
  bus::Check(sd_bus_flush(from.get()), "flush");
}

TEST_F(Trust, AForgedDepartureSignalReleasesNothing) {
  const std::string victim = bystander_.UniqueName();
  const std::string server = OwnerOf(bystander_, bus::kBusName);
  bus::Bus attacker = bus_.Connect();
  for (const std::string& destination : {server, std::string()}) {
    SCOPED_TRACE(destination.empty() ? "broadcast" : "directed");
    SendForgedDeparture(attacker, victim, destination);
    // A call from the same connection is delivered after the signal: once
    // it is answered the server has seen the signal.
    ASSERT_TRUE(Call(attacker, bus::kFactoryPath, "org.freedesktop.DBus.Peer", "Ping").ok());
    ExpectBystanderUntouched();
  }
}

// The child nodes an introspection of `path` lists.
std::vector<std::string> ChildNodes(const bus::Bus& b, const char* path) {
  Reply r = Call(b, path, "org.freedesktop.DBus.Introspectable", "Introspect");
  if (!r.ok()) throw std::runtime_error("Introspect: " + r.errorName);
  const char* xml = nullptr;
  bus::Check(sd_bus_message_read(r.message.get(), "s", &xml), "read xml");
  std::vector<std::string> nodes;
  const std::string doc = xml;
  const std::string open = "<node name=\"";
  for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1)) {
    const size_t from = at + open.size();
    nodes.push_back(doc.substr(from, doc.find('"', from) - from));
  }
  if (doc.find("\"CreateInstance\"") == std::string::npos)
    throw std::runtime_error("the factory's document lacks CreateInstance");
  return nodes;
}

TEST_F(Trust, IntrospectingTheFactoryShowsOnlyTheCallersOwnInstances) {
  bus::Bus other = bus_.Connect();
  std::vector<std::string> theirs;
  for (int i = 0; i < 11; ++i) theirs.push_back(CreateInstance(other));
  const std::string second = CreateInstance(bystander_);
  const auto number = [](const std::string& path) {
    return path.substr(std::string(bus::kInstancePathPrefix).size());
  };
  // In creation order: 12 after 1, though it sorts before it as text.
  EXPECT_EQ(ChildNodes(bystander_, bus::kFactoryPath),
            (std::vector<std::string>{number(path_), number(second)}));
  std::vector<std::string> expected;
  for (const std::string& p : theirs) expected.push_back(number(p));
  EXPECT_EQ(ChildNodes(other, bus::kFactoryPath), expected);
  bus::Bus stranger = bus_.Connect();
  EXPECT_EQ(ChildNodes(stranger, bus::kFactoryPath), std::vector<std::string>{});
  ExpectBystanderUntouched();
}

TEST_F(Trust, ARelativePathIsRefusedAndNamesNoFileInTheServersFolder) {
  bus::Bus client = bus_.Connect();
  const std::string own = CreateInstance(client);
  const std::string name = "tessel-relative-" + std::to_string(getpid()) + ".tdb";
  const std::vector<Step> steps = {
      {"StartCreate", InvokeKind::kMethod, {}},
      {"AddField", InvokeKind::kMethod, {"City", int16_t{10}, int16_t{5}}},
  };
  for (const Step& s : steps) ASSERT_EQ(CallTyped(client, own, s).errorName, "");
  for (const Step& s : {Step{"CreateDataBase", InvokeKind::kMethod, {name, int16_t{0}}},
                        Step{"OpenDataBase", InvokeKind::kMethod, {name}},
                        Step{"OpenDataBase", InvokeKind::kMethod, {"../" + name}}}) {
    for (const Outcome& o : {CallTyped(client, own, s), CallInvoke(client, own, s)}) {
      EXPECT_EQ(o.errorName, "TesselServer16.Error.RelativePath") << s.name;
      EXPECT_NE(o.errorMessage.find(s.args[0].text()), std::string::npos)
          << o.errorMessage;
    }
  }
  const fs::path serverFolder = fs::read_symlink("/proc/" + std::to_string(server_) + "/cwd");
  EXPECT_FALSE(fs::exists(serverFolder / name));
  // Refused before the member ran: the definition is still there to use.
  const std::string file = (bus_.folder() / name).string();
  EXPECT_EQ(Typed(client, own, "CreateDataBase", InvokeKind::kMethod, {file, int16_t{0}}).errorName,
            "");
  ExpectBystanderUntouched();
}

// Calls sent without waiting, on any number of connections; the replies
// are numbered in the order they arrive.
class Pending {
 public:
  struct Answer {
    std::string errorName;
    int order = 0;  // 0 while unanswered
  };

  // Sends the step's typed call; the index of its answer.
  size_t Send(const bus::Bus& b, const std::string& path, const Step& step) {
    bus::MessagePtr m = TypedCallMessage(b, path, step);
    answers_.push_back(std::make_unique<Entry>(Entry{{}, this}));
    sd_bus_slot* slot = nullptr;
    bus::Check(sd_bus_call_async(b.get(), &slot, m.get(), &OnReply, answers_.back().get(), 0),
               "send");
    answers_.back()->slot = bus::Slot(slot);
    return answers_.size() - 1;
  }
  // Reads what has arrived on `b` without waiting.
  void Poll(const bus::Bus& b) {
    while (bus::Check(sd_bus_process(b.get(), nullptr), "process") > 0) {
    }
  }
  // Waits on `b` until answer `i` has arrived.
  void WaitFor(const bus::Bus& b, size_t i) {
    while (answers_[i]->answer.order == 0) {
      Poll(b);
      if (answers_[i]->answer.order == 0) bus::Check(sd_bus_wait(b.get(), 100'000), "wait");
    }
  }
  const Answer& operator[](size_t i) const { return answers_[i]->answer; }

 private:
  struct Entry {
    Answer answer;
    Pending* owner;
    bus::Slot slot;
  };
  static int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* e = static_cast<Entry*>(userdata);
    const sd_bus_error* error = sd_bus_message_get_error(m);
    e->answer.errorName = error != nullptr && error->name != nullptr ? error->name : "";
    e->answer.order = ++e->owner->answered_;
    return 0;
  }
  std::vector<std::unique_ptr<Entry>> answers_;
  int answered_ = 0;
};

// A database of one wide text field, made sparse to `bytes`: a find over
// it reads every record, all blank, and takes a while.
std::string MakeLargeSparseDatabase(const bus::Bus& b, const std::string& path,
                                    const fs::path& folder, uintmax_t bytes) {
  const std::string file = (folder / "large.tdb").string();
  for (const Step& s : {Step{"StartCreate", InvokeKind::kMethod, {}},
                        Step{"AddField", InvokeKind::kMethod, {"City", int16_t{10}, int16_t{254}}},
                        Step{"CreateDataBase", InvokeKind::kMethod, {file, int16_t{0}}}}) {
    const Outcome o = CallTyped(b, path, s);
    if (!o.errorName.empty()) throw std::runtime_error(s.name + ": " + o.errorName);
  }
  const uintmax_t header = fs::file_size(file);
  fs::resize_file(file, header + (bytes - header) / 256 * 256);
  const Outcome open = CallTyped(b, path, {"OpenDataBase", InvokeKind::kMethod, {file}});
  if (!open.errorName.empty()) throw std::runtime_error("OpenDataBase: " + open.errorName);
  return file;
}

constexpr uintmax_t kLargeFile = uintmax_t{8} << 30;

TEST_F(Trust, ALongFindNeverHoldsUpAnotherConnectionsCalls) {
  bus::Bus attacker = bus_.Connect();
  sd_bus_set_method_call_timeout(attacker.get(), UINT64_MAX);
  const std::string own = CreateInstance(attacker);
  MakeLargeSparseDatabase(attacker, own, bus_.folder(), kLargeFile);
  Pending pending;
  const size_t find =
      pending.Send(attacker, own, {"FindFirst", InvokeKind::kMethod, {"City", "=", "nowhere"}});
  sd_bus_flush(attacker.get());
  // Each of the bystander's calls is answered while the find still runs.
  for (int i = 0; i < 20; ++i) {
    ExpectBystanderUntouched();
    pending.Poll(attacker);
    ASSERT_EQ(pending[find].order, 0) << "the find ended before the bystander's call " << i
                                      << "; a larger file would show the wait";
  }
}

TEST_F(Trust, CallsOfOneInstanceRunInTheOrderSent) {
  bus::Bus client = bus_.Connect();
  sd_bus_set_method_call_timeout(client.get(), UINT64_MAX);
  const std::string own = CreateInstance(client);
  MakeLargeSparseDatabase(client, own, bus_.folder(), uintmax_t{16} << 20);
  Pending pending;
  // A long find, then calls that must see what it left, sent without
  // waiting; and a failing call followed by the record of its error.
  const size_t find =
      pending.Send(client, own, {"FindFirst", InvokeKind::kMethod, {"City", "=", "nowhere"}});
  const size_t noMatch = pending.Send(client, own, {"NoMatch", InvokeKind::kPropertyGet, {}});
  const size_t badOpen =
      pending.Send(client, own, {"OpenDataBase", InvokeKind::kMethod, {(bus_.folder() / "none").string()}});
  const size_t closed = pending.Send(client, own, {"FieldCount", InvokeKind::kMethod, {}});
  pending.WaitFor(client, closed);
  EXPECT_EQ(pending[find].order, 1);
  EXPECT_EQ(pending[noMatch].order, 2);
  EXPECT_EQ(pending[badOpen].order, 3);
  EXPECT_NE(pending[badOpen].errorName, "");
  // The failed open closed the database before its checks.
  EXPECT_EQ(pending[closed].errorName, "TesselServer16.Error.N220");
  EXPECT_EQ(pending[closed].order, 4);
  ExpectBystanderUntouched();
}

// Small limits, set through the server's settings.
class TrustLimits : public Trust {
 protected:
  TrustLimits()
      : Trust({.serverEnvironment = {{"TESSEL_MAX_INSTANCES", "3"},
                                     {"TESSEL_MAX_OPEN_DATABASES", "2"},
                                     {"TESSEL_MAX_DEFINED_FIELDS", "5"},
                                     {"TESSEL_MAX_QUEUED_CALLS", "8"},
                                     {"TESSEL_MAX_RUNNING_CALLS", "1"}}}) {}
};

constexpr const char* kLimitReached = "TesselServer16.Error.LimitReached";

TEST_F(TrustLimits, InstancesPastTheLimitAreRefusedForThatConnectionAlone) {
  bus::Bus attacker = bus_.Connect();
  std::vector<std::string> own;
  for (int i = 0; i < 3; ++i) own.push_back(CreateInstance(attacker));
  const Reply refused = Call(attacker, bus::kFactoryPath, bus::kFactoryInterface, "CreateInstance");
  EXPECT_EQ(refused.errorName, kLimitReached);
  EXPECT_NE(refused.errorMessage.find("TESSEL_MAX_INSTANCES"), std::string::npos)
      << refused.errorMessage;
  // Others still get theirs; a release makes room again.
  EXPECT_NO_THROW(CreateInstance(bystander_));
  ASSERT_TRUE(Call(attacker, own[0], bus::kObjectInterface, "Release").ok());
  EXPECT_NO_THROW(CreateInstance(attacker));
  ExpectBystanderUntouched();
}

TEST_F(TrustLimits, OpenDatabasesAndDefinedFieldsPastTheLimitAreRefused) {
  bus::Bus attacker = bus_.Connect();
  std::vector<std::string> own;
  for (int i = 0; i < 3; ++i) own.push_back(CreateInstance(attacker));
  const Step open{"OpenDataBase", InvokeKind::kMethod, {file_}};
  ASSERT_EQ(CallTyped(attacker, own[0], open).errorName, "");
  ASSERT_EQ(CallTyped(attacker, own[1], open).errorName, "");
  const Outcome third = CallTyped(attacker, own[2], open);
  EXPECT_EQ(third.errorName, kLimitReached);
  EXPECT_NE(third.errorMessage.find("TESSEL_MAX_OPEN_DATABASES"), std::string::npos);
  // Opening again where one is open takes nothing more; closing gives back.
  EXPECT_EQ(CallTyped(attacker, own[1], open).errorName, "");
  ASSERT_EQ(Typed(attacker, own[1], "CloseDataBase", InvokeKind::kMethod).errorName, "");
  EXPECT_EQ(CallTyped(attacker, own[2], open).errorName, "");

  // A definition of five fields fills the connection's allowance.
  ASSERT_EQ(Typed(attacker, own[1], "StartCreate", InvokeKind::kMethod).errorName, "");
  for (int i = 0; i < 5; ++i) {
    const Outcome added = Typed(attacker, own[1], "AddField", InvokeKind::kMethod,
                                {"F" + std::to_string(i), int16_t{3}, int16_t{0}});
    ASSERT_EQ(added.errorName, "") << i;
  }
  const Outcome sixth =
      Typed(attacker, own[1], "AddField", InvokeKind::kMethod, {"G", int16_t{3}, int16_t{0}});
  EXPECT_EQ(sixth.errorName, kLimitReached);
  EXPECT_NE(sixth.errorMessage.find("TESSEL_MAX_DEFINED_FIELDS"), std::string::npos);
  // The refused call ran nothing: the file has the five fields, after the
  // Deleted field that every record starts with.
  const std::string made = (bus_.folder() / "made.tdb").string();
  ASSERT_EQ(Typed(attacker, own[0], "CloseDataBase", InvokeKind::kMethod).errorName, "");
  EXPECT_EQ(Typed(attacker, own[1], "CreateDataBase", InvokeKind::kMethod, {made, int16_t{0}})
                .errorName, "");
  EXPECT_EQ(Typed(attacker, own[1], "OpenDataBase", InvokeKind::kMethod, {made}).errorName, "");
  EXPECT_EQ(Typed(attacker, own[1], "FieldCount", InvokeKind::kMethod).result.i2(), 6);

  // The bystander has an allowance of its own.
  const std::string path = CreateInstance(bystander_);
  EXPECT_EQ(Typed(bystander_, path, "StartCreate", InvokeKind::kMethod).errorName, "");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Typed(bystander_, path, "AddField", InvokeKind::kMethod,
                    {"B" + std::to_string(i), int16_t{3}, int16_t{0}})
                  .errorName, "");
  ExpectBystanderUntouched();
}

TEST_F(TrustLimits, CallsPastTheQueueLimitAreRefusedAtOnce) {
  bus::Bus attacker = bus_.Connect();
  sd_bus_set_method_call_timeout(attacker.get(), UINT64_MAX);
  const std::string own = CreateInstance(attacker);
  MakeLargeSparseDatabase(attacker, own, bus_.folder(), kLargeFile);
  Pending pending;
  const size_t find =
      pending.Send(attacker, own, {"FindFirst", InvokeKind::kMethod, {"City", "=", "nowhere"}});
  std::vector<size_t> behind;
  for (int i = 0; i < 20; ++i)
    behind.push_back(pending.Send(attacker, own, {"RecordCount", InvokeKind::kPropertyGet, {}}));
  // Seven wait behind the find; the other thirteen are refused while it runs.
  pending.WaitFor(attacker, behind.back());
  int refused = 0;
  for (size_t i : behind) {
    if (pending[i].order == 0) continue;
    EXPECT_EQ(pending[i].errorName, kLimitReached);
    ++refused;
  }
  EXPECT_EQ(refused, 13);
  EXPECT_EQ(pending[find].order, 0) << "the find ended too soon to show the queue";
  ExpectBystanderUntouched();
}

TEST_F(TrustLimits, AConnectionRunsNoMoreCallsAtOnceThanItsShare) {
  bus::Bus attacker = bus_.Connect();
  sd_bus_set_method_call_timeout(attacker.get(), UINT64_MAX);
  const std::string scanning = CreateInstance(attacker), other = CreateInstance(attacker);
  MakeLargeSparseDatabase(attacker, scanning, bus_.folder(), uintmax_t{16} << 20);
  Pending pending;
  const size_t find = pending.Send(attacker, scanning,
                                   {"FindFirst", InvokeKind::kMethod, {"City", "=", "nowhere"}});
  const size_t quick = pending.Send(attacker, other, {"StartCreate", InvokeKind::kMethod, {}});
  // The bystander is served while the attacker's second call waits its turn.
  ExpectBystanderUntouched();
  pending.WaitFor(attacker, quick);
  EXPECT_EQ(pending[find].order, 1) << "a second call of the connection ran beside the first";
  EXPECT_EQ(pending[quick].order, 2);
  EXPECT_EQ(pending[quick].errorName, "");
}

// One worker for every connection: whatever holds it holds up everyone.
class TrustOneWorker : public Trust {
 protected:
  TrustOneWorker() : Trust({.serverEnvironment = {{"TESSEL_WORKER_THREADS", "1"}}}) {}
};

TEST_F(TrustOneWorker, AFindWhoseClientLeftStopsAndFreesItsWorker) {
  {
    bus::Bus attacker = bus_.Connect();
    const std::string own = CreateInstance(attacker);
    MakeLargeSparseDatabase(attacker, own, bus_.folder(), kLargeFile);
    Pending pending;
    pending.Send(attacker, own, {"FindFirst", InvokeKind::kMethod, {"City", "=", "nowhere"}});
    sd_bus_flush(attacker.get());
  }  // the attacker leaves in the middle of its find
  // The bystander's calls need the one worker: they are answered once the
  // find has stopped, long before it would have ended.
  ExpectBystanderUntouched();
}

// Appends one record after another until a call fails; the error name.
std::string AppendUntilRefused(const bus::Bus& b, const std::string& path, int most) {
  for (int i = 0; i < most; ++i) {
    for (const Step& s : {Step{"AddNew", InvokeKind::kMethod, {}},
                          Step{"Field", InvokeKind::kPropertyPut, {"City", "x"}},
                          Step{"Update", InvokeKind::kMethod, {}}}) {
      const Outcome o = CallTyped(b, path, s);
      if (!o.errorName.empty()) return o.errorName;
    }
  }
  return "";
}

TEST(FileSizeLimit, AnAppendAtTheLimitIsADiskFullAndTheServerLivesOn) {
  constexpr uint64_t kLimit = 4100;
  PrivateBus bus({.fileSizeLimit = kLimit});
  bus::Bus bystander = bus.Connect(), writer = bus.Connect();
  const std::string mine = CreateInstance(bystander);
  const pid_t server = bus.OwnerPid(bus::kBusName);
  const std::string theirs = CreateInstance(writer);

  // A file of one text field, its header measured; then two widths, one
  // whose records end exactly at the limit and one whose last record
  // crosses it.
  const auto create = [&](const std::string& name, int16_t width) {
    const std::string file = (bus.folder() / name).string();
    for (const Step& s : {Step{"StartCreate", InvokeKind::kMethod, {}},
                          Step{"AddField", InvokeKind::kMethod, {"City", int16_t{10}, width}},
                          Step{"CreateDataBase", InvokeKind::kMethod, {file, int16_t{0}}},
                          Step{"OpenDataBase", InvokeKind::kMethod, {file}}})
      EXPECT_EQ(CallTyped(writer, theirs, s).errorName, "") << s.name;
    return file;
  };
  const std::string probe = create("probe.tdb", 1);
  const uint64_t header = fs::file_size(probe);
  uint64_t onBoundary = 0;
  for (uint64_t record = 20; record * 3 < kLimit - header && onBoundary == 0; ++record)
    if ((kLimit - header) % record == 0) onBoundary = record;
  ASSERT_NE(onBoundary, 0u);
  const uint64_t crossing = onBoundary + 1;
  ASSERT_NE((kLimit - header) % crossing, 0u);

  ASSERT_EQ(CallTyped(bystander, mine, {"OpenDataBase", InvokeKind::kMethod, {probe}}).errorName,
            "");
  for (const uint64_t record : {onBoundary, crossing}) {
    SCOPED_TRACE("record length " + std::to_string(record));
    const std::string file =
        create("limit" + std::to_string(record) + ".tdb", static_cast<int16_t>(record - 2));
    EXPECT_EQ(AppendUntilRefused(writer, theirs, 1000), "TesselServer16.Error.N61");
    const uint64_t whole = (kLimit - header) / record;
    EXPECT_EQ(fs::file_size(file), header + whole * record) << "part of a record stayed";
    EXPECT_EQ(Typed(writer, theirs, "RecordCount", InvokeKind::kPropertyGet).result.i2(),
              static_cast<int16_t>(whole));
  }
  EXPECT_EQ(bus.OwnerPid(bus::kBusName), server) << "the limit ended the server";
  const Outcome count = Typed(bystander, mine, "RecordCount", InvokeKind::kPropertyGet);
  EXPECT_EQ(count.errorName, "");
  EXPECT_EQ(count.result.i2(), 0);
}

}  // namespace
}  // namespace tessel::testing
