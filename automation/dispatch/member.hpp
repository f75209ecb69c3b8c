// The description of a dispatch interface: its members, their parameters and
// the handler that runs each one. The dispatch layer (invoke.hpp, names.hpp),
// the type library (typelib.hpp) and every generated text (interface
// description, bus introspection, typed bus methods) are derived by walking
// one such constant table, so the table is the single source of truth.
//
// The layer is generic: it knows nothing of the object behind the handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/guid.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::dispatch {

using DispId = int32_t;

// The kind of a member entry, also the bit of that kind in Invoke's flags.
// DO NOT CHANGE THESE VALUES: they cross the bus and are stored in the binary
// type library.
enum class InvokeKind : uint16_t {
  kMethod = 1,
  kPropertyGet = 2,
  kPropertyPut = 4,
};

inline constexpr uint16_t Flag(InvokeKind kind) { return static_cast<uint16_t>(kind); }

// The declared type of a parameter or result. The numbers are the automation
// subtype numbers of these types (kVoid: no result).
// DO NOT CHANGE THESE VALUES: they are stored in the binary type library.
enum class ValueType : uint16_t {
  kVoid = 0,
  kI2 = 2,       // 16-bit integer; also the truth value (-1 True, 0 False)
  kI4 = 3,       // 32-bit integer
  kText = 8,     // counted 8-bit string
  kVariant = 12, // any value, empty included
};

// Raises (tessel::Error) the member's own error for an argument whose text
// the object cannot hold: the edges (bus, COM) convert outside text exactly
// and refuse the rest before the member runs.
using TextRefusalRaise = void (*)();

struct ParamDesc {
  std::string_view name;
  ValueType type = ValueType::kVariant;
  bool byRef = false;
  // For a parameter that takes text (kText, or text in a kVariant); nullptr:
  // a refused text is a type mismatch.
  TextRefusalRaise refuseText = nullptr;
};

// Runs the member on `object`. `args` holds exactly the declared parameters,
// in declared order (the assigned value of a property assignment last), each
// already converted to its declared type (a kVariant parameter as given).
// The handler writes the final values of by-reference parameters back into
// `args`, and returns the result (empty when the member has none). Failures
// throw tessel::Error.
using Handler = Variant (*)(void* object, std::span<Variant> args);

struct MemberDesc {
  std::string_view name;
  InvokeKind kind = InvokeKind::kMethod;
  DispId dispid = 0;
  std::span<const ParamDesc> params;
  ValueType result = ValueType::kVoid;
  std::string_view helpString;         // empty: none
  std::optional<int32_t> helpContext;  // nullopt: none
  Handler handler = nullptr;
};

struct Version {
  uint16_t major = 1;
  uint16_t minor = 0;
  friend constexpr bool operator==(const Version&, const Version&) = default;
};

// Type flags, with the automation numbering so generated descriptions can
// carry them as they are.
inline constexpr uint16_t kTypeCanCreate = 0x0002;
inline constexpr uint16_t kTypeHidden = 0x0010;
inline constexpr uint16_t kTypeDual = 0x0040;
inline constexpr uint16_t kTypeNonExtensible = 0x0080;
inline constexpr uint16_t kTypeOleAutomation = 0x0100;
inline constexpr uint16_t kKnownTypeFlags =
    kTypeCanCreate | kTypeHidden | kTypeDual | kTypeNonExtensible | kTypeOleAutomation;

struct InterfaceDesc {
  std::string_view name;
  Guid guid;
  std::string_view base;  // the interface it derives from, e.g. "IDispatch"
  uint16_t flags = 0;
  Version version;
  std::string_view helpString;
  int32_t helpContext = 0;
  std::span<const MemberDesc> members;
  // The source of the error records that the dispatch layer makes itself for
  // a member that fails other than by throwing tessel::Error.
  std::string_view errorSource;
};

struct ClassDesc {
  std::string_view name;
  Guid guid;
  uint16_t flags = 0;
  Version version;
  std::string_view helpString;
  int32_t helpContext = 0;
  const InterfaceDesc* defaultInterface = nullptr;
};

struct LibraryDesc {
  std::string_view name;
  Guid guid;
  Version version;
  uint32_t lcid = 0;
  uint16_t flags = 0;
  std::string_view helpString;
  std::string_view helpFile;
  int32_t helpContext = 0;
  const InterfaceDesc* iface = nullptr;
  const ClassDesc* coclass = nullptr;
};

}  // namespace tessel::dispatch
