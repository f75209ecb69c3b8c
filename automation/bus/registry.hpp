// The class registration entries: which executable serves a programmatic
// identifier or class identifier, where its type library is, and the name of
// its interface. One plain text file per class, under
// $XDG_DATA_HOME/tessel/<programmatic id>.reg ($XDG_DATA_HOME defaults to
// ~/.local/share). The server writes it (-RegServer); clients read it to
// find the bus name of a class identifier. A system-wide installation puts
// the same file under <data dir>/tessel/ of a system data directory
// (/usr/share for the Debian package).
//
// The file, one entry a line, fields separated by one space; the executable
// path is the rest of its line, so it may hold spaces:
//
//   progid <programmatic id> <executable>
//   clsid <class id> <programmatic id> <executable>
//   typelib <library id> <major.minor> <locale, 0x hex> <executable>
//   interface <interface id> <interface name>
//
// Lines starting with '#' are comments. Identifiers are written in braces,
// upper case: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::bus {

struct Registration {
  std::string progId;
  std::string clsid;
  std::string libid;
  std::string libVersion;  // "1.0"
  std::string libLocale;   // "0x0409"
  std::string iid;
  std::string interfaceName;
  std::string executable;  // absolute path

  friend bool operator==(const Registration&, const Registration&) = default;
};

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
std::filesystem::path DataHome();
// <data home>/tessel/<programmatic id>.reg
std::filesystem::path RegistrationFile(const std::filesystem::path& dataHome,
                                       std::string_view progId);

std::string FormatRegistration(const Registration& r);
// nullopt when a line is malformed or an entry is missing.
std::optional<Registration> ParseRegistration(std::string_view text);

// The registration whose programmatic id or class id (braces optional, any
// letter case) is `key`, among the files under <data home>/tessel/.
std::optional<Registration> FindRegistration(const std::filesystem::path& dataHome,
                                             std::string_view key);

// Where clients look for a class, in order: the user's data home, so that a
// per-user -RegServer wins, then each absolute entry of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share when unset or empty).
std::vector<std::filesystem::path> RegistrationSearchPath();
// The first registration of `key` along RegistrationSearchPath().
std::optional<Registration> FindRegistrationOnSearchPath(std::string_view key);

}  // namespace tessel::bus
