/*
 * Stores and looks up class registrations as small line-based text files, one per program id,
 * under a "tessel" folder in the data directories. FormatRegistration produces the text that
 * ParseRegistration reads back, so a change to the layout of one must be matched in the other. A
 * lookup walks the directories of RegistrationSearchPath in order, parses each .reg file it meets
 * and returns the first whose program id or class id matches the key. Nothing is cached: each
 * lookup reads the environment and the disk again.
 */
#include "automation/bus/registry.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tessel::bus {

namespace fs = std::filesystem;

namespace {

// Splits off `n` space-separated fields; the remainder (possibly holding
// spaces) is the last element.
std::vector<std::string> SplitFields(std::string_view line, size_t n) {
  // Yields n + 1 elements when the line has at least n spaces, fewer otherwise, which is how
  // callers detect a short line. With n = 2, "a b c d" gives "a", "b", "c d", so an executable
  // path placed last may hold spaces.
  std::vector<std::string> out;
  while (out.size() < n) {
    const size_t sp = line.find(' ');
    if (sp == std::string_view::npos) break;
    out.emplace_back(line.substr(0, sp));
    line.remove_prefix(sp + 1);
  }
  out.emplace_back(line);
  return out;
}

// Makes class ids comparable: "{ab-1}" and "AB-1" both become "AB-1". Braces go only as a pair.
std::string Canonical(std::string_view id) {
  std::string s(id);
  if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

fs::path DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as if the variable were unset.
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local" / "share";
}

fs::path RegistrationFile(const fs::path& dataHome, std::string_view progId) {
  return dataHome / "tessel" / (std::string(progId) + ".reg");
}

std::string FormatRegistration(const Registration& r) {
  std::ostringstream out;
  // The progid line goes first because the parser checks the clsid line against values it has
  // already read.
  out << "# Class registration of " << r.progId << ", written by its server.\n"
      << "progid " << r.progId << ' ' << r.executable << '\n'
      << "clsid " << r.clsid << ' ' << r.progId << ' ' << r.executable << '\n'
      << "typelib " << r.libid << ' ' << r.libVersion << ' ' << r.libLocale << ' '
      << r.executable << '\n'
      << "interface " << r.iid << ' ' << r.interfaceName << '\n';
  return out.str();
}

std::optional<Registration> ParseRegistration(std::string_view text) {
  Registration r;
  bool progid = false, clsid = false, typelib = false, iface = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without the npos case, nl + 1 would wrap to 0 on a last line lacking a newline and the loop
    // would never end.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto kind = SplitFields(line, 1);
    if (kind.size() != 2) return std::nullopt;
    if (kind[0] == "progid") {
      const auto f = SplitFields(kind[1], 1);
      if (f.size() != 2) return std::nullopt;
      r.progId = f[0], r.executable = f[1], progid = true;
    } else if (kind[0] == "clsid") {
      const auto f = SplitFields(kind[1], 2);
      if (f.size() != 3) return std::nullopt;
      r.clsid = f[0], clsid = true;
      // Both lines repeat the program id and executable; a disagreement rejects the whole text.
      if (progid && (f[1] != r.progId || f[2] != r.executable)) return std::nullopt;
    } else if (kind[0] == "typelib") {
      const auto f = SplitFields(kind[1], 3);
      if (f.size() != 4) return std::nullopt;
      r.libid = f[0], r.libVersion = f[1], r.libLocale = f[2], typelib = true;
    } else if (kind[0] == "interface") {
      const auto f = SplitFields(kind[1], 1);
      if (f.size() != 2) return std::nullopt;
      r.iid = f[0], r.interfaceName = f[1], iface = true;
    } else {
      return std::nullopt;
    }
  }
  // All four kinds are required, in one text. A progid line ending in a space after the id splits
  // into two fields with an empty path, hence the separate test.
  if (!(progid && clsid && typelib && iface) || r.executable.empty()) return std::nullopt;
  return r;
}

std::optional<Registration> FindRegistration(const fs::path& dataHome, std::string_view key) {
  std::error_code ec;
  fs::directory_iterator it(dataHome / "tessel", ec);
  // A data directory without the folder simply holds no registrations.
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    if (entry.path().extension() != ".reg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto r = ParseRegistration(text.str());
    // One malformed file does not hide the others.
    if (!r) continue;
    if (SameText(r->progId, key) || Canonical(r->clsid) == Canonical(key)) return r;
  }
  return std::nullopt;
}

std::vector<fs::path> RegistrationSearchPath() {
  // The user's own directory comes first, so its registrations win over system-wide ones.
  std::vector<fs::path> dirs{DataHome()};
  const char* xdg = std::getenv("XDG_DATA_DIRS");
  std::string_view list = xdg != nullptr && xdg[0] != '\0' ? xdg : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    // A relative entry is not a valid base directory.
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  return dirs;
}

std::optional<Registration> FindRegistrationOnSearchPath(std::string_view key) {
  for (const fs::path& dir : RegistrationSearchPath()) {
    if (auto r = FindRegistration(dir, key)) return r;
  }
  return std::nullopt;
}

}  // namespace tessel::bus
