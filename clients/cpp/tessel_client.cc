#include "tessel/client.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "automation/bus/bus.hpp"
#include "automation/bus/error_names.hpp"
#include "automation/bus/names.hpp"
#include "automation/bus/registry.hpp"
#include "automation/bus/wire_variant.hpp"
#include "automation/dispatch/member.hpp"
#include "base/codepage.hpp"

namespace tessel::client {

// The kinds are the dispatch layer's, which this public header cannot include.
static_assert(kMethod == dispatch::Flag(dispatch::InvokeKind::kMethod) &&
              kPropertyGet == dispatch::Flag(dispatch::InvokeKind::kPropertyGet) &&
              kPropertyPut == dispatch::Flag(dispatch::InvokeKind::kPropertyPut));

namespace {

using bus::kDispatchInterface;
using bus::kFactoryInterface;
using bus::kFactoryPath;
using bus::kObjectInterface;
using bus::kTypedInterface;

// The D-Bus signature of each C++ parameter type of the typed entries.
constexpr std::string_view SignatureOf(const std::string*) { return "s"; }
constexpr std::string_view SignatureOf(const int16_t*) { return "n"; }
constexpr std::string_view SignatureOf(const int32_t*) { return "i"; }
constexpr std::string_view SignatureOf(const Variant*) { return "(qv)"; }

// A bus string cannot hold a zero byte: such a text is refused before the
// call is sent, never cut.
void Append(sd_bus_message* m, const std::string& text) {
  try {
    bus::AppendWireText(m, text);
  } catch (const bus::WireTypeMismatch& e) {
    throw BusError(kErrorZeroByte, e.what());
  }
}
void Append(sd_bus_message* m, int16_t v) {
  bus::Check(sd_bus_message_append_basic(m, 'n', &v), "append 16-bit integer");
}
void Append(sd_bus_message* m, int32_t v) {
  bus::Check(sd_bus_message_append_basic(m, 'i', &v), "append 32-bit integer");
}
void Append(sd_bus_message* m, const Variant& v) {
  try {
    bus::AppendWireVariant(m, v);
  } catch (const bus::WireTypeMismatch& e) {
    throw BusError(kErrorZeroByte, e.what());
  }
}

void ReadOne(sd_bus_message* m, std::string& text) { text = bus::ReadWireText(m); }
void ReadOne(sd_bus_message* m, int16_t& v) {
  bus::Check(sd_bus_message_read_basic(m, 'n', &v), "read 16-bit integer");
}
void ReadOne(sd_bus_message* m, int32_t& v) {
  bus::Check(sd_bus_message_read_basic(m, 'i', &v), "read 32-bit integer");
}
void ReadOne(sd_bus_message* m, uint32_t& v) {
  bus::Check(sd_bus_message_read_basic(m, 'u', &v), "read 32-bit unsigned integer");
}
void ReadOne(sd_bus_message* m, Variant& v) { v = bus::ReadWireVariant(m); }

// The error of a failed sd-bus call (r < 0), freed; sd-bus names local
// failures "System.Error.<errno name>" itself.
struct CallError {
  std::string name;
  std::string message;
};
CallError TakeCallError(sd_bus_error& error, int r) {
  CallError e{error.name ? error.name : "System.Error",
              error.message ? error.message : std::strerror(-r)};
  sd_bus_error_free(&error);
  return e;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Whether a call to `destination` failed because no one owns that name any
// more: for a server's unique name, which is never given again, the server
// has ended. A call the server did not answer (it ended while the call was
// on its way or running, or the call timed out) is asked about once more.
bool ServerEnded(sd_bus* bus, const std::string& destination, std::string_view error) {
  if (!destination.starts_with(':')) return false;
  if (error == "org.freedesktop.DBus.Error.ServiceUnknown" || error == "org.freedesktop.DBus.Error.NameHasNoOwner") {
    return true;
  }
  if (error != "org.freedesktop.DBus.Error.NoReply") return false;
  sd_bus_error e{};
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", &e, &raw, "s", destination.c_str());
  bus::MessagePtr reply(raw);
  sd_bus_error_free(&e);
  int owned = 1;
  return r >= 0 && sd_bus_message_read_basic(reply.get(), 'b', &owned) >= 0 && owned == 0;
}

std::shared_ptr<Connection> OrSession(std::shared_ptr<Connection> c) {
  return c ? std::move(c) : Connection::Session();
}

}  // namespace

std::string AbsoluteDatabasePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) throw BusError(kErrorNoFolder, "the current folder cannot be read: " + ec.message());
  // The folder's name is in the file system's encoding, the path in code page
  // 1252: a folder the code page cannot name cannot be sent as one.
  TextRefusal why;
  const std::optional<std::string> folder = Utf8ToCp1252Exact(here.string(), &why);
  if (!folder) {
    throw BusError(kErrorNoFolder, "the current folder's name cannot be sent: " +
                                       DescribeRefusal(why) + "; give an absolute path");
  }
  return *folder + "/" + path;
}

BusError::BusError(std::string name, const std::string& message)
    : std::runtime_error(name + ": " + message), name_(std::move(name)) {}

class Connection::Impl {
 public:
  explicit Impl(bus::Bus b) noexcept : bus(std::move(b)) {}
  sd_bus* get() const noexcept { return bus.get(); }

  bus::Bus bus;
};

Connection::Connection(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {
  SetCallTimeout(kNoTimeout);
}

Connection::~Connection() = default;

void Connection::SetCallTimeout(std::chrono::microseconds timeout) {
  // sd-bus reads UINT64_MAX as no limit.
  const uint64_t usec =
      timeout == kNoTimeout ? UINT64_MAX : static_cast<uint64_t>(std::max<int64_t>(timeout.count(), 1));
  if (impl_->bus) sd_bus_set_method_call_timeout(impl_->get(), usec);
}

std::shared_ptr<Connection> Connection::Session() {
  try {
    return std::make_shared<Connection>(std::make_unique<Connection::Impl>(bus::Bus::OpenSession()));
  } catch (const bus::BusFailure& e) {
    throw BusError(kErrorNoBus, e.what());
  }
}

std::shared_ptr<Connection> Connection::AtAddress(const std::string& address) {
  try {
    return std::make_shared<Connection>(
        std::make_unique<Connection::Impl>(bus::Bus::OpenAddress(address)));
  } catch (const bus::BusFailure& e) {
    throw BusError(kErrorNoBus, e.what());
  }
}

// A method call being written, sent once.
class Tessel::Request {
 public:
  explicit Request(bus::MessagePtr m) noexcept : m_(std::move(m)) {}
  sd_bus_message* get() const noexcept { return m_.get(); }

 private:
  bus::MessagePtr m_;
};

// A reply, read in order. A reply that does not hold what its signature
// promised is the server's fault, reported as kErrorBadReply.
class Tessel::Reply {
 public:
  explicit Reply(bus::MessagePtr m) : m_(std::move(m)) {}
  sd_bus_message* get() const noexcept { return m_.get(); }

  template <typename... T>
  void Read(T&... out) {
    try {
      (ReadOne(m_.get(), out), ...);
    } catch (const bus::WireTypeMismatch& e) {
      throw BusError(kErrorBadReply, e.what());
    } catch (const bus::WireTextRefused& e) {
      throw BusError(kErrorBadReply, e.what());
    } catch (const bus::BusFailure& e) {
      throw BusError(kErrorBadReply, e.what());
    }
  }
  template <typename T>
  T Read() {
    T value{};
    Read(value);
    return value;
  }

 private:
  bus::MessagePtr m_;
};

Tessel CreateObjectOnBus(std::string_view busName, std::shared_ptr<Connection> connection) {
  connection = OrSession(std::move(connection));
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its compound literal
  sd_bus_message* raw = nullptr;
  const std::string name(busName);
  const int r = sd_bus_call_method(connection->impl().get(), name.c_str(), kFactoryPath,
                                   kFactoryInterface, "CreateInstance", &error, &raw, "");
  bus::MessagePtr reply(raw);
  if (r < 0) {
    CallError e = TakeCallError(error, r);
    throw BusError(std::move(e.name), e.message);
  }
  const char* path = nullptr;
  if (sd_bus_message_read_basic(reply.get(), 'o', &path) < 0 || path == nullptr) {
    throw BusError(kErrorBadReply, "CreateInstance gave no object path");
  }
  // The instance lives in the server that made it: its calls go to that
  // server's unique name, never to whichever server owns the class's name
  // later, which would start a new server for them or hand them to another
  // instance that has the same path there.
  const char* server = sd_bus_message_get_sender(reply.get());
  return Tessel(std::move(connection), server != nullptr ? server : name, path);
}

Tessel CreateObject(std::string_view progIdOrClassId, std::shared_ptr<Connection> connection) {
  const std::optional<bus::Registration> reg = bus::FindRegistrationOnSearchPath(progIdOrClassId);
  if (!reg) {
    throw BusError(kErrorNotRegistered,
                   "no class is registered as " + std::string(progIdOrClassId));
  }
  return CreateObjectOnBus(reg->progId, std::move(connection));
}

Tessel::Tessel(std::shared_ptr<Connection> connection, std::string busName, std::string path)
    : connection_(std::move(connection)), busName_(std::move(busName)), path_(std::move(path)) {}

Tessel::~Tessel() {
  try {
    Release();
  } catch (...) {
    // The instance goes with our connection at the latest.
  }
}

Tessel::Tessel(Tessel&& other) noexcept
    : connection_(std::move(other.connection_)),
      busName_(std::move(other.busName_)),
      path_(std::exchange(other.path_, {})),
      dispids_(std::move(other.dispids_)) {}

Tessel& Tessel::operator=(Tessel&& other) noexcept {
  if (this != &other) {
    try {
      Release();
    } catch (...) {
    }
    connection_ = std::move(other.connection_);
    busName_ = std::move(other.busName_);
    path_ = std::exchange(other.path_, {});
    dispids_ = std::move(other.dispids_);
  }
  return *this;
}

Tessel::Request Tessel::NewCall(const char* iface, const char* member) const {
  if (path_.empty()) throw BusError("org.freedesktop.DBus.Error.UnknownObject", "released");
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_message_new_method_call(connection_->impl().get(), &raw, busName_.c_str(),
                                               path_.c_str(), iface, member);
  if (r < 0) throw BusError("System.Error", std::string("new method call: ") + std::strerror(-r));
  return Request(bus::MessagePtr(raw));
}

Tessel::Reply Tessel::Call(Request request) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its compound literal
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_call(connection_->impl().get(), request.get(), 0, &error, &raw);
  Reply reply{bus::MessagePtr(raw)};
  if (r >= 0) return reply;

  CallError e = TakeCallError(error, r);
  if (ServerEnded(connection_->impl().get(), busName_, e.name)) {
    throw BusError(kErrorServerEnded, "the server that held this object (" + busName_ +
                                          ") has ended, and the object with it; create a new "
                                          "object and open the file again");
  }
  int32_t number = 0;
  if (!bus::ParseErrorName(e.name, number)) throw BusError(std::move(e.name), e.message);
  // A member raised it: the whole record is the instance's to give.
  ErrorRecord record = GetErrorInfo();
  if (record.number != number) {
    // The instance holds no record of this error: keep what the reply said,
    // which a description of the object's always is in the code page.
    std::optional<std::string> description = Utf8ToCp1252Exact(e.message);
    if (!description) throw BusError(std::move(e.name), e.message);
    record = ErrorRecord{number, {}, std::move(*description), {}, 0};
  }
  throw Error(std::move(record));
}

template <typename... In>
Tessel::Reply Tessel::CallTyped(const TypedEntry& entry, const In&... in) {
  const std::string_view method = entry.method;
  const std::string signature = (std::string() + ... + std::string(SignatureOf(&in)));
  if (signature != entry.in) {
    throw std::logic_error("typed entry " + std::string(method) + " called as " + signature);
  }
  Request m = NewCall(kTypedInterface, std::string(entry.method).c_str());
  (Append(m.get(), in), ...);
  Reply reply = Call(std::move(m));
  const char* got = sd_bus_message_get_signature(reply.get(), 1);
  if (got == nullptr || entry.out != got) {
    throw BusError(kErrorBadReply, std::string(method) + " replied with signature " +
                                       (got ? got : "(none)"));
  }
  return reply;
}

#include "clients/cpp/tessel_typed_calls.inc"

std::vector<int32_t> Tessel::GetIDsOfNames(const std::vector<std::string>& names) {
  Request m = NewCall(kDispatchInterface, "GetIDsOfNames");
  bus::Check(sd_bus_message_open_container(m.get(), 'a', "s"), "open names");
  for (const std::string& name : names) Append(m.get(), name);
  bus::Check(sd_bus_message_close_container(m.get()), "close names");
  Reply reply = Call(std::move(m));
  const int32_t* ids = nullptr;
  size_t size = 0;
  if (sd_bus_message_read_array(reply.get(), 'i', reinterpret_cast<const void**>(&ids), &size) < 0) {
    throw BusError(kErrorBadReply, "GetIDsOfNames gave no ids");
  }
  return std::vector<int32_t>(ids, ids + size / sizeof(int32_t));
}

Variant Tessel::Invoke(int32_t dispid, uint16_t flags, std::vector<Variant>& args) {
  Request m = NewCall(kDispatchInterface, "Invoke");
  Append(m.get(), dispid);
  bus::Check(sd_bus_message_append_basic(m.get(), 'q', &flags), "append flags");
  bus::Check(sd_bus_message_open_container(m.get(), 'a', "(qv)"), "open arguments");
  for (const Variant& arg : args) Append(m.get(), arg);
  bus::Check(sd_bus_message_close_container(m.get()), "close arguments");
  Reply reply = Call(std::move(m));

  Variant result = reply.Read<Variant>();
  std::vector<Variant> finals;
  if (sd_bus_message_enter_container(reply.get(), 'a', "(qv)") < 0) {
    throw BusError(kErrorBadReply, "Invoke gave no arguments");
  }
  while (sd_bus_message_at_end(reply.get(), 0) == 0) finals.push_back(reply.Read<Variant>());
  if (finals.size() != args.size()) {
    throw BusError(kErrorBadReply, "Invoke gave back " + std::to_string(finals.size()) +
                                       " arguments for " + std::to_string(args.size()));
  }
  args = std::move(finals);
  return result;
}

Variant Tessel::Invoke(std::string_view name, uint16_t flags, std::vector<Variant>& args) {
  auto found = dispids_.find(name);
  if (found == dispids_.end()) {
    const std::vector<int32_t> ids = GetIDsOfNames({std::string(name)});
    if (ids.size() != 1) throw BusError(kErrorBadReply, "GetIDsOfNames gave no id");
    found = dispids_.emplace(std::string(name), ids[0]).first;
  }
  // The members that take a database path take it first.
  if (!args.empty() && args[0].isText() &&
      (EqualsIgnoringCase(name, "OpenDataBase") || EqualsIgnoringCase(name, "CreateDataBase"))) {
    std::vector<Variant> sent = args;
    sent[0] = Variant(AbsoluteDatabasePath(args[0].text()));
    Variant result = Invoke(found->second, flags, sent);
    sent[0] = args[0];
    args = std::move(sent);
    return result;
  }
  return Invoke(found->second, flags, args);
}

uint32_t Tessel::GetTypeInfoCount() {
  return Call(NewCall(kDispatchInterface, "GetTypeInfoCount")).Read<uint32_t>();
}

std::vector<uint8_t> Tessel::GetTypeInfo() {
  Reply reply = Call(NewCall(kDispatchInterface, "GetTypeInfo"));
  const void* bytes = nullptr;
  size_t size = 0;
  if (sd_bus_message_read_array(reply.get(), 'y', &bytes, &size) < 0) {
    throw BusError(kErrorBadReply, "GetTypeInfo gave no bytes");
  }
  const auto* begin = static_cast<const uint8_t*>(bytes);
  return std::vector<uint8_t>(begin, begin + size);
}

ErrorRecord Tessel::GetErrorInfo() {
  Reply reply = Call(NewCall(kObjectInterface, "GetErrorInfo"));
  ErrorRecord r;
  reply.Read(r.number, r.source, r.description, r.helpFile, r.helpContext);
  return r;
}

void Tessel::Release() {
  if (path_.empty()) return;
  Request m = NewCall(kObjectInterface, "Release");
  path_.clear();  // gone whether or not the call succeeds
  dispids_.clear();
  try {
    Call(std::move(m));
  } catch (const BusError& e) {
    if (e.name() != kErrorServerEnded) throw;  // the instance ended with its server
  }
}

}  // namespace tessel::client
