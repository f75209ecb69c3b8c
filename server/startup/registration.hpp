// Self-registration on the session bus of the user.
//
// -RegServer writes two files under the data home ($XDG_DATA_HOME, by
// default ~/.local/share):
//   dbus-1/services/TesselServer16.tessel.service  the bus starts the server
//       by it, with the executable's absolute path and the -Automation marker;
//   tessel/TesselServer16.tessel.reg  the class registration entries
//       (automation/bus/registry.hpp).
// -UnregServer removes exactly those two files. Both are idempotent.
#pragma once

#include <filesystem>
#include <string>

namespace tessel::server {

std::filesystem::path ServiceFile(const std::filesystem::path& dataHome);

// The service file's text for an executable at `executable` (absolute).
std::string ServiceFileText(const std::filesystem::path& executable);

// Throws std::filesystem::filesystem_error when a file cannot be written or
// removed.
void RegisterServer(const std::filesystem::path& dataHome,
                    const std::filesystem::path& executable);
void UnregisterServer(const std::filesystem::path& dataHome);

// The absolute path of the running executable.
std::filesystem::path SelfExecutable();

}  // namespace tessel::server
