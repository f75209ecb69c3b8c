// The names of the `tessel` class: its type library's, its own and its
// interface's, and the programmatic identifier made from them. Every other
// name of the class (the bus's well-known name, object paths, interfaces and
// error names; the class registrations; the clients' defaults) is made from
// these parts, here or where it is used, so each is written once.
//
// DO NOT CHANGE THEM: class registrations and clients nobody here wrote use
// them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessel {

// A name made at compile time from named parts, so a name built from others
// ("TesselServer16" "." "tessel") stays a constant that a C interface can
// take (kText ends in a zero byte).
//
//   inline constexpr std::string_view kLibrary = "Lib", kDot = ".", kClass = "thing";
//   JoinedName<kLibrary, kDot, kClass>::kView   // "Lib.thing"
template <const std::string_view&... Parts>
struct JoinedName {
 private:
  static constexpr std::array<char, (Parts.size() + ... + 0) + 1> kChars = [] {
    std::array<char, (Parts.size() + ... + 0) + 1> chars{};
    size_t n = 0;
    for (std::string_view part : {Parts...}) {
      for (char c : part) chars[n++] = c;
    }
    return chars;
  }();

 public:
  static constexpr std::string_view kView{kChars.data(), kChars.size() - 1};
  static constexpr const char* kText = kChars.data();
};

namespace identity {

inline constexpr std::string_view kLibraryName = "TesselServer16";
inline constexpr std::string_view kClassName = "tessel";
inline constexpr std::string_view kInterfaceName = "_tessel";

inline constexpr std::string_view kNameSeparator = ".";
// Library name, a full stop, class name: "TesselServer16.tessel".
inline constexpr std::string_view kProgId =
    JoinedName<kLibraryName, kNameSeparator, kClassName>::kView;

// "TesselServer16." and the word: a name in the library's namespace.
template <const std::string_view& Word>
inline constexpr const char* kQualified = JoinedName<kLibraryName, kNameSeparator, Word>::kText;

// Error names: "TesselServer16.Error.<Word>" for the server's refusals,
// "TesselServer16.Client.<Word>" for the client libraries' own failures.
inline constexpr std::string_view kServerErrors = "Error", kClientErrors = "Client";
template <const std::string_view& Group, const std::string_view& Word>
inline constexpr const char* kErrorName =
    JoinedName<kLibraryName, kNameSeparator, Group, kNameSeparator, Word>::kText;

}  // namespace identity
}  // namespace tessel
