#include "automation/bus/object_server.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "automation/bus/error_names.hpp"
#include "automation/bus/introspection.hpp"
#include "automation/bus/names.hpp"
#include "automation/bus/wire_variant.hpp"
#include "automation/dispatch/invoke.hpp"
#include "automation/dispatch/names.hpp"
#include "base/codepage.hpp"

namespace tessel::bus {

using dispatch::InvokeStatus;
using dispatch::ValueType;

// One call of an instance, from its arrival to its reply.
struct ObjectServer::Call {
  MessagePtr request;
  // Runs on a worker; empty for a call answered on the bus thread alone.
  std::function<void()> work;
  // Runs on the bus thread after `work`: sends the reply, or fills the error
  // and returns its negative value.
  std::function<int(sd_bus_message* request, sd_bus_error* error)> reply;
  // The member the call runs, for the limits of what objects hold.
  const dispatch::MemberDesc* member = nullptr;
};

struct ObjectServer::Instance {
  ObjectServer* server = nullptr;
  std::string path;
  std::string owner;  // unique name of the creating connection
  std::shared_ptr<void> object;
  ErrorRecord lastError;  // all zero and empty until a member raises
  Slot objectSlot, typedSlot, dispatchSlot, objectIfaceSlot;

  // Bus thread only.
  std::deque<Call> waiting;  // in arrival order
  bool running = false;      // a call is on a worker
  bool parked = false;       // in its connection's list of instances held back
  bool released = false;
  Usage usage;     // what the object held after its last call
  Usage reserved;  // taken from the connection's limits while a call runs

  void DropSlots() noexcept {
    objectSlot.reset();
    typedSlot.reset();
    dispatchSlot.reset();
    objectIfaceSlot.reset();
  }
};

// One connection's share of the server. Bus thread only.
struct ObjectServer::Peer {
  size_t instances = 0;
  size_t calls = 0;    // waiting or running
  size_t running = 0;  // on workers
  Usage held;          // what its objects hold, with the running calls' reservations
  // Instances with a call ready that wait for one of the connection's
  // running calls to end.
  std::deque<std::weak_ptr<Instance>> parked;
};

namespace {

// The bus daemon's own name: the sender of the signals that tell us a
// connection has left.
constexpr const char* kBusDriver = "org.freedesktop.DBus";

// The entries of Dispatch and Object, and of the class factory. The vtables
// below and the introspection document are both written from these.
const FixedMethod kGetTypeInfoCount{"GetTypeInfoCount", {}, {{"count", "u"}}};
const FixedMethod kGetTypeInfo{"GetTypeInfo", {}, {{"typeLibrary", "ay"}}};
const FixedMethod kGetIDsOfNames{"GetIDsOfNames", {{"names", "as"}}, {{"ids", "ai"}}};
const FixedMethod kInvoke{"Invoke",
                          {{"dispid", "i"}, {"flags", "q"}, {"args", "a(qv)"}},
                          {{"result", "(qv)"}, {"args", "a(qv)"}}};
const FixedMethod kRelease{"Release", {}, {}};
const FixedMethod kGetErrorInfo{"GetErrorInfo",
                                {},
                                {{"number", "i"},
                                 {"source", "s"},
                                 {"description", "s"},
                                 {"helpFile", "s"},
                                 {"helpContext", "i"}}};
const FixedMethod kCreateInstance{"CreateInstance", {}, {{"instance", "o"}}};

const FixedMethod kDispatchMethods[] = {kGetTypeInfoCount, kGetTypeInfo, kGetIDsOfNames, kInvoke};
const FixedMethod kFactoryMethods[] = {kCreateInstance};
const FixedMethod kObjectMethods[] = {kRelease, kGetErrorInfo};

// Signatures kept alive for the static vtables.
struct Signatures {
  std::string in, out;
  explicit Signatures(const FixedMethod& m) : in(m.InSignature()), out(m.OutSignature()) {}
};

sd_bus_vtable Method(const char* member, const char* in, const char* out,
                     sd_bus_message_handler_t handler) {
  sd_bus_vtable v = SD_BUS_METHOD(member, in, out, handler, 0);
  return v;
}

sd_bus_vtable VtableStart() {
  sd_bus_vtable v = SD_BUS_VTABLE_START(0);
  return v;
}

sd_bus_vtable VtableEnd() {
  sd_bus_vtable v = SD_BUS_VTABLE_END;
  return v;
}

// Runs `body` so that no exception reaches sd-bus: transport failures and
// anything unexpected become a D-Bus error reply.
template <typename Body>
int Guarded(sd_bus_error* error, Body&& body) noexcept {
  try {
    return body();
  } catch (const WireTypeMismatch& e) {
    return sd_bus_error_set(error, kErrorTypeMismatch, e.what());
  } catch (const BusFailure& e) {
    return sd_bus_error_set_errno(error, e.code());
  } catch (const std::exception& e) {
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
  } catch (...) {
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "unexpected failure");
  }
}

// The sender check of every instance call.
// A call on an instance, guarded as Guarded guards it, and answered only
// when it comes from the connection that created the instance: every
// instance handler goes through here, so none can forget the check.
template <typename Inst, typename Body>
int OwnersCall(sd_bus_message* m, const Inst* inst, sd_bus_error* error, Body&& body) noexcept {
  return Guarded(error, [&] {
    const char* sender = sd_bus_message_get_sender(m);
    if (sender == nullptr || inst->owner != sender) {
      return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "This object belongs to another connection");
    }
    return body();
  });
}

void AppendTyped(sd_bus_message* reply, ValueType type, const Variant& v) {
  switch (type) {
    case ValueType::kVoid: return;
    case ValueType::kI2: {
      const int16_t x = v.ToI2();
      Check(sd_bus_message_append_basic(reply, 'n', &x), "append n");
      return;
    }
    case ValueType::kI4: {
      const int32_t x = v.ToI4();
      Check(sd_bus_message_append_basic(reply, 'i', &x), "append i");
      return;
    }
    case ValueType::kText:
      AppendWireText(reply, v.isText() ? v.text() : v.ToText());
      return;
    case ValueType::kVariant:
      AppendWireVariant(reply, v);
      return;
  }
}

Variant ReadTyped(sd_bus_message* m, ValueType type) {
  switch (type) {
    case ValueType::kI2: {
      int16_t x = 0;
      Check(sd_bus_message_read_basic(m, 'n', &x), "read n");
      return Variant(x);
    }
    case ValueType::kI4: {
      int32_t x = 0;
      Check(sd_bus_message_read_basic(m, 'i', &x), "read i");
      return Variant(x);
    }
    case ValueType::kText: return Variant(ReadWireText(m));
    case ValueType::kVariant: return ReadWireVariant(m);
    case ValueType::kVoid: break;
  }
  throw BusFailure("parameter of no type", -EINVAL);
}

// Appends the next argument to `args`. A text the code page cannot hold is
// kept as a placeholder and its index (the first such) in `refused`, for
// Invoke to answer with the parameter's own error once the call's member
// and argument count are known.
void ReadArgument(sd_bus_message* m, ValueType type, std::vector<Variant>& args, int& refused) {
  try {
    args.push_back(ReadTyped(m, type));
  } catch (const WireTextRefused&) {
    if (refused < 0) refused = static_cast<int>(args.size());
    args.emplace_back();
  }
}

// The error reply of a call that Invoke refused or whose member raised. A
// member's error is also kept for GetErrorInfo; a refusal leaves that alone.
int SetInvokeError(const dispatch::InvokeResult& res, ErrorRecord& lastError, sd_bus_error* error) {
  switch (res.status) {
    case InvokeStatus::kException:
      lastError = res.error;
      return SetRecordError(error, res.error);
    case InvokeStatus::kMemberNotFound:
      return sd_bus_error_set(error, kErrorMemberNotFound, "Member not found");
    case InvokeStatus::kBadParamCount:
      return sd_bus_error_set(error, kErrorBadParamCount, "Invalid number of parameters");
    case InvokeStatus::kTypeMismatch:
      return sd_bus_error_set(error, kErrorTypeMismatch, "Type mismatch");
    case InvokeStatus::kOk:
      break;
  }
  return 0;
}

// One member call: its arguments (the final values after the call), and its
// outcome, filled on the worker that runs it.
struct MemberRun {
  std::vector<Variant> args;
  dispatch::InvokeResult res;
  std::string failure;  // what escaped the member, if anything

  void Invoke(const dispatch::InterfaceDesc& iface, void* object, dispatch::DispId dispid,
              uint16_t flags, int refused) noexcept {
    try {
      res = dispatch::Invoke(iface, object, dispid, flags, args, refused);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unexpected failure";
    }
  }

  // 0 when the call succeeded; else fills the error reply (keeping a
  // member's error for GetErrorInfo) and returns its negative value.
  int Failed(ErrorRecord& lastError, sd_bus_error* error) const {
    if (!failure.empty()) return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, failure.c_str());
    if (res.status != InvokeStatus::kOk) return SetInvokeError(res, lastError, error);
    return 0;
  }
};

}  // namespace

ObjectServer::ObjectServer(sd_bus* bus, const dispatch::InterfaceDesc& iface, Factory create,
                           Bytes typeLibrary)
    : bus_(bus), iface_(iface), create_(std::move(create)), typeLibrary_(std::move(typeLibrary)),
      typed_(TypedMethods(iface)) {
  typedVtable_.push_back(VtableStart());
  for (const TypedMethod& t : typed_) {
    typedByName_.emplace(t.name, &t);
    typedVtable_.push_back(
        Method(t.name.c_str(), t.inSignature.c_str(), t.outSignature.c_str(), &OnTyped));
  }
  typedVtable_.push_back(VtableEnd());

  const InterfaceXml fixed[] = {{kDispatchInterface, kDispatchMethods},
                                {kObjectInterface, kObjectMethods}};
  instanceXml_ = InstanceIntrospection(kTypedInterface, typed_, fixed);
}

ObjectServer::~ObjectServer() {
  // The running calls end first (their replies are not sent), then the
  // slots go while the bus is still there.
  workers_.reset();
  for (auto& [path, inst] : live_) {
    inst->DropSlots();
    inst->waiting.clear();
  }
  live_.clear();
  released_.clear();
}

void ObjectServer::SetLimits(const ConnectionLimits& limits, UsageProbe probe, UsageBound bound) {
  limits_ = limits;
  probe_ = std::move(probe);
  bound_ = std::move(bound);
}

int ObjectServer::WakeFd() const noexcept { return workers_ ? workers_->WakeFd() : -1; }

void ObjectServer::RunFinished() {
  if (workers_) workers_->RunFinished();
}

size_t ObjectServer::RunningCalls() const noexcept {
  return workers_ ? workers_->Outstanding() : 0;
}

void ObjectServer::AbandonWorkers() noexcept { WorkerPool::Abandon(std::move(workers_)); }

namespace {

// Static vtables of the fixed interfaces: their handlers and signatures
// never change.
const Signatures kSigTypeInfoCount(kGetTypeInfoCount), kSigTypeInfo(kGetTypeInfo),
    kSigIDsOfNames(kGetIDsOfNames), kSigInvoke(kInvoke), kSigRelease(kRelease),
    kSigErrorInfo(kGetErrorInfo), kSigCreate(kCreateInstance);

}  // namespace

void ObjectServer::Start() {
  workers_ = std::make_unique<WorkerPool>(workerCount_);
  static const sd_bus_vtable factory[] = {
      VtableStart(),
      Method(kCreateInstance.name, kSigCreate.in.c_str(), kSigCreate.out.c_str(),
             &OnCreateInstance),
      VtableEnd(),
  };
  sd_bus_slot* slot = nullptr;
  Check(sd_bus_add_object_vtable(bus_, &slot, kFactoryPath, kFactoryInterface, factory, this),
        "publish the class factory");
  factorySlot_ = Slot(slot);
  slot = nullptr;
  Check(sd_bus_add_object(bus_, &slot, kFactoryPath, &OnFactoryObject, this),
        "answer the class factory's introspection");
  factoryObjectSlot_ = Slot(slot);

  slot = nullptr;
  Check(sd_bus_match_signal(bus_, &slot, kBusDriver, "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &OnNameOwnerChanged,
                            this),
        "watch for vanished clients");
  ownerWatchSlot_ = Slot(slot);
}

int ObjectServer::OnCreateInstance(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* self = static_cast<ObjectServer*>(userdata);
  return Guarded(error, [&] { return self->CreateInstance(m); });
}

// sd-bus would list every instance below the factory; the caller sees only
// its own.
int ObjectServer::OnFactoryObject(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* self = static_cast<ObjectServer*>(userdata);
  return Guarded(error, [&] {
    if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable", "Introspect") <= 0)
      return 0;  // the vtable answers the rest
    const char* sender = sd_bus_message_get_sender(m);
    std::vector<std::pair<uint64_t, std::string>> own;
    for (const auto& [path, inst] : self->live_) {
      if (sender == nullptr || inst->owner != sender) continue;
      const std::string number = path.substr(kInstancePathPrefix.size());
      own.emplace_back(std::stoull(number), number);
    }
    std::sort(own.begin(), own.end());
    std::vector<std::string> children;
    for (auto& [n, name] : own) children.push_back(std::move(name));
    const InterfaceXml fixed[] = {{kFactoryInterface, kFactoryMethods}};
    const std::string xml = FactoryIntrospection(fixed, children);
    return sd_bus_reply_method_return(m, "s", xml.c_str());
  });
}

int ObjectServer::CreateInstance(sd_bus_message* m) {
  static const sd_bus_vtable dispatchVtable[] = {
      VtableStart(),
      Method(kGetTypeInfoCount.name, kSigTypeInfoCount.in.c_str(), kSigTypeInfoCount.out.c_str(),
             &OnGetTypeInfoCount),
      Method(kGetTypeInfo.name, kSigTypeInfo.in.c_str(), kSigTypeInfo.out.c_str(),
             &OnGetTypeInfo),
      Method(kGetIDsOfNames.name, kSigIDsOfNames.in.c_str(), kSigIDsOfNames.out.c_str(),
             &OnGetIDsOfNames),
      Method(kInvoke.name, kSigInvoke.in.c_str(), kSigInvoke.out.c_str(), &OnInvoke),
      VtableEnd(),
  };
  static const sd_bus_vtable objectVtable[] = {
      VtableStart(),
      Method(kRelease.name, kSigRelease.in.c_str(), kSigRelease.out.c_str(), &OnRelease),
      Method(kGetErrorInfo.name, kSigErrorInfo.in.c_str(), kSigErrorInfo.out.c_str(),
             &OnGetErrorInfo),
      VtableEnd(),
  };

  const char* sender = sd_bus_message_get_sender(m);
  if (sender == nullptr) throw BusFailure("a creation request without a sender", -EINVAL);
  Peer& peer = peers_[sender];
  if (peer.instances >= limits_.instances.most) {
    ForgetIfIdle(sender);
    const std::string message =
        "This connection already has " + std::to_string(limits_.instances.most) +
        " instances, the most one connection may have (" + limits_.instances.setting + ")";
    return sd_bus_reply_method_errorf(m, kErrorLimitReached, "%s", message.c_str());
  }

  auto inst = std::make_shared<Instance>();
  inst->server = this;
  inst->owner = sender;
  inst->path = std::string(kInstancePathPrefix) + std::to_string(nextNumber_);
  inst->object = create_();
  Instance* raw = inst.get();
  const char* path = inst->path.c_str();

  sd_bus_slot* slot = nullptr;
  Check(sd_bus_add_object(bus_, &slot, path, &OnInstanceObject, raw), "publish instance");
  inst->objectSlot = Slot(slot);
  Check(sd_bus_add_object_vtable(bus_, &slot, path, kTypedInterface, typedVtable_.data(), raw),
        "publish typed entries");
  inst->typedSlot = Slot(slot);
  Check(sd_bus_add_object_vtable(bus_, &slot, path, kDispatchInterface, dispatchVtable, raw),
        "publish dispatch entries");
  inst->dispatchSlot = Slot(slot);
  Check(sd_bus_add_object_vtable(bus_, &slot, path, kObjectInterface, objectVtable, raw),
        "publish object entries");
  inst->objectIfaceSlot = Slot(slot);

  // Numbers are never reused, even when the reply below cannot be sent.
  ++nextNumber_;
  const std::string reply_path = inst->path;
  live_.emplace(inst->path, std::move(inst));
  ++peer.instances;
  return sd_bus_reply_method_return(m, "o", reply_path.c_str());
}

void ObjectServer::CollectReleased() noexcept {
  if (released_.empty()) return;
  released_.clear();
  // The allocator keeps freed memory for reuse; a connection that has gone
  // should give its share back to the system.
  if (departed_) malloc_trim(0);
  departed_ = false;
}

void ObjectServer::Release(const std::string& path, bool answerWaiting) {
  auto it = live_.find(path);
  if (it == live_.end()) return;
  InstancePtr inst = std::move(it->second);
  live_.erase(it);
  inst->DropSlots();
  inst->released = true;
  if (inst->running && onRelease_) onRelease_(inst->object.get());
  Peer& peer = peers_[inst->owner];
  for (Call& call : inst->waiting) {
    --peer.calls;
    if (answerWaiting)
      sd_bus_reply_method_errorf(call.request.get(), SD_BUS_ERROR_UNKNOWN_OBJECT,
                                 "The instance %s was released", path.c_str());
  }
  inst->waiting.clear();
  --peer.instances;
  peer.held.openDatabases -= inst->usage.openDatabases;
  peer.held.definedFields -= inst->usage.definedFields;
  inst->usage = {};
  const std::string owner = inst->owner;
  released_.push_back(std::move(inst));
  ForgetIfIdle(owner);
  if (live_.empty() && onLastRelease_) onLastRelease_();
}

void ObjectServer::ForgetIfIdle(const std::string& owner) {
  auto it = peers_.find(owner);
  if (it != peers_.end() && it->second.instances == 0 && it->second.calls == 0) peers_.erase(it);
}

int ObjectServer::Enqueue(Instance* raw, sd_bus_message* m, Call call, sd_bus_error* error) {
  Peer& peer = peers_[raw->owner];
  if (peer.calls >= limits_.queuedCalls.most) {
    const std::string message = "This connection already has " +
                                std::to_string(limits_.queuedCalls.most) +
                                " calls waiting or running, the most one connection may have (" +
                                limits_.queuedCalls.setting + ")";
    return sd_bus_error_set(error, kErrorLimitReached, message.c_str());
  }
  ++peer.calls;
  call.request.reset(sd_bus_message_ref(m));
  InstancePtr inst = live_.at(raw->path);
  inst->waiting.push_back(std::move(call));
  Pump(inst);
  return 1;  // answered later, by Answer
}

void ObjectServer::Answer(Call& call) {
  sd_bus_message* m = call.request.get();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = Guarded(&error, [&] { return call.reply(m, &error); });
  if (sd_bus_error_is_set(&error)) {
    sd_bus_reply_method_error(m, &error);
  } else if (r < 0) {
    sd_bus_reply_method_errno(m, r, nullptr);
  }
  sd_bus_error_free(&error);
}

namespace {

// Per kind of holding: what `after` takes beyond `now`.
size_t Growth(size_t now, size_t after) { return after > now ? after - now : 0; }

// An empty reply to `call`, released when it goes out of scope, sent or not.
MessagePtr NewReply(sd_bus_message* call) {
  sd_bus_message* reply = nullptr;
  Check(sd_bus_message_new_method_return(call, &reply), "new reply");
  return MessagePtr(reply);
}

}  // namespace

std::optional<Refusal> ObjectServer::OverLimit(const Peer& peer, Usage now, Usage after) const {
  const auto check = [](size_t held, size_t growth, const ConnectionLimit& limit,
                         const char* what) -> std::optional<Refusal> {
    if (growth == 0 || held + growth <= limit.most) return std::nullopt;
    return Refusal{kErrorLimitReached, "This connection's objects already hold " +
                                           std::to_string(held) + " " + what + "; " +
                                           std::to_string(limit.most) +
                                           " is the most one connection may hold (" +
                                           limit.setting + ")"};
  };
  if (auto r = check(peer.held.openDatabases, Growth(now.openDatabases, after.openDatabases),
                     limits_.openDatabases, "open databases"))
    return r;
  return check(peer.held.definedFields, Growth(now.definedFields, after.definedFields),
               limits_.definedFields, "fields being defined");
}

void ObjectServer::Pump(const InstancePtr& inst) {
  Peer& peer = peers_[inst->owner];
  while (!inst->running && !inst->released && !inst->waiting.empty()) {
    if (!inst->waiting.front().work) {
      Call call = std::move(inst->waiting.front());
      inst->waiting.pop_front();
      --peer.calls;
      Answer(call);  // may release the instance
      continue;
    }
    if (peer.running >= limits_.runningCalls.most) {
      if (!inst->parked) peer.parked.push_back(inst);
      inst->parked = true;
      return;
    }
    auto call = std::make_shared<Call>(std::move(inst->waiting.front()));
    inst->waiting.pop_front();
    const Usage after = call->member && bound_ ? bound_(*call->member, inst->usage) : inst->usage;
    if (auto refusal = OverLimit(peer, inst->usage, after)) {
      --peer.calls;
      sd_bus_reply_method_errorf(call->request.get(), refusal->errorName.c_str(), "%s",
                                 refusal->message.c_str());
      continue;
    }
    inst->reserved = {Growth(inst->usage.openDatabases, after.openDatabases),
                      Growth(inst->usage.definedFields, after.definedFields)};
    peer.held.openDatabases += inst->reserved.openDatabases;
    peer.held.definedFields += inst->reserved.definedFields;
    inst->running = true;
    ++peer.running;
    auto held = std::make_shared<Usage>(inst->usage);
    workers_->Submit(
        [call, held, object = inst->object, probe = probe_] {
          call->work();
          if (probe) *held = probe(object.get());
        },
        [this, inst, call, held] { Finished(inst, call, *held); });
  }
}

void ObjectServer::Finished(const InstancePtr& inst, std::shared_ptr<Call> call, Usage held) {
  Peer& peer = peers_[inst->owner];
  --peer.running;
  --peer.calls;
  inst->running = false;
  peer.held.openDatabases -= inst->reserved.openDatabases;
  peer.held.definedFields -= inst->reserved.definedFields;
  inst->reserved = {};
  if (!inst->released) {
    // A released instance gave back what it held when it was released.
    peer.held.openDatabases += held.openDatabases - inst->usage.openDatabases;
    peer.held.definedFields += held.definedFields - inst->usage.definedFields;
    inst->usage = held;
    Answer(*call);
    Pump(inst);
  }
  // Instances of the connection held back for this one's turn.
  while (peer.running < limits_.runningCalls.most && !peer.parked.empty()) {
    InstancePtr next = peer.parked.front().lock();
    peer.parked.pop_front();
    if (!next) continue;
    next->parked = false;
    Pump(next);
  }
  ForgetIfIdle(inst->owner);
}

int ObjectServer::OnNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* self = static_cast<ObjectServer*>(userdata);
  return Guarded(error, [&] {
    // The match names the bus driver as sender, but a signal sent straight
    // to us is delivered whatever our matches say, and sd-bus hands it to the
    // match. Only the driver can send with its own name as sender (the
    // daemon stamps every other message with its sender's unique name).
    const char* sender = sd_bus_message_get_sender(m);
    if (sender == nullptr || std::strcmp(sender, kBusDriver) != 0) return 0;
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    Check(sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner), "read NameOwnerChanged");
    // A unique name that loses its owner is a connection that has left.
    if (name[0] != ':' || newOwner[0] != '\0') return 0;
    std::vector<std::string> gone;
    for (const auto& [path, inst] : self->live_)
      if (inst->owner == name) gone.push_back(path);
    for (const std::string& path : gone) self->Release(path, false);
    self->departed_ = true;
    self->ForgetIfIdle(name);
    return 0;
  });
}

int ObjectServer::OnInstanceObject(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable", "Introspect") > 0)
      return sd_bus_reply_method_return(m, "s", inst->server->instanceXml_.c_str());
    return 0;  // the vtables answer the rest
  });
}

int ObjectServer::OnTyped(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    ObjectServer* self = inst->server;
    auto found = self->typedByName_.find(sd_bus_message_get_member(m));
    if (found == self->typedByName_.end())
      return sd_bus_error_set(error, kErrorMemberNotFound, "Member not found");
    const TypedMethod& t = *found->second;

    std::vector<Variant> args;
    args.reserve(t.in.size());
    int refused = -1;
    for (const TypedArg& a : t.in) ReadArgument(m, a.type, args, refused);

    if (self->callCheck_) {
      if (auto refusal = self->callCheck_(*t.member, args))
        return sd_bus_error_set(error, refusal->errorName.c_str(), refusal->message.c_str());
    }

    auto run = std::make_shared<MemberRun>();
    run->args = std::move(args);
    Call call;
    call.member = t.member;
    call.work = [self, object = inst->object, run, dispid = t.member->dispid,
                 flags = dispatch::Flag(t.member->kind), refused] {
      run->Invoke(self->iface_, object.get(), dispid, flags, refused);
    };
    call.reply = [inst, run, &t](sd_bus_message* m, sd_bus_error* error) {
      if (int r = run->Failed(inst->lastError, error)) return r;
      MessagePtr reply = NewReply(m);
      AppendTyped(reply.get(), t.member->result, run->res.result);
      const auto& params = t.member->params;
      for (size_t i = 0; i < params.size(); ++i)
        if (params[i].byRef) AppendTyped(reply.get(), params[i].type, run->args[i]);
      return sd_bus_send(nullptr, reply.get(), nullptr);
    };
    return self->Enqueue(inst, m, std::move(call), error);
  });
}

int ObjectServer::OnGetTypeInfoCount(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    return sd_bus_reply_method_return(m, "u", uint32_t{1});
  });
}

int ObjectServer::OnGetTypeInfo(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    MessagePtr reply = NewReply(m);
    const auto& bytes = inst->server->typeLibrary_;
    Check(sd_bus_message_append_array(reply.get(), 'y', bytes.data(), bytes.size()), "append bytes");
    return sd_bus_send(nullptr, reply.get(), nullptr);
  });
}

int ObjectServer::OnGetIDsOfNames(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    std::vector<std::string> names;
    Check(sd_bus_message_enter_container(m, 'a', "s"), "enter names");
    const char* name = nullptr;
    std::vector<std::string> given;  // as the client spelt them
    while (Check(sd_bus_message_read_basic(m, 's', &name), "read name") > 0) {
      given.emplace_back(name);
      // A name the code page cannot hold names no member: an empty name
      // stands for it, which is unknown too.
      names.push_back(Utf8ToCp1252Exact(name).value_or(std::string()));
    }
    Check(sd_bus_message_exit_container(m), "exit names");

    const dispatch::NameLookup found = dispatch::GetIDsOfNames(inst->server->iface_, names);
    if (!found.ok()) {
      const std::string message = "Unknown name: " + given[found.firstUnknown];
      return sd_bus_error_set(error, kErrorUnknownName, message.c_str());
    }
    MessagePtr reply = NewReply(m);
    Check(sd_bus_message_append_array(reply.get(), 'i', found.ids.data(),
                                      found.ids.size() * sizeof(dispatch::DispId)),
          "append ids");
    return sd_bus_send(nullptr, reply.get(), nullptr);
  });
}

int ObjectServer::OnInvoke(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    int32_t dispid = 0;
    uint16_t flags = 0;
    Check(sd_bus_message_read(m, "iq", &dispid, &flags), "read dispid and flags");
    std::vector<Variant> args;
    Check(sd_bus_message_enter_container(m, 'a', "(qv)"), "enter args");
    int refused = -1;
    while (Check(sd_bus_message_at_end(m, 0), "args at end") == 0)
      ReadArgument(m, ValueType::kVariant, args, refused);
    Check(sd_bus_message_exit_container(m), "exit args");

    ObjectServer* self = inst->server;
    const dispatch::MemberDesc* member = dispatch::FindMember(self->iface_, dispid, flags);
    if (member != nullptr && self->callCheck_ && args.size() == member->params.size()) {
      if (auto refusal = self->callCheck_(*member, args))
        return sd_bus_error_set(error, refusal->errorName.c_str(), refusal->message.c_str());
    }

    auto run = std::make_shared<MemberRun>();
    run->args = std::move(args);
    Call call;
    call.member = member;
    call.work = [self, object = inst->object, run, dispid, flags, refused] {
      run->Invoke(self->iface_, object.get(), dispid, flags, refused);
    };
    call.reply = [inst, run](sd_bus_message* m, sd_bus_error* error) {
      if (int r = run->Failed(inst->lastError, error)) return r;
      MessagePtr reply = NewReply(m);
      AppendWireVariant(reply.get(), run->res.result);
      Check(sd_bus_message_open_container(reply.get(), 'a', "(qv)"), "open args");
      for (const Variant& v : run->args) AppendWireVariant(reply.get(), v);
      Check(sd_bus_message_close_container(reply.get()), "close args");
      return sd_bus_send(nullptr, reply.get(), nullptr);
    };
    return self->Enqueue(inst, m, std::move(call), error);
  });
}

int ObjectServer::OnRelease(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    // In turn after the calls before it; `inst` stays valid to the end of
    // the reply: Release only moves it to the released list.
    Call call;
    call.reply = [inst](sd_bus_message* request, sd_bus_error*) {
      inst->server->Release(inst->path, true);
      return sd_bus_reply_method_return(request, "");
    };
    return inst->server->Enqueue(inst, m, std::move(call), error);
  });
}

int ObjectServer::OnGetErrorInfo(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  auto* inst = static_cast<Instance*>(userdata);
  return OwnersCall(m, inst, error, [&] {
    // In turn, so that it tells of the calls sent before it.
    Call call;
    call.reply = [inst](sd_bus_message* request, sd_bus_error*) {
      const ErrorRecord& e = inst->lastError;
      const std::string source = Cp1252ToUtf8(e.source);
      const std::string description = Cp1252ToUtf8(e.description);
      const std::string helpFile = Cp1252ToUtf8(e.helpFile);
      return sd_bus_reply_method_return(request, "isssi", e.number, source.c_str(),
                                        description.c_str(), helpFile.c_str(), e.helpContext);
    };
    return inst->server->Enqueue(inst, m, std::move(call), error);
  });
}

}  // namespace tessel::bus
