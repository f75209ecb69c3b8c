// A 128-bit identifier of a library, class or interface, in the automation
// layout: one 32-bit, two 16-bit and eight single-byte parts. Its text form is
// the braced, upper-case "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::dispatch {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

// "{EC7C1404-816D-4CF3-B77A-973F3D633760}".
std::string ToString(const Guid& guid);
// Reads the text form, braces optional, letters of either case; nullopt for
// anything else.
std::optional<Guid> ParseGuid(std::string_view text);

}  // namespace tessel::dispatch
