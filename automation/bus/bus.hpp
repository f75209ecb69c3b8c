// A thin RAII layer over sd-bus: the connection, object slots and the
// failure type. Everything above this layer speaks in these types and never
// owns a raw sd-bus reference.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessel::bus {

// An sd-bus call that failed with a negative errno. Transport failures only:
// errors of the object travel as tessel::Error.
class BusFailure : public std::runtime_error {
 public:
  BusFailure(const std::string& what, int negative_errno);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Throws BusFailure when r < 0; returns r otherwise.
int Check(int r, const char* what);

struct BusUnref {
  void operator()(sd_bus* b) const noexcept { sd_bus_flush_close_unref(b); }
};
struct SlotUnref {
  void operator()(sd_bus_slot* s) const noexcept { sd_bus_slot_unref(s); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const noexcept { sd_bus_message_unref(m); }
};

using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// One registration on a bus (an object vtable, a match, a fallback).
// Dropping it removes the registration at once; sd-bus keeps its own
// reference while a handler of the slot runs, so a slot may be dropped from
// inside its own handler.
class Slot {
 public:
  Slot() = default;
  explicit Slot(sd_bus_slot* s) noexcept : slot_(s) {}
  void reset() noexcept { slot_.reset(); }
  explicit operator bool() const noexcept { return slot_ != nullptr; }

 private:
  std::unique_ptr<sd_bus_slot, SlotUnref> slot_;
};

// A bus connection. Move-only; closing flushes what is queued.
class Bus {
 public:
  Bus() = default;
  explicit Bus(sd_bus* b) noexcept : bus_(b) {}

  // The bus that started this process (DBUS_STARTER_ADDRESS), as a bus
  // client that trusts the daemon: an untrusted bus asks the daemon for the
  // sender's credentials on every call, one more round trip each.
  static Bus OpenStarter();
  // A bus client on the given address, trusted as above.
  static Bus OpenAddress(const std::string& address);
  // The session bus of the environment (DBUS_SESSION_BUS_ADDRESS).
  static Bus OpenSession();

  sd_bus* get() const noexcept { return bus_.get(); }
  explicit operator bool() const noexcept { return bus_ != nullptr; }

  std::string UniqueName() const;
  // Takes the well-known name; fails when another connection owns it.
  void RequestName(const std::string& name);

  // Runs one piece of pending work (usually one message); false when there
  // was nothing to do.
  bool ProcessOne();
  // Waits at most `timeout` for the connection to have work, or for
  // `alsoFd` (when not negative) to become readable.
  void Wait(std::chrono::microseconds timeout, int alsoFd = -1);

 private:
  std::unique_ptr<sd_bus, BusUnref> bus_;
};

}  // namespace tessel::bus
