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
// Invariant: no instance is destroyed while one of its own handlers runs.
// A released instance leaves the bus at once (later calls on its path fail
// with UnknownObject) but its memory lives until CollectReleased(), which the
// serving loop calls between dispatches.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/bus/bus.hpp"
#include "automation/bus/typed_methods.hpp"
#include "automation/dispatch/member.hpp"
#include "automation/error/error.hpp"

namespace tessel::bus {

// A call refused before it reaches the object: the D-Bus error and its
// message.
struct Refusal {
  std::string errorName;
  std::string message;
};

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
               std::vector<uint8_t> typeLibrary);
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

  size_t InstanceCount() const noexcept { return live_.size(); }
  bool EverCreated() const noexcept { return nextNumber_ > 1; }
  // Destroys the instances released since the last call. Never call it from
  // a handler.
  void CollectReleased() noexcept;

  // The introspection document of every instance.
  const std::string& InstanceXml() const noexcept { return instanceXml_; }

 private:
  struct Instance;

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
  // CollectReleased().
  void Release(const std::string& path);

  sd_bus* bus_;
  const dispatch::InterfaceDesc& iface_;
  Factory create_;
  std::function<void()> onLastRelease_;
  CallCheck callCheck_;
  std::vector<uint8_t> typeLibrary_;

  // The vtables point into these; they never change after construction.
  std::vector<TypedMethod> typed_;
  std::unordered_map<std::string, const TypedMethod*> typedByName_;
  std::vector<sd_bus_vtable> typedVtable_;
  std::string instanceXml_;

  Slot factorySlot_;
  Slot factoryObjectSlot_;
  Slot ownerWatchSlot_;
  uint64_t nextNumber_ = 1;
  std::map<std::string, std::unique_ptr<Instance>> live_;  // by object path
  std::vector<std::unique_ptr<Instance>> released_;
};

}  // namespace tessel::bus
