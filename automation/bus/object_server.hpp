// Serves one creatable class on a bus: the class factory object, one object
// per instance with the typed entries, the late-bound Dispatch entries and
// the Object entries (error info, release).
//
// Every call on an instance is checked against the connection that created
// it; any other connection is refused with AccessDenied and nothing changes.
// An instance is released by its Release() or when the creating connection
// leaves the bus. Releasing calls no member of the object: it drops the last
// reference, and the object's destructor gives back what it holds (a file it
// left open), so a long-lived server does not keep the files of released
// instances.
//
// Calls of an instance's members run on worker threads, so that a long call
// of one instance never holds up another's; the calls of one instance run
// one at a time, in the order they arrived (GetErrorInfo and Release wait
// their turn with them). The reply is sent from the bus thread when the call
// ends. Each connection is held to limits: instances, calls waiting or
// running, calls running at once, and what its objects hold (open
// databases, fields being defined). A call past a limit is refused with
// LimitReached and runs nothing; other connections are never affected.
//
// Invariant: no instance is destroyed while one of its own handlers runs or
// one of its calls runs on a worker. A released instance leaves the bus at
// once (later calls on its path fail with UnknownObject) but its memory
// lives until CollectReleased(), which the serving loop calls between
// dispatches, and until its running call has ended.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.hpp"
#include "automation/bus/bus.hpp"
#include "automation/bus/error_names.hpp"
#include "automation/bus/typed_methods.hpp"
#include "automation/bus/worker_pool.hpp"
#include "automation/dispatch/member.hpp"
#include "tessel/error.hpp"

namespace tessel::bus {

// A call refused before it reaches the object: the D-Bus error and its
// message.
struct Refusal {
  std::string errorName;
  std::string message;
};

// What one object holds that the limits count.
struct Usage {
  size_t openDatabases = 0;
  size_t definedFields = 0;
};

// The most one connection may have or hold; each names the setting that
// changes it, for the refusal's message.
struct ConnectionLimit {
  size_t most;
  const char* setting;
};
struct ConnectionLimits {
  ConnectionLimit instances{1024, ""};
  ConnectionLimit queuedCalls{1024, ""};  // waiting or running
  ConnectionLimit runningCalls{4, ""};    // on workers at once
  ConnectionLimit openDatabases{256, ""};
  ConnectionLimit definedFields{65536, ""};
};

inline constexpr std::string_view kLimitReachedWord = "LimitReached";
inline constexpr const char* kErrorLimitReached = kServerError<kLimitReachedWord>;

class ObjectServer {
 public:
  // Makes one new object of the class; its handlers receive its pointer.
  using Factory = std::function<std::shared_ptr<void>()>;
  // Looks at a call's arguments, in declared order, before the member runs;
  // a refusal is the reply and nothing of the object runs.
  using CallCheck =
      std::function<std::optional<Refusal>(const dispatch::MemberDesc&, std::span<const Variant>)>;

  // `iface` and the bus must outlive the server. `typeLibrary` is what
  // GetTypeInfo answers.
  ObjectServer(sd_bus* bus, const dispatch::InterfaceDesc& iface, Factory create,
               Bytes typeLibrary);
  ~ObjectServer();
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // Publishes the class factory and starts watching for vanished clients.
  // Call before taking the well-known name, so that no client's departure
  // can be missed.
  void Start();

  // Runs when the last live instance is released, before the reply to the
  // Release() that released it is sent. The serving loop gives up the bus
  // name here: a client that then asks for a new instance reaches a new
  // server instead of this one, which is about to end.
  void OnLastRelease(std::function<void()> hook) { onLastRelease_ = std::move(hook); }

  void SetCallCheck(CallCheck check) { callCheck_ = std::move(check); }
  // Runs on the bus thread when an instance is released, with its object;
  // a call of the object may still be running on a worker (nobody waits for
  // its reply any more: the hook may make it end early).
  void OnRelease(std::function<void(void* object)> hook) { onRelease_ = std::move(hook); }

  // What an object holds now; called on the thread that just ran its call.
  using UsageProbe = std::function<Usage(const void* object)>;
  // The most an object may hold once a call of `member` has run, given what
  // it holds now.
  using UsageBound = std::function<Usage(const dispatch::MemberDesc& member, Usage now)>;
  void SetLimits(const ConnectionLimits& limits, UsageProbe probe, UsageBound bound);
  // Worker threads for the members' calls (started by Start()).
  void SetWorkers(size_t threads) { workerCount_ = threads; }

  // Readable when calls have ended whose replies wait for RunFinished().
  int WakeFd() const noexcept;
  // Sends the replies of the calls that have ended and starts the next ones.
  void RunFinished();
  // Calls still running on workers.
  size_t RunningCalls() const noexcept;
  // For an end of the process while calls still run: the workers are left
  // to end with it (nobody waits for those calls any more).
  void AbandonWorkers() noexcept;

  size_t InstanceCount() const noexcept { return live_.size(); }
  bool EverCreated() const noexcept { return nextNumber_ > 1; }
  // Destroys the instances released since the last call. Never call it from
  // a handler.
  void CollectReleased() noexcept;

  // The introspection document of every instance.
  const std::string& InstanceXml() const noexcept { return instanceXml_; }

 private:
  struct Instance;
  struct Call;
  struct Peer;
  using InstancePtr = std::shared_ptr<Instance>;

  static int OnCreateInstance(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnFactoryObject(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnInstanceObject(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnTyped(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnGetTypeInfoCount(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnGetTypeInfo(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnGetIDsOfNames(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnInvoke(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnRelease(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int OnGetErrorInfo(sd_bus_message* m, void* userdata, sd_bus_error* error);

  int CreateInstance(sd_bus_message* m);
  // Moves the instance out of the live map; it stays in memory until
  // CollectReleased(). Calls that waited behind are answered UnknownObject
  // when `answerWaiting` (their client is still there), else dropped.
  void Release(const std::string& path, bool answerWaiting);

  // Queues a call of the instance; the handler's return value.
  int Enqueue(Instance* inst, sd_bus_message* m, Call call, sd_bus_error* error);
  // Starts the instance's next calls while it has no call running.
  void Pump(const InstancePtr& inst);
  void Finished(const InstancePtr& inst, std::shared_ptr<Call> call, Usage held);
  static void Answer(Call& call);
  // The refusal of a call that would take the connection past a limit of
  // what its objects hold.
  std::optional<Refusal> OverLimit(const Peer& peer, Usage now, Usage after) const;
  void ForgetIfIdle(const std::string& owner);

  sd_bus* bus_;
  const dispatch::InterfaceDesc& iface_;
  Factory create_;
  std::function<void()> onLastRelease_;
  CallCheck callCheck_;
  std::function<void(void*)> onRelease_;
  Bytes typeLibrary_;

  // The vtables point into these; they never change after construction.
  std::vector<TypedMethod> typed_;
  std::unordered_map<std::string, const TypedMethod*> typedByName_;
  std::vector<sd_bus_vtable> typedVtable_;
  std::string instanceXml_;

  Slot factorySlot_;
  Slot factoryObjectSlot_;
  Slot ownerWatchSlot_;
  uint64_t nextNumber_ = 1;
  std::map<std::string, InstancePtr> live_;  // by object path
  std::vector<InstancePtr> released_;
  std::unordered_map<std::string, Peer> peers_;  // by unique name
  bool departed_ = false;  // a connection left since CollectReleased()

  ConnectionLimits limits_;
  UsageProbe probe_;
  UsageBound bound_;
  size_t workerCount_ = 4;
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace tessel::bus
