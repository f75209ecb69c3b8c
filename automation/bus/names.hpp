// The names a client of the server relies on: the well-known bus name, the
// object paths and the interfaces. Each is made from the
// parts of the class's programmatic identifier, written once here, and a
// fixed word of the bus layer. The server checks while compiling that these
// parts are the class's own (server/interface/tessel_identity.hpp), which this
// layer cannot include.
//
// DO NOT CHANGE THESE NAMES: clients nobody here wrote use them.
#pragma once

#include <string_view>

#include "automation/dispatch/joined_name.hpp"

namespace tessel::bus {
namespace names_detail {

// The type library's name, the class's and its interface's.
inline constexpr std::string_view kLibraryName = "TesselServer16", kClassName = "tessel",
                                  kInterfaceName = "_tessel";
inline constexpr std::string_view kDot = ".", kSlash = "/";
inline constexpr std::string_view kClassFactory = "ClassFactory", kDispatch = "Dispatch",
                                  kObject = "Object", kDispId = "DispId",
                                  kHelpString = "HelpString", kHelpContext = "HelpContext";

template <const std::string_view&... Parts>
inline constexpr const char* kJoin = dispatch::JoinedName<Parts...>::kText;
// A name in the library's namespace: "TesselServer16." and the word.
template <const std::string_view& Word>
inline constexpr const char* kQualified = kJoin<kLibraryName, kDot, Word>;

// The programmatic identifier is the well-known name.
inline constexpr const char* kBusName = kQualified<kClassName>;

inline constexpr const char* kFactoryPath = kJoin<kSlash, kLibraryName, kSlash, kClassName>;
inline constexpr const char* kFactoryInterface = kQualified<kClassFactory>;
// Instances are kFactoryPath/<n>, n = 1, 2, ... never reused by one process.
inline constexpr std::string_view kInstancePathPrefix =
    dispatch::JoinedName<kSlash, kLibraryName, kSlash, kClassName, kSlash>::kView;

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
