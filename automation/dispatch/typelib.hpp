// The type library: the self-contained description of a library, its
// interfaces and classes, as clients and tools read it. It owns its text, so
// it can be loaded back from its binary form (typelib_format.hpp) without the
// constant member table it was built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/guid.hpp"
#include "automation/dispatch/member.hpp"

namespace tessel::dispatch {

struct TypeLibParam {
  std::string name;
  ValueType type = ValueType::kVariant;
  bool byRef = false;
  friend bool operator==(const TypeLibParam&, const TypeLibParam&) = default;
};

struct TypeLibFunc {
  std::string name;
  InvokeKind kind = InvokeKind::kMethod;
  DispId dispid = 0;
  std::vector<TypeLibParam> params;
  ValueType result = ValueType::kVoid;
  std::string helpString;
  std::optional<int32_t> helpContext;
  friend bool operator==(const TypeLibFunc&, const TypeLibFunc&) = default;
};

// DO NOT CHANGE THESE VALUES: they are stored in the binary type library.
enum class TypeKind : uint8_t {
  kInterface = 1,  // a dispatch interface (dual when flagged so)
  kClass = 2,
};

inline constexpr uint16_t kImplDefault = 0x0001;

struct ImplementedInterface {
  uint16_t typeIndex = 0;  // index into TypeLibrary::types, an interface
  uint16_t flags = 0;      // kImplDefault
  friend bool operator==(const ImplementedInterface&, const ImplementedInterface&) = default;
};

struct TypeInfo {
  TypeKind kind = TypeKind::kInterface;
  std::string name;
  Guid guid;
  uint16_t flags = 0;  // kType* of member.hpp
  Version version;
  std::string helpString;
  int32_t helpContext = 0;
  std::string base;                              // interfaces: e.g. "IDispatch"
  std::vector<TypeLibFunc> funcs;                // interfaces
  std::vector<ImplementedInterface> implements;  // classes
  friend bool operator==(const TypeInfo&, const TypeInfo&) = default;
};

struct TypeLibrary {
  std::string name;
  Guid guid;
  Version version;
  uint32_t lcid = 0;
  uint16_t flags = 0;
  std::string helpString;
  std::string helpFile;
  int32_t helpContext = 0;
  std::vector<TypeInfo> types;
  friend bool operator==(const TypeLibrary&, const TypeLibrary&) = default;
};

// The library described by `desc`: its interface first, then its class
// implementing that interface as default.
TypeLibrary BuildTypeLibrary(const LibraryDesc& desc);

}  // namespace tessel::dispatch
