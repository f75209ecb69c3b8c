// The names a client of the server relies on: the well-known bus name, the
// object paths and the interfaces.
//
// DO NOT CHANGE THESE NAMES: clients nobody here wrote use them.
#pragma once

#include <string_view>

namespace tessel::bus {

// The programmatic identifier is the well-known name.
inline constexpr const char* kBusName = "TesselServer16.tessel";

inline constexpr const char* kFactoryPath = "/TesselServer16/tessel";
inline constexpr const char* kFactoryInterface = "TesselServer16.ClassFactory";
// Instances are kFactoryPath/<n>, n = 1, 2, ... never reused by one process.
inline constexpr std::string_view kInstancePathPrefix = "/TesselServer16/tessel/";

// The typed entries of the member table; the late-bound entries; error info
// and release.
inline constexpr const char* kTypedInterface = "TesselServer16._tessel";
inline constexpr const char* kDispatchInterface = "TesselServer16.Dispatch";
inline constexpr const char* kObjectInterface = "TesselServer16.Object";

// Introspection annotations of the typed entries.
inline constexpr const char* kAnnotationDispId = "TesselServer16.DispId";
inline constexpr const char* kAnnotationHelpString = "TesselServer16.HelpString";
inline constexpr const char* kAnnotationHelpContext = "TesselServer16.HelpContext";

}  // namespace tessel::bus
