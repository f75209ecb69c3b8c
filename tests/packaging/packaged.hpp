// What tests/packaging/prepare.sh made, for the packaging tests: the
// installed prefix, the programs built against it, the virtual environment
// with the Python client, and the Debian package.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tessel::testing {

inline std::filesystem::path PackagedWork() { return TESSEL_PACKAGING_WORK; }
inline std::filesystem::path InstalledPrefix() { return PackagedWork() / "prefix"; }

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file and symbolic link below `root`, as paths relative to it.
inline std::set<std::string> FilesBelow(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.insert(std::filesystem::relative(e.path(), root).string());
  }
  return files;
}

// What a user of the installed tree needs, relative to the prefix.
inline std::set<std::string> InstalledFiles() {
  const std::string lib = TESSEL_INSTALL_LIBDIR;
  return {
      "bin/tssl16",
      "bin/tessel",
      "include/tessel/tessel.hpp",
      "include/tessel/client.hpp",
      "include/tessel/table.hpp",
      "include/tessel/value.hpp",
      "include/tessel/error.hpp",
      "include/tessel/bus_table.hpp",
      "include/tessel/bus_error.hpp",
      "include/tessel/variant.hpp",
      "include/tessel/client_typed_entries.inc",
      "include/tessel/class_identity.hpp",
      lib + "/libtessel_engine.a",
      lib + "/libtessel_client.a",
      lib + "/libtessel_sqlite.so",
      lib + "/libtessel_api.a",
      lib + "/cmake/Tessel/TesselConfig.cmake",
      lib + "/cmake/Tessel/TesselConfigVersion.cmake",
      lib + "/cmake/Tessel/TesselTargets.cmake",
      lib + "/pkgconfig/tessel.pc",
      lib + "/pkgconfig/tessel-client.pc",
      "share/dbus-1/services/TesselServer16.tessel.service",
      "share/tessel/TesselServer16.tessel.reg",
  };
}

// The Python package's files, relative to its folder of packages.
inline std::set<std::string> PythonPackageFiles() {
  std::set<std::string> files;
  const std::filesystem::path site = InstalledPrefix() / TESSEL_PYTHON_LOCAL_SITE;
  for (const std::string& f : FilesBelow(site)) files.insert(f);
  return files;
}

}  // namespace tessel::testing
