// The Debian package cpack made from the install rules: what it holds, what
// it declares, and that its stripped programs still carry what they need.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "automation/bus/registry.hpp"
#include "tests/bus/private_bus.hpp"
#include "tests/packaging/packaged.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

fs::path ThePackage(const std::string& package = "tessel") {
  fs::path found;
  for (const auto& e : fs::directory_iterator(PackagedWork() / "deb")) {
    const std::string name = e.path().filename().string();
    if (name.rfind(package + "_", 0) == 0 && e.path().extension() == ".deb") {
      EXPECT_TRUE(found.empty()) << "two packages: " << found << " and " << e.path();
      found = e.path();
    }
  }
  return found;
}

std::string Dpkg(const std::string& shellCommand) {
  const ProcessResult r = RunProcess({"/bin/sh", "-c", shellCommand});
  EXPECT_EQ(r.exitCode, 0) << shellCommand << "\n" << r.output;
  return r.output;
}

// The files and links of the package (not its folders), as absolute paths.
std::set<std::string> PackageFiles(const fs::path& deb) {
  std::set<std::string> files;
  std::istringstream listing(Dpkg("dpkg-deb -c '" + deb.string() + "'"));
  for (std::string line; std::getline(listing, line);) {
    if (line.empty() || line[0] == 'd') continue;
    const size_t at = line.find(" ./");
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + 2);
    const size_t arrow = path.find(" -> ");  // a link: its own name
    if (arrow != std::string::npos) path.resize(arrow);
    files.insert(path);
  }
  return files;
}

// One field of the package's control file.
std::string ControlField(const fs::path& deb, const std::string& field) {
  std::string value = Dpkg("dpkg-deb -f '" + deb.string() + "' " + field);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string FileOfPackage(const fs::path& deb, const std::string& path) {
  return Dpkg("dpkg-deb --fsys-tarfile '" + deb.string() + "' | tar -xOf - '." + path + "'");
}

TEST(DebianPackage, HoldsWhatTheInstallRulesInstallUnderUsr) {
  const fs::path deb = ThePackage();
  ASSERT_FALSE(deb.empty());
  const std::set<std::string> files = PackageFiles(deb);
  for (const std::string& file : InstalledFiles()) {
    EXPECT_EQ(files.count("/usr/" + file), 1u) << file;
  }
  // Everything installed but the Python module, which has a package of its own.
  std::set<std::string> installed;
  const std::string python = std::string(TESSEL_PYTHON_LOCAL_SITE) + "/";
  for (const std::string& f : FilesBelow(InstalledPrefix())) {
    if (f.rfind(python, 0) != 0) installed.insert("/usr/" + f);
  }
  EXPECT_EQ(files, installed);
}

// python3-tessel: the module in the folder Debian's python3 reads for the
// system's packages, built for that interpreter.
TEST(DebianPackage, PythonPackageHoldsTheModuleForTheSystemsPython3) {
  const fs::path deb = ThePackage("python3-tessel");
  ASSERT_FALSE(deb.empty());
  std::set<std::string> expected;
  for (const std::string& f : PythonPackageFiles()) {
    expected.insert("/usr/" TESSEL_PYTHON_SYSTEM_SITE "/" + f);
  }
  EXPECT_EQ(expected.count("/usr/" TESSEL_PYTHON_SYSTEM_SITE "/tessel/__init__.py"), 1u);
  EXPECT_EQ(PackageFiles(deb), expected);
  EXPECT_EQ(ControlField(deb, "Package"), "python3-tessel");
  const std::string depends = ControlField(deb, "Depends");
  for (const char* dependency : {"python3 (>= 3.", "libsystemd0", "libicu"}) {
    EXPECT_NE(depends.find(dependency), std::string::npos) << depends;
  }
}

TEST(DebianPackage, DeclaresItsNameVersionAndRunTimeDependencies) {
  const fs::path deb = ThePackage();
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(ControlField(deb, "Package"), "tessel");
  EXPECT_EQ(deb.filename().string(), "tessel_" + ControlField(deb, "Version") + "_" +
                                         ControlField(deb, "Architecture") + ".deb");
  const std::string depends = ControlField(deb, "Depends");
  for (const char* library : {"libc6", "libstdc++6", "libicu", "libsystemd0"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }
  const std::string recommends = ControlField(deb, "Recommends");
  EXPECT_NE(recommends.find("dbus-session-bus"), std::string::npos) << recommends;
}

TEST(DebianPackage, ActivationFilesNameTheServerUnderUsrBin) {
  const fs::path deb = ThePackage();
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(FileOfPackage(deb, "/usr/share/dbus-1/services/TesselServer16.tessel.service"),
            "[D-BUS Service]\nName=TesselServer16.tessel\nExec=/usr/bin/tssl16 -Automation\n");
  const auto reg =
      bus::ParseRegistration(FileOfPackage(deb, "/usr/share/tessel/TesselServer16.tessel.reg"));
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(reg->executable, "/usr/bin/tssl16");
}

// Stripping must leave the server's resource section: the packaged tessel
// command reads the same type library from the packaged server as the
// build's command from the build's server.
TEST(DebianPackage, StrippedServerStillCarriesItsTypeLibrary) {
  const fs::path deb = ThePackage();
  ASSERT_FALSE(deb.empty());
  const fs::path root = MakeTestFolder("deb-root");
  Dpkg("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'");
  const ProcessResult packaged =
      RunProcess({(root / "usr/bin/tessel").string(), "typelib", (root / "usr/bin/tssl16").string()});
  const ProcessResult built = RunProcess({TESSEL_CLI, "typelib", ServerExecutable().string()});
  fs::remove_all(root);
  ASSERT_EQ(built.exitCode, 0) << built.output;
  EXPECT_EQ(packaged.exitCode, 0) << packaged.output;
  EXPECT_NE(built.output.find("uuid("), std::string::npos) << built.output;
  EXPECT_EQ(packaged.output, built.output);
}

}  // namespace
}  // namespace tessel::testing
