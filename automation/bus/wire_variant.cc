/*
 * Converts variants and texts between their in-memory form and sd-bus messages. Writing checks a
 * text first, then opens the struct, appends the tag and opens a payload container of the type
 * PayloadSignature gives for it. Reading goes the other way: the tag is checked against the known
 * ones, the payload's type is peeked and compared with the same table, and only then is the value
 * taken. Failures of sd-bus calls go through Check, while values the format refuses throw
 * WireTypeMismatch or WireTextRefused.
 */
#include "automation/bus/wire_variant.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "automation/bus/bus.hpp"
#include "base/codepage.hpp"

namespace tessel::bus {

namespace {

// The placeholder payload of empty and null: a variant cannot be empty.
constexpr uint8_t kPlaceholder = 0;

// Single, double and date share d, so the payload type alone cannot tell them apart and the tag
// has to. The null pointer is left for a value outside the enumerators.
const char* PayloadSignature(VarType t) {
  switch (t) {
    case VarType::kEmpty:
    case VarType::kNull: return "y";
    case VarType::kI2: return "n";
    case VarType::kI4: return "i";
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kDate: return "d";
    case VarType::kCy: return "x";
    case VarType::kText: return "s";
    case VarType::kBool: return "b";
  }
  return nullptr;
}

// The tag comes from the sender and can be any 16-bit number; 9, 10 and everything from 12 up end
// in false.
bool KnownTag(uint16_t tag) {
  switch (static_cast<VarType>(tag)) {
    case VarType::kEmpty: case VarType::kNull: case VarType::kI2: case VarType::kI4:
    case VarType::kR4: case VarType::kR8: case VarType::kCy: case VarType::kDate:
    case VarType::kText: case VarType::kBool:
      return true;
  }
  return false;
}

// T must have the size sd-bus writes for the type code: int16_t for n, double for d, and int, not
// bool, for b.
template <typename T>
T ReadBasic(sd_bus_message* m, char type) {
  T value{};
  Check(sd_bus_message_read_basic(m, type, &value), "read variant payload");
  return value;
}

// The UTF-8 form of a text for a D-Bus string, which ends at its first zero
// byte: a text holding one is refused rather than cut.
std::string WireUtf8(const std::string& cp1252) {
  if (cp1252.find('\0') != std::string::npos)
    throw WireTypeMismatch("a text holding a zero byte cannot cross the bus");
  return Cp1252ToUtf8(cp1252);
}

std::string FromWireUtf8(const char* utf8) {
  TextRefusal why;
  std::optional<std::string> text = Utf8ToCp1252Exact(utf8, &why);
  if (!text) throw WireTextRefused(why);
  return std::move(*text);
}

}  // namespace

void AppendWireText(sd_bus_message* m, const std::string& cp1252) {
  const std::string utf8 = WireUtf8(cp1252);
  Check(sd_bus_message_append_basic(m, 's', utf8.c_str()), "append text");
}

std::string ReadWireText(sd_bus_message* m) {
  const char* utf8 = nullptr;
  Check(sd_bus_message_read_basic(m, 's', &utf8), "read text");
  return FromWireUtf8(utf8);
}

void AppendWireVariant(sd_bus_message* m, const Variant& v) {
  const VarType t = v.type();
  // Refused before anything is appended, so the message stays whole.
  const std::string utf8 = t == VarType::kText ? WireUtf8(v.text()) : std::string();
  Check(sd_bus_message_open_container(m, 'r', "qv"), "open (qv)");
  const uint16_t tag = static_cast<uint16_t>(t);
  Check(sd_bus_message_append_basic(m, 'q', &tag), "append tag");
  const char* sig = PayloadSignature(t);
  Check(sd_bus_message_open_container(m, 'v', sig), "open payload");
  switch (t) {
    case VarType::kEmpty:
    case VarType::kNull:
      Check(sd_bus_message_append_basic(m, 'y', &kPlaceholder), "append payload");
      break;
    case VarType::kI2: {
      const int16_t x = v.i2();
      Check(sd_bus_message_append_basic(m, 'n', &x), "append payload");
      break;
    }
    case VarType::kI4: {
      const int32_t x = v.i4();
      Check(sd_bus_message_append_basic(m, 'i', &x), "append payload");
      break;
    }
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kDate: {
      // Widening a single to a double is exact, so the reader's cast back gives the same single.
      const double x = t == VarType::kR4 ? static_cast<double>(v.r4())
                                         : (t == VarType::kR8 ? v.r8() : v.date());
      Check(sd_bus_message_append_basic(m, 'd', &x), "append payload");
      break;
    }
    case VarType::kCy: {
      const int64_t x = v.cy();
      Check(sd_bus_message_append_basic(m, 'x', &x), "append payload");
      break;
    }
    case VarType::kText:
      Check(sd_bus_message_append_basic(m, 's', utf8.c_str()), "append payload");
      break;
    case VarType::kBool: {
      // sd-bus takes a boolean as an int; the comparison turns any nonzero truth value into 1.
      const int x = v.boolean() != 0;
      Check(sd_bus_message_append_basic(m, 'b', &x), "append payload");
      break;
    }
  }
  Check(sd_bus_message_close_container(m), "close payload");
  Check(sd_bus_message_close_container(m), "close (qv)");
}

Variant ReadWireVariant(sd_bus_message* m) {
  Check(sd_bus_message_enter_container(m, 'r', "qv"), "enter (qv)");
  const uint16_t tag = ReadBasic<uint16_t>(m, 'q');
  // Past this check PayloadSignature cannot return null for the comparison below. A throw here or
  // on a payload mismatch leaves the read position inside the struct, so the values after it
  // cannot simply be read on.
  if (!KnownTag(tag))
    throw WireTypeMismatch("variant tag " + std::to_string(tag) + " is not a known subtype");
  const VarType t = static_cast<VarType>(tag);

  char type = 0;
  const char* contents = nullptr;
  Check(sd_bus_message_peek_type(m, &type, &contents), "peek payload");
  if (type != SD_BUS_TYPE_VARIANT) throw BusFailure("variant payload missing", -EBADMSG);

  Variant v;
  const char* utf8 = nullptr;  // a text, converted once the value is read
  if (t == VarType::kEmpty || t == VarType::kNull) {
    // Any payload will do; it carries nothing.
    Check(sd_bus_message_skip(m, "v"), "skip payload");
    v = t == VarType::kNull ? Variant::Null() : Variant::Empty();
  } else {
    const char* want = PayloadSignature(t);
    // Number types are not converted into each other: tag 2 with an i payload is refused even when
    // the value would fit 16 bits.
    if (std::strcmp(contents, want) != 0)
      throw WireTypeMismatch(std::string("variant tag ") + std::to_string(tag) +
                             " needs payload " + want + ", not " + contents);
    Check(sd_bus_message_enter_container(m, 'v', want), "enter payload");
    switch (t) {
      case VarType::kI2: v = Variant(ReadBasic<int16_t>(m, 'n')); break;
      case VarType::kI4: v = Variant(ReadBasic<int32_t>(m, 'i')); break;
      case VarType::kR4: {
        const double d = ReadBasic<double>(m, 'd');
        // 1e300 turns into infinity here and is refused; an infinity or NaN that was sent as such
        // passes, because d itself is not finite.
        const float f = static_cast<float>(d);
        // A finite value beyond the single's range is not a single.
        if (std::isfinite(d) && !std::isfinite(f))
          throw WireTypeMismatch("variant tag 4 holds a value out of the single's range");
        v = Variant(f);
        break;
      }
      case VarType::kR8: v = Variant(ReadBasic<double>(m, 'd')); break;
      case VarType::kDate: v = Variant::Date(ReadBasic<double>(m, 'd')); break;
      case VarType::kCy: v = Variant::Currency(ReadBasic<int64_t>(m, 'x')); break;
      case VarType::kText:
        // Points into the message's own memory, so it stays valid after the containers are left,
        // but not after the message is freed.
        Check(sd_bus_message_read_basic(m, 's', &utf8), "read payload");
        break;
      case VarType::kBool: v = Variant::Bool(ReadBasic<int>(m, 'b') != 0); break;
      default: break;
    }
    Check(sd_bus_message_exit_container(m), "exit payload");
  }
  Check(sd_bus_message_exit_container(m), "exit (qv)");
  // Conversion comes last because it may throw: both containers have been left by now, so the next
  // read starts at the following value.
  if (utf8 != nullptr) v = Variant(FromWireUtf8(utf8));
  return v;
}

}  // namespace tessel::bus
