// Bus argument decoding: (qv) variants and Invoke argument arrays, read
// exactly as the server reads a call, then the decoded arguments run through
// Invoke on an object over an in-memory host, and whatever comes back is
// written as the server writes a reply and read back.
//
// The input describes messages: for each, a body of any D-Bus values the
// input spells (any tag, any payload type, nested variants, structs and
// arrays, text outside code page 1252). Messages are built and sealed on a
// peer-to-peer connection over a socket pair, so no bus daemon is needed.
//
// What must hold: a (qv) decodes exactly when its tag is in the table and its
// payload has the tag's D-Bus type (any payload for empty and null; a single
// within the single's range), into a variant of that subtype and value; any
// other (qv) is refused as a type mismatch, and a body that holds no (qv)
// where one is read fails as a transport error, never otherwise. A reply
// reads back as the values it was written from.
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "automation/bus/bus.hpp"
#include "automation/bus/wire_variant.hpp"
#include "automation/dispatch/invoke.hpp"
#include "tessel/error.hpp"
#include "base/codepage.hpp"
#include "automation/variant/variant.hpp"
#include "host/mem_env.hpp"
#include "server/interface/tessel_interface.hpp"

namespace {

using tessel::VarType;
using tessel::Variant;

void Require(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <typename T>
  T Fixed() {
    uint8_t b[sizeof(T)];
    for (auto& x : b) x = Byte();
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Valid UTF-8 from input bytes: ASCII as it is, the rest picks characters
// inside and outside code page 1252, including the C1 controls that stand in
// for its undefined bytes.
std::string AnyUtf8(Input& in, size_t max) {
  static const char32_t kOthers[] = {0xE9,   0x20AC, 0x81,   0x9D,   0xA0,    0xFF,  0x152,
                                     0x4E2D, 0xFFFD, 0x1F600, 0x2028, 0x10FFFD, 0x7F,  0x178};
  std::string out;
  const size_t n = in.Byte() % (max + 1);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in.Byte();
    char32_t cp = b;
    if (b == 0) continue;  // D-Bus text holds no NUL
    if (b >= 0x80) cp = b >= 0xC0 ? b : kOthers[b % std::size(kOthers)];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// One D-Bus value as the input spells it.
struct Value {
  char type = 'y';  // a basic type code, or 'v', 'a', 'r'
  uint64_t bits = 0;  // basic numbers
  double real = 0;
  std::string text;  // s, o, g
  std::string elementSignature;  // 'a'
  std::vector<Value> children;  // 'v': one; 'a', 'r': the members

  std::string Signature() const {
    switch (type) {
      case 'v': return "v";
      case 'a': return "a" + elementSignature;
      case 'r': {
        std::string s = "(";
        for (const Value& c : children) s += c.Signature();
        return s + ")";
      }
      default: return std::string(1, type);
    }
  }
};

const char kBasic[] = {'y', 'b', 'n', 'q', 'i', 'u', 'x', 't', 'd', 's', 'o', 'g'};

Value AnyBasic(Input& in, char type) {
  Value v;
  v.type = type;
  switch (type) {
    case 'd': v.real = in.Fixed<double>(); break;
    case 's': v.text = AnyUtf8(in, 64); break;
    case 'o': v.text = in.Byte() & 1 ? "/" : "/a/b1"; break;
    case 'g': v.text = in.Byte() & 1 ? "" : "a(qv)"; break;
    default: v.bits = in.Fixed<uint64_t>(); break;
  }
  return v;
}

Value AnyValue(Input& in, int depth) {
  const uint8_t pick = in.Byte();
  if (depth > 3 || pick % 16 < 12) return AnyBasic(in, kBasic[pick % 12]);
  Value v;
  switch (pick % 16) {
    case 12:
    case 13:
      v.type = 'v';
      v.children.push_back(AnyValue(in, depth + 1));
      break;
    case 14: {
      v.type = 'a';
      const char element = kBasic[in.Byte() % 12];
      v.elementSignature = std::string(1, element);
      const int n = in.Byte() % 8;
      for (int i = 0; i < n; ++i) v.children.push_back(AnyBasic(in, element));
      break;
    }
    default: {
      v.type = 'r';
      const int n = 1 + in.Byte() % 3;
      for (int i = 0; i < n; ++i) v.children.push_back(AnyValue(in, depth + 1));
      break;
    }
  }
  return v;
}

void Append(sd_bus_message* m, const Value& v) {
  using tessel::bus::Check;
  switch (v.type) {
    case 'v':
      Check(sd_bus_message_open_container(m, 'v', v.children[0].Signature().c_str()), "open v");
      Append(m, v.children[0]);
      Check(sd_bus_message_close_container(m), "close v");
      return;
    case 'a':
      Check(sd_bus_message_open_container(m, 'a', v.elementSignature.c_str()), "open a");
      for (const Value& c : v.children) Append(m, c);
      Check(sd_bus_message_close_container(m), "close a");
      return;
    case 'r': {
      const std::string sig = v.Signature();
      Check(sd_bus_message_open_container(m, 'r', sig.substr(1, sig.size() - 2).c_str()), "open r");
      for (const Value& c : v.children) Append(m, c);
      Check(sd_bus_message_close_container(m), "close r");
      return;
    }
    case 'd': Check(sd_bus_message_append_basic(m, 'd', &v.real), "append d"); return;
    case 's':
    case 'o':
    case 'g': Check(sd_bus_message_append_basic(m, v.type, v.text.c_str()), "append text"); return;
    case 'b': {
      const int b = static_cast<int>(v.bits & 1);
      Check(sd_bus_message_append_basic(m, 'b', &b), "append b");
      return;
    }
    default: {
      // Little-endian machine: the low bytes of bits are the value.
      Check(sd_bus_message_append_basic(m, v.type, &v.bits), "append basic");
      return;
    }
  }
}

// One (qv) as the input spells it: any tag (mostly the table's), any payload.
struct WireVariant {
  uint16_t tag = 0;
  Value payload;
};

WireVariant AnyWireVariant(Input& in) {
  static const uint16_t kTags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10, 12, 17, 0xFFFF};
  WireVariant w;
  const uint8_t t = in.Byte();
  w.tag = t < 0xF0 ? kTags[t % std::size(kTags)] : static_cast<uint16_t>(in.Fixed<uint16_t>());
  // Mostly the payload the tag wants, so that decoding gets past the check.
  static const char kWants[] = {'y', 'y', 'n', 'i', 'd', 'd', 'x', 'd', 's', 'y', 'y', 'b'};
  if (w.tag < 12 && (in.Byte() & 3) != 0) {
    w.payload = AnyBasic(in, kWants[w.tag]);
    // A single from the table's own range, mostly.
    if (w.tag == 4 && (in.Byte() & 1)) w.payload.real = static_cast<float>(w.payload.real);
  } else {
    w.payload = AnyValue(in, 0);
  }
  return w;
}

void AppendWire(sd_bus_message* m, const WireVariant& w) {
  using tessel::bus::Check;
  Check(sd_bus_message_open_container(m, 'r', "qv"), "open (qv)");
  Check(sd_bus_message_append_basic(m, 'q', &w.tag), "append tag");
  Append(m, Value{'v', 0, 0, "", "", {w.payload}});
  Check(sd_bus_message_close_container(m), "close (qv)");
}

// What the table says a (qv) decodes to; false when it must be refused.
bool Decodes(const WireVariant& w) {
  const char* want = nullptr;
  switch (w.tag) {
    case 0:
    case 1: return true;
    case 2: want = "n"; break;
    case 3: want = "i"; break;
    case 4:
      if (w.payload.type != 'd') return false;
      return !std::isfinite(w.payload.real) ||
             std::isfinite(static_cast<float>(w.payload.real));
    case 5:
    case 7: want = "d"; break;
    case 6: want = "x"; break;
    case 8: want = "s"; break;
    case 11: want = "b"; break;
    default: return false;
  }
  return w.payload.Signature() == want;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Checks the decoded variant against the payload it came from.
void RequireDecodedAs(const Variant& v, const WireVariant& w) {
  Require(static_cast<uint16_t>(v.type()) == w.tag);
  const Value& p = w.payload;
  switch (v.type()) {
    case VarType::kI2: Require(v.i2() == static_cast<int16_t>(p.bits)); break;
    case VarType::kI4: Require(v.i4() == static_cast<int32_t>(p.bits)); break;
    case VarType::kCy: Require(v.cy() == static_cast<int64_t>(p.bits)); break;
    case VarType::kR8: Require(SameBits(v.r8(), p.real)); break;
    case VarType::kDate: Require(SameBits(v.date(), p.real)); break;
    case VarType::kR4: {
      const float want = static_cast<float>(p.real), got = v.r4();
      Require(std::memcmp(&want, &got, sizeof want) == 0 || (std::isnan(want) && std::isnan(got)));
      break;
    }
    case VarType::kBool: Require(v.boolean() == ((p.bits & 1) ? -1 : 0)); break;
    case VarType::kText: Require(v.text() == tessel::Utf8ToCp1252Exact(p.text)); break;
    default: break;
  }
}

// A reply carries text up to its first NUL: D-Bus text holds none.
bool SameOnTheWire(const Variant& sent, const Variant& got) {
  if (sent.type() != got.type()) return false;
  switch (sent.type()) {
    case VarType::kEmpty:
    case VarType::kNull: return true;
    case VarType::kI2: return sent.i2() == got.i2();
    case VarType::kI4: return sent.i4() == got.i4();
    case VarType::kCy: return sent.cy() == got.cy();
    case VarType::kR4: {
      const float a = sent.r4(), b = got.r4();
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case VarType::kR8: return SameBits(sent.r8(), got.r8());
    case VarType::kDate: return SameBits(sent.date(), got.date());
    case VarType::kBool: return sent.boolean() == got.boolean();
    case VarType::kText: return got.text() == sent.text().substr(0, sent.text().find('\0'));
  }
  return false;
}

// A peer-to-peer connection whose only use is to build messages.
struct Connection {
  int fds[2] = {-1, -1};
  tessel::bus::Bus bus;
  uint64_t cookie = 0;

  Connection() {
    Require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    sd_bus* raw = nullptr;
    Require(sd_bus_new(&raw) >= 0);
    bus = tessel::bus::Bus(raw);
    Require(sd_bus_set_fd(raw, fds[0], fds[0]) >= 0);
    Require(sd_bus_start(raw) >= 0);
  }

  tessel::bus::MessagePtr NewMessage() {
    sd_bus_message* m = nullptr;
    tessel::bus::Check(
        sd_bus_message_new_method_call(bus.get(), &m, "a.b", "/a", "a.b", "M"), "new message");
    return tessel::bus::MessagePtr(m);
  }
  void Seal(sd_bus_message* m) {
    tessel::bus::Check(sd_bus_message_seal(m, ++cookie, 0), "seal");
    tessel::bus::Check(sd_bus_message_rewind(m, 1), "rewind");
  }
};

Connection& Peer() {
  static Connection* c = new Connection();
  return *c;
}

// The server's reply to Invoke, read back.
void RequireReplyReadsBack(const Variant& result, const std::vector<Variant>& args) {
  Connection& peer = Peer();
  tessel::bus::MessagePtr reply = peer.NewMessage();
  tessel::bus::AppendWireVariant(reply.get(), result);
  tessel::bus::Check(sd_bus_message_open_container(reply.get(), 'a', "(qv)"), "open args");
  for (const Variant& v : args) tessel::bus::AppendWireVariant(reply.get(), v);
  tessel::bus::Check(sd_bus_message_close_container(reply.get()), "close args");
  peer.Seal(reply.get());

  Require(SameOnTheWire(result, tessel::bus::ReadWireVariant(reply.get())));
  tessel::bus::Check(sd_bus_message_enter_container(reply.get(), 'a', "(qv)"), "enter args");
  for (const Variant& v : args) Require(SameOnTheWire(v, tessel::bus::ReadWireVariant(reply.get())));
  Require(sd_bus_message_at_end(reply.get(), 0) > 0);
}

// The dispatch id of a call: mostly a member of the table, sometimes any.
int32_t AnyDispId(Input& in) {
  const auto members = tessel::server::TesselMembers();
  const uint8_t pick = in.Byte();
  if (pick < 0xF0) return members[pick % members.size()].dispid;
  return in.Fixed<int32_t>();
}

void InvokeCall(Input& in, tessel::Tessel& object) {
  Connection& peer = Peer();
  tessel::bus::MessagePtr m = peer.NewMessage();
  const int32_t dispid = AnyDispId(in);
  const uint16_t flags = in.Byte() % 8;
  std::vector<WireVariant> sent;
  const int n = in.Byte() % 6;
  for (int i = 0; i < n; ++i) sent.push_back(AnyWireVariant(in));
  tessel::bus::Check(sd_bus_message_append(m.get(), "iq", dispid, flags), "append iq");
  tessel::bus::Check(sd_bus_message_open_container(m.get(), 'a', "(qv)"), "open args");
  for (const WireVariant& w : sent) AppendWire(m.get(), w);
  tessel::bus::Check(sd_bus_message_close_container(m.get()), "close args");
  peer.Seal(m.get());

  // As the server reads an Invoke.
  int32_t gotId = 0;
  uint16_t gotFlags = 0;
  tessel::bus::Check(sd_bus_message_read(m.get(), "iq", &gotId, &gotFlags), "read iq");
  Require(gotId == dispid && gotFlags == flags);
  tessel::bus::Check(sd_bus_message_enter_container(m.get(), 'a', "(qv)"), "enter args");
  std::vector<Variant> args;
  for (const WireVariant& w : sent) {
    Require(sd_bus_message_at_end(m.get(), 0) == 0);
    try {
      args.push_back(tessel::bus::ReadWireVariant(m.get()));
    } catch (const tessel::bus::WireTypeMismatch&) {
      Require(!Decodes(w));
      return;  // the server refuses the call: nothing runs
    } catch (const tessel::bus::WireTextRefused&) {
      // Refused only for a text the code page cannot hold exactly.
      Require(Decodes(w) && w.tag == 8 && !tessel::Utf8ToCp1252Exact(w.payload.text));
      return;
    }
    Require(Decodes(w));
    RequireDecodedAs(args.back(), w);
  }
  Require(sd_bus_message_at_end(m.get(), 0) > 0);

  const std::vector<Variant> given = args;
  const tessel::dispatch::InvokeResult r = tessel::server::InvokeTessel(object, dispid, flags, args);
  if (!r.ok()) {
    // A refused or failed call leaves the arguments as they were.
    Require(args.size() == given.size());
    for (size_t i = 0; i < args.size(); ++i) Require(SameOnTheWire(given[i], args[i]));
    if (r.status == tessel::dispatch::InvokeStatus::kException) {
      Require(r.error.number != 0 && !r.error.description.empty());
    }
    return;
  }
  RequireReplyReadsBack(r.result, args);
}

// A body of values of any types, read where a (qv) is expected: refused as a
// mismatch or a transport failure unless it is a decodable (qv).
void StrayBody(Input& in) {
  Connection& peer = Peer();
  tessel::bus::MessagePtr m = peer.NewMessage();
  const Value v = AnyValue(in, 0);
  Append(m.get(), v);
  peer.Seal(m.get());
  try {
    (void)tessel::bus::ReadWireVariant(m.get());
    Require(v.Signature() == "(qv)");
  } catch (const tessel::bus::WireTypeMismatch&) {
    Require(v.Signature() == "(qv)");
  } catch (const tessel::bus::BusFailure&) {
  }
}

const char kCityAge[] =
    "\x03\x00"
    "Deleted                  \x03\x00\x00\x00"
    "City                     \x0a\x00\x1e\x00"
    "Age                      \x03\x00\x00\x00"
    "\x00\x00Paris                         \x2a\x00";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  tessel::host::MemEnv env;
  env.PutFile("db", std::string_view(kCityAge, sizeof kCityAge - 1));
  tessel::Tessel object(env);
  for (int calls = 0; !in.done() && calls < 64; ++calls) {
    if (in.Byte() % 8 == 0) {
      StrayBody(in);
    } else {
      InvokeCall(in, object);
    }
  }
  return 0;
}
