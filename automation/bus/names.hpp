// The names a client of the server relies on: the well-known bus name, the
// object paths and the interfaces. Each is made from the parts of the class's
// programmatic identifier (<tessel/class_identity.hpp>) and a fixed word of
// the bus layer.
//
// DO NOT CHANGE THESE NAMES: clients nobody here wrote use them.
#pragma once

#include <string_view>

#include "tessel/class_identity.hpp"

namespace tessel::bus {
namespace names_detail {

using identity::kClassName;
using identity::kInterfaceName;
using identity::kLibraryName;
using identity::kQualified;
inline constexpr std::string_view kSlash = "/";
inline constexpr std::string_view kClassFactory = "ClassFactory", kDispatch = "Dispatch",
                                  kObject = "Object", kDispId = "DispId",
                                  kHelpString = "HelpString", kHelpContext = "HelpContext";

template <const std::string_view&... Parts>
inline constexpr const char* kJoin = JoinedName<Parts...>::kText;

// The programmatic identifier is the well-known name.
inline constexpr const char* kBusName = kQualified<kClassName>;

inline constexpr const char* kFactoryPath = kJoin<kSlash, kLibraryName, kSlash, kClassName>;
inline constexpr const char* kFactoryInterface = kQualified<kClassFactory>;
// Instances are kFactoryPath/<n>, n = 1, 2, ... never reused by one process.
inline constexpr std::string_view kInstancePathPrefix =
    JoinedName<kSlash, kLibraryName, kSlash, kClassName, kSlash>::kView;

// The typed entries of the member table; the late-bound entries; error info
// and release.
inline constexpr const char* kTypedInterface = kQualified<kInterfaceName>;
inline constexpr const char* kDispatchInterface = kQualified<kDispatch>;
inline constexpr const char* kObjectInterface = kQualified<kObject>;

// Introspection annotations of the typed entries.
inline constexpr const char* kAnnotationDispId = kQualified<kDispId>;
inline constexpr const char* kAnnotationHelpString = kQualified<kHelpString>;
inline constexpr const char* kAnnotationHelpContext = kQualified<kHelpContext>;

}  // namespace names_detail

using names_detail::kClassName;
using names_detail::kInterfaceName;
using names_detail::kLibraryName;

using names_detail::kAnnotationDispId;
using names_detail::kAnnotationHelpContext;
using names_detail::kAnnotationHelpString;
using names_detail::kBusName;
using names_detail::kDispatchInterface;
using names_detail::kFactoryInterface;
using names_detail::kFactoryPath;
using names_detail::kInstancePathPrefix;
using names_detail::kObjectInterface;
using names_detail::kTypedInterface;

}  // namespace tessel::bus
