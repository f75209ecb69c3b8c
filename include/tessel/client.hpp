// The public client of the `tessel` class served on the D-Bus session bus.
// The bus library's state stays behind Connection's pointer, so this header
// and the typed entries' declarations it includes are all a user builds with.
//
//   auto db = tessel::client::CreateObject("TesselServer16.tessel");
//   db.OpenDataBase(path);
//   int16_t n = db.FieldCount();                          // typed entry
//   std::vector<tessel::Variant> args{int16_t{1}};
//   tessel::Variant name = db.Invoke("FieldName", tessel::client::kMethod, args);
//
// The typed proxy has one member per entry of the class's member table, with
// the in-process signatures of tessel::Tessel (text in code page 1252; by
// reference parameters take the server's final values). Invoke goes by name
// through the late-bound interface. A failure raised by a member throws
// tessel::Error carrying the whole error record, fetched from the instance;
// every other failure throws BusError. The instance is released when its
// proxy is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/bus_error.hpp"
#include "tessel/error.hpp"
#include "tessel/variant.hpp"

namespace tessel::client {

// A failure of this library: the current folder could not be read to make a
// relative database path absolute.
inline constexpr const char* kErrorNoFolder = kClientError<error_words::kNoFolder>;
// A text holding a zero byte, which a bus string cannot carry: refused before
// anything is sent.
inline constexpr const char* kErrorZeroByte = kClientError<error_words::kZeroByte>;

// `path` made absolute against this process's current folder (the server
// refuses relative paths: its folder is not the caller's). Empty and
// absolute paths are returned as they are. Text in code page 1252.
std::string AbsoluteDatabasePath(const std::string& path);

// Invoke's kinds, combinable as the late-bound interface allows.
inline constexpr uint16_t kMethod = 1;
inline constexpr uint16_t kPropertyGet = 2;
inline constexpr uint16_t kPropertyPut = 4;

// A connection to a bus, shared by the proxies made on it.
class Connection {
 public:
  // The session bus of the environment (DBUS_SESSION_BUS_ADDRESS).
  static std::shared_ptr<Connection> Session();
  static std::shared_ptr<Connection> AtAddress(const std::string& address);

  // How long a call waits for its reply; kNoTimeout waits as long as it takes.
  // Calls wait without a limit (a find over the largest file the format
  // allows takes far longer than any default) until told otherwise.
  static constexpr std::chrono::microseconds kNoTimeout = std::chrono::microseconds::max();
  void SetCallTimeout(std::chrono::microseconds timeout);

  // The open bus, which only this library's calls use.
  class Impl;
  Impl& impl() const noexcept { return *impl_; }

  explicit Connection(std::unique_ptr<Impl> impl) noexcept;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  std::unique_ptr<Impl> impl_;
};

// One entry of the typed interface as this proxy calls it: the bus method
// and its D-Bus argument and reply signatures.
struct TypedEntry {
  std::string_view method;
  std::string_view in;
  std::string_view out;
};

class Tessel;

// A new instance of the class registered under `progIdOrClassId` (a
// programmatic identifier, or a class identifier with or without braces),
// looked up in the registration entries under $XDG_DATA_HOME/tessel/, then
// under tessel/ of each system data directory ($XDG_DATA_DIRS). The bus
// starts the server when it is not running. Throws BusError
// (kErrorNotRegistered) when no entry names the class.
Tessel CreateObject(std::string_view progIdOrClassId,
                    std::shared_ptr<Connection> connection = nullptr);

// A new instance from the class factory of the server owning, or activatable
// under, `busName`, with no registration entries consulted.
Tessel CreateObjectOnBus(std::string_view busName,
                         std::shared_ptr<Connection> connection = nullptr);

class Tessel {
 public:
  Tessel(std::shared_ptr<Connection> connection, std::string busName, std::string path);
  ~Tessel();  // releases the instance; a failure to do so is ignored
  Tessel(Tessel&& other) noexcept;
  Tessel& operator=(Tessel&& other) noexcept;
  Tessel(const Tessel&) = delete;
  Tessel& operator=(const Tessel&) = delete;

  const std::string& path() const noexcept { return path_; }

  // The typed entries, one per entry of the member table, in its order;
  // written from the table while building.
#include "tessel/client_typed_entries.inc"

  // The late-bound interface. GetIDsOfNames returns the member's dispatch id
  // then the declared index of each further (parameter) name.
  std::vector<int32_t> GetIDsOfNames(const std::vector<std::string>& names);
  // `args` in declared order, the assigned value last; on return they hold
  // the server's final values.
  Variant Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args);
  // By member name (looked up once per name and remembered).
  Variant Invoke(std::string_view name, uint16_t flags, std::vector<Variant>& args);
  uint32_t GetTypeInfoCount();
  // The type library's binary form.
  std::vector<uint8_t> GetTypeInfo();

  // The record of the last error a member of this instance raised.
  ErrorRecord GetErrorInfo();
  // Releases the instance now; the proxy is then empty.
  void Release();

  // The entries as this proxy calls them, in the member table's order.
  static const std::vector<TypedEntry>& TypedEntries();

 private:
  class Request;
  class Reply;
  // A new method call of interface `iface` on the instance.
  Request NewCall(const char* iface, const char* member) const;
  // Sends `request` and waits for its reply; throws as described above.
  Reply Call(Request request);
  // Calls the typed entry with `in` after checking their signature against
  // the entry's, and checks the reply's signature likewise.
  template <typename... In>
  Reply CallTyped(const TypedEntry& entry, const In&... in);

  std::shared_ptr<Connection> connection_;
  std::string busName_;
  std::string path_;  // empty once released
  std::map<std::string, int32_t, std::less<>> dispids_;
};

}  // namespace tessel::client
