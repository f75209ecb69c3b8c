// A name made at compile time from named parts, so a name built from others
// ("TesselServer16" "." "tessel") is written once and stays a constant that a
// C interface can take (kText ends in a zero byte).
//
//   inline constexpr std::string_view kLibrary = "Lib", kDot = ".", kClass = "thing";
//   JoinedName<kLibrary, kDot, kClass>::kView   // "Lib.thing"
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessel::dispatch {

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

}  // namespace tessel::dispatch
