/*
 * Writes and removes the two files that make the server known to the session bus and to clients
 * looking up its class. The paths depend only on the data home, so registering and unregistering
 * find the same files without any stored state. The service file carries the command line the bus
 * runs, and the registration file carries the class, library and interface identifiers.
 */
#include "server/startup/registration.hpp"

#include <unistd.h>

#include <fstream>

#include "automation/bus/names.hpp"
#include "automation/bus/registry.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel::server {

namespace fs = std::filesystem;

namespace {

// The bus splits Exec like a shell: a path of plain characters stands as it
// is, any other is single-quoted.
std::string ExecWord(const std::string& path) {
  // An empty path counts as not plain and becomes '', which still is one word.
  bool plain = !path.empty();
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    plain = plain && ok;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new quote opened: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += '\'';
  return quoted;
}

// Written next to its final name and renamed over it, so that a reader never
// sees half a file.
void WriteFileAtomically(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The same folder keeps the rename within one file system, and the process id keeps two
  // registering processes off each other's temporary file.
  const fs::path temp = path.string() + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may fail only when it is flushed, so this comes before the check.
    out.flush();
    if (!out)
      throw fs::filesystem_error("cannot write", temp,
                                 std::make_error_code(std::errc::io_error));
  }
  fs::rename(temp, path);
}

}  // namespace

fs::path ServiceFile(const fs::path& dataHome) {
  return dataHome / "dbus-1" / "services" / (std::string(bus::kBusName) + ".service");
}

std::string ServiceFileText(const fs::path& executable) {
  return std::string("[D-BUS Service]\nName=") + bus::kBusName +
         "\nExec=" + ExecWord(executable.string()) + " -Automation\n";
}

void RegisterServer(const fs::path& dataHome, const fs::path& executable) {
  const bus::Registration r{
      std::string(kProgId),
      tessel::ToString(kClassId),
      tessel::ToString(kLibraryId),
      std::to_string(TesselLibrary().version.major) + "." +
          std::to_string(TesselLibrary().version.minor),
      [] {
        // "0x" and at most eight hex digits fit with the terminator; 1033 gives 0x0409.
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(kLibraryLcid));
        return std::string(buf);
      }(),
      tessel::ToString(kInterfaceId),
      std::string(kInterfaceName),
      executable.string(),
  };
  WriteFileAtomically(ServiceFile(dataHome), ServiceFileText(executable));
  WriteFileAtomically(bus::RegistrationFile(dataHome, kProgId), bus::FormatRegistration(r));
}

void UnregisterServer(const fs::path& dataHome) {
  // Removing a file that does not exist returns false and does not throw, so a repeated call
  // succeeds.
  fs::remove(ServiceFile(dataHome));
  fs::remove(bus::RegistrationFile(dataHome, kProgId));
}

// The kernel's link names the running program whatever argv[0] or the current folder is.
fs::path SelfExecutable() { return fs::read_symlink("/proc/self/exe"); }

}  // namespace tessel::server
