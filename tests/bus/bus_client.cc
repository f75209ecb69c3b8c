/*
 * Sends one Step to the server in two ways and brings both back as an Outcome. CallTyped finds the
 * step's entry in a table built from the server's own interface, writes each argument in its
 * declared wire type, and reads the result and then the by-reference values. CallInvoke asks for
 * the member's id, sends every argument as a variant, and uses the same table to pick the
 * by-reference values out of the reply. Both go through Send, which puts a server error into the
 * Outcome instead of throwing; a malformed step throws.
 */
#include "tests/bus/bus_client.hpp"

#include <sstream>
#include <stdexcept>

#include "automation/bus/names.hpp"
#include "automation/bus/typed_methods.hpp"
#include "automation/bus/wire_variant.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel::testing {

using dispatch::InvokeKind;
using dispatch::ValueType;

std::string CreateInstance(const bus::Bus& b) {
  Reply r = Call(b, bus::kFactoryPath, bus::kFactoryInterface, "CreateInstance");
  if (!r.ok()) throw std::runtime_error("CreateInstance: " + r.errorName + " " + r.errorMessage);
  const char* path = nullptr;
  bus::Check(sd_bus_message_read(r.message.get(), "o", &path), "read path");
  // The path points into the reply message, so it is copied into the returned string before `r`
  // goes.
  return path;
}

namespace {

// Name and kind must both match, since a property's get and put share a name but are separate
// entries.
const bus::TypedMethod& TypedFor(const Step& step) {
  // Built on the first call and kept for the whole process, so the references handed out stay
  // valid.
  static const std::vector<bus::TypedMethod> methods =
      bus::TypedMethods(server::TesselInterface());
  for (const bus::TypedMethod& m : methods)
    if (m.member->name == step.name && m.member->kind == step.kind) return m;
  throw std::runtime_error("no typed entry for " + step.name);
}

// A text of a Step with utf8 set, as it is.
void AppendUtf8Variant(sd_bus_message* m, const std::string& utf8) {
  const uint16_t tag = static_cast<uint16_t>(VarType::kText);
  // The 'v' takes two arguments: the signature of its content, "s", and then the string itself.
  bus::Check(sd_bus_message_append(m, "(qv)", tag, "s", utf8.c_str()), "(qv)");
}

void Append(sd_bus_message* m, ValueType type, const Variant& v, bool utf8) {
  // Only texts bound for a text or variant parameter skip the usual conversion; a number in a utf8
  // step still goes through the switch below.
  if (utf8 && v.isText()) {
    if (type == ValueType::kText) {
      bus::Check(sd_bus_message_append_basic(m, 's', v.text().c_str()), "s");
      return;
    }
    if (type == ValueType::kVariant) return AppendUtf8Variant(m, v.text());
  }
  switch (type) {
    case ValueType::kI2: {
      const int16_t x = v.ToI2();
      // sd-bus takes a basic integer by address, but a string as the char pointer itself.
      bus::Check(sd_bus_message_append_basic(m, 'n', &x), "n");
      return;
    }
    case ValueType::kI4: {
      const int32_t x = v.ToI4();
      bus::Check(sd_bus_message_append_basic(m, 'i', &x), "i");
      return;
    }
    case ValueType::kText: bus::AppendWireText(m, v.ToText()); return;
    case ValueType::kVariant: bus::AppendWireVariant(m, v); return;
    case ValueType::kVoid: return;
  }
}

// Each read moves the message's cursor on, so calls must follow the order of the reply's
// signature. kVoid reads nothing and gives a default Variant.
Variant Read(sd_bus_message* m, ValueType type) {
  switch (type) {
    case ValueType::kI2: {
      int16_t x = 0;
      bus::Check(sd_bus_message_read_basic(m, 'n', &x), "n");
      return Variant(x);
    }
    case ValueType::kI4: {
      int32_t x = 0;
      bus::Check(sd_bus_message_read_basic(m, 'i', &x), "i");
      return Variant(x);
    }
    case ValueType::kText: return Variant(bus::ReadWireText(m));
    case ValueType::kVariant: return bus::ReadWireVariant(m);
    case ValueType::kVoid: break;
  }
  return Variant();
}

// Sends `call`; on success returns the reply, else fills the error of `out`.
bus::MessagePtr Send(const bus::Bus& b, sd_bus_message* call, Outcome& out) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // A timeout of 0 means sd-bus's default. On failure `reply` stays null, and so does the returned
  // pointer.
  const int r = sd_bus_call(b.get(), call, 0, &e, &reply);
  if (r < 0) {
    // Callers tell failure by a non-empty errorName, so an error without a name still needs some
    // text here.
    out.errorName = e.name ? e.name : "errno";
    out.errorMessage = e.message ? e.message : "";
  }
  sd_bus_error_free(&e);
  return bus::MessagePtr(reply);
}

bus::MessagePtr NewCall(const bus::Bus& b, const std::string& path, const char* iface,
                        const char* member) {
  sd_bus_message* m = nullptr;
  bus::Check(sd_bus_message_new_method_call(b.get(), &m, bus::kBusName, path.c_str(), iface,
                                            member),
             "new call");
  return bus::MessagePtr(m);
}

}  // namespace

bus::MessagePtr TypedCallMessage(const bus::Bus& b, const std::string& path, const Step& step) {
  const bus::TypedMethod& t = TypedFor(step);
  bus::MessagePtr call = NewCall(b, path, bus::kTypedInterface, t.name.c_str());
  // The loop below indexes step.args by the entry's inputs: a short list would be read past its
  // end, and a long one would lose its tail unnoticed.
  if (step.args.size() != t.in.size()) throw std::runtime_error("argument count of " + t.name);
  for (size_t i = 0; i < t.in.size(); ++i)
    Append(call.get(), t.in[i].type, step.args[i], step.utf8);
  return call;
}

Outcome CallTyped(const bus::Bus& b, const std::string& path, const Step& step) {
  const bus::TypedMethod& t = TypedFor(step);
  bus::MessagePtr call = TypedCallMessage(b, path, step);

  Outcome out;
  bus::MessagePtr reply = Send(b, call.get(), out);
  if (!out.errorName.empty()) return out;
  size_t next = 0;
  // With a result and two by-reference values, t.out has three entries: the result takes 0 and the
  // loop takes 1 and 2. For a void member `next` stays 0 and the loop takes them all.
  if (t.member->result != ValueType::kVoid) out.result = Read(reply.get(), t.out[next++].type);
  for (; next < t.out.size(); ++next) out.byRef.push_back(Read(reply.get(), t.out[next].type));
  return out;
}

Outcome CallInvoke(const bus::Bus& b, const std::string& path, const Step& step) {
  Outcome out;
  bus::MessagePtr ids = NewCall(b, path, bus::kDispatchInterface, "GetIDsOfNames");
  // sd_bus_message_append_strv expects a null-terminated list.
  const char* names[] = {step.name.c_str(), nullptr};
  bus::Check(sd_bus_message_append_strv(ids.get(), const_cast<char**>(names)), "names");
  bus::MessagePtr idsReply = Send(b, ids.get(), out);
  if (!out.errorName.empty()) return out;
  const void* data = nullptr;
  size_t size = 0;
  bus::Check(sd_bus_message_read_array(idsReply.get(), 'i', &data, &size), "ids");
  // The size is in bytes, so one id means 4. `data` points into idsReply, which must outlive the
  // read below.
  if (size != sizeof(int32_t)) throw std::runtime_error("one id expected");
  const int32_t dispid = *static_cast<const int32_t*>(data);

  bus::MessagePtr call = NewCall(b, path, bus::kDispatchInterface, "Invoke");
  const uint16_t flags = dispatch::Flag(step.kind);
  bus::Check(sd_bus_message_append(call.get(), "iq", dispid, flags), "id and flags");
  bus::Check(sd_bus_message_open_container(call.get(), 'a', "(qv)"), "args");
  for (const Variant& v : step.args) Append(call.get(), ValueType::kVariant, v, step.utf8);
  bus::Check(sd_bus_message_close_container(call.get()), "args");

  bus::MessagePtr reply = Send(b, call.get(), out);
  if (!out.errorName.empty()) return out;
  out.result = bus::ReadWireVariant(reply.get());
  std::vector<Variant> finals;
  bus::Check(sd_bus_message_enter_container(reply.get(), 'a', "(qv)"), "finals");
  // The 0 asks about the end of the current array, not of the whole message.
  while (bus::Check(sd_bus_message_at_end(reply.get(), 0), "at end") == 0)
    finals.push_back(bus::ReadWireVariant(reply.get()));
  bus::Check(sd_bus_message_exit_container(reply.get()), "finals");
  // Only the by-reference finals, as the typed entry returns them.
  const bus::TypedMethod& t = TypedFor(step);
  // Finals are matched to parameters by position: if only the second of three parameters is by
  // reference, finals a, b, c leave just b.
  for (size_t i = 0; i < t.member->params.size() && i < finals.size(); ++i)
    if (t.member->params[i].byRef) out.byRef.push_back(finals[i]);
  return out;
}

std::string Describe(const Step& step, const Outcome& outcome) {
  std::ostringstream s;
  s << (step.kind == InvokeKind::kPropertyGet   ? "get_"
        : step.kind == InvokeKind::kPropertyPut ? "put_"
                                                : "")
    << step.name;
  if (!outcome.errorName.empty()) {
    s << " !" << outcome.errorName << ' ' << outcome.errorMessage;
    return s.str();
  }
  // The numeric type comes before the value, so a 3 held as 16 bits and a 3 held as 32 bits give
  // different lines. Empty and null values show the type alone.
  auto show = [&](const Variant& v) {
    s << " [" << static_cast<int>(v.type()) << "]";
    if (v.isText()) s << '\'' << v.text() << '\'';
    else if (!v.isEmpty() && !v.isNull()) s << v.ToText();
  };
  s << " ->";
  show(outcome.result);
  for (const Variant& v : outcome.byRef) show(v);
  return s.str();
}

}  // namespace tessel::testing
