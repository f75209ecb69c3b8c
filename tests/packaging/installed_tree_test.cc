// An installed prefix used the way a user uses it: programs built against it
// with find_package and with pkg-config, run on a private bus that knows only
// the installed service file, and the Python client installed with pip.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "automation/bus/names.hpp"
#include "automation/bus/registry.hpp"
#include "tessel/client.hpp"
#include "tests/bus/private_bus.hpp"
#include "tests/packaging/packaged.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;

// Initialised before main runs, so InstalledPrefix() has to work without any test set-up. Tests
// compare this path as exact text and with the /proc link of the running server, which the kernel
// gives resolved, so a symbolic link within the prefix would break that match.
const fs::path kServer = InstalledPrefix() / "bin" / "tssl16";

TEST(InstalledTree, HoldsTheProgramsHeadersLibrariesAndPackageFiles) {
  for (const std::string& file : InstalledFiles()) {
    EXPECT_TRUE(fs::exists(InstalledPrefix() / file)) << file;
  }
  for (const char* page : {"share/man/man1/tessel.1", "share/man/man1/tssl16.1",
                           "share/bash-completion/completions/tessel"}) {
    EXPECT_TRUE(fs::is_regular_file(InstalledPrefix() / page)) << page;
  }
  // Existence is not enough for a program: others_exec is the bit that lets users outside the
  // file's owner and group run it.
  for (const char* program : {"bin/tssl16", "bin/tessel"}) {
    const auto perms = fs::status(InstalledPrefix() / program).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
  }
}

// Only the public face is installed: the object's state, the engine, the
// host and the bus library (with its sd-bus types) stay out of the headers.
TEST(InstalledTree, InstallsOnlyThePublicHeaders) {
  const fs::path include = InstalledPrefix() / "include";
  for (const std::string& file : FilesBelow(include)) {
    // 7 is the length of "tessel/", so the search starts after the first folder.
    // "tessel/table.hpp" has no further slash and passes; "tessel/bus/x.hpp" has one at 10 and
    // fails.
    EXPECT_TRUE(file.starts_with("tessel/") && file.find('/', 7) == std::string::npos) << file;
  }
  // An empty list of files would satisfy the loop above, so two headers are asked for by name.
  EXPECT_TRUE(fs::exists(include / "tessel" / "tessel.hpp"));
  EXPECT_TRUE(fs::exists(include / "tessel" / "client_typed_entries.inc"));
}

TEST(InstalledTree, TheSqliteExtensionLoadsFromTheLibraryFolder) {
  const fs::path dir = MakeTestFolder("installed_sqlite");
  const std::string file = (dir / "c.tdb").string();
  ASSERT_EQ(RunProcess({(InstalledPrefix() / "bin/tessel").string(), "create", file, "City:text:10"}).exitCode, 0);
  ASSERT_EQ(RunProcess({(InstalledPrefix() / "bin/tessel").string(), "append", file, "City=Lyon"}).exitCode, 0);
  // The name has no suffix because sqlite3 tries the platform's shared library suffix itself.
  const std::string extension = (InstalledPrefix() / TESSEL_INSTALL_LIBDIR / "libtessel_sqlite").string();
  // The shell runs these arguments in order. The load must come first, since it registers the
  // tessel module that CREATE VIRTUAL TABLE names.
  const ProcessResult r = RunProcess({"/usr/bin/sqlite3", ":memory:", ".load " + extension,
                                      "CREATE VIRTUAL TABLE c USING tessel('" + file + "')",
                                      "SELECT rowid, City FROM c"});
  fs::remove_all(dir);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "1|Lyon\n");
}

TEST(InstalledTree, ActivationFilesNameTheInstalledServer) {
  const std::string service =
      ReadText(InstalledPrefix() / "share/dbus-1/services/TesselServer16.tessel.service");
  // The whole text is compared, so an extra key or a missing final newline fails too.
  EXPECT_EQ(service, "[D-BUS Service]\nName=TesselServer16.tessel\nExec=" + kServer.string() +
                         " -Automation\n");
  const auto reg =
      bus::ParseRegistration(ReadText(InstalledPrefix() / "share/tessel/TesselServer16.tessel.reg"));
  // Stops the test here, as reading through an empty optional is undefined.
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(reg->progId, "TesselServer16.tessel");
  EXPECT_EQ(reg->executable, kServer.string());
}

// A private bus whose only service file is the installed one, and the
// environment of a user who never ran -RegServer: an empty data home, the
// prefix's share/ as the system data directory.
class InstalledBus : public ::testing::Test {
 protected:
  InstalledBus() : bus_(Options()) {}
  // Static because it is called while bus_ is still being constructed, when the fixture has no
  // usable members.
  static PrivateBus::Options Options() {
    PrivateBus::Options o;
    o.serviceDirectory = InstalledPrefix() / "share" / "dbus-1" / "services";
    return o;
  }
  // The data directories are a parameter so that a test can hide the system registration while
  // keeping the same bus and data home.
  std::map<std::string, std::string> UserEnv(const fs::path& dataDirs) const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"XDG_DATA_HOME", bus_.dataHome().string()},
            {"XDG_DATA_DIRS", dataDirs.string()}};
  }
  std::map<std::string, std::string> UserEnv() const { return UserEnv(InstalledPrefix() / "share"); }
  fs::path Database(const std::string& name) const { return bus_.folder() / name; }

  // GoogleTest constructs a new fixture for each test, so each one gets its own PrivateBus.
  PrivateBus bus_;
};

TEST_F(InstalledBus, TheBusStartsTheInstalledServer) {
  auto connection = client::Connection::AtAddress(bus_.address());
  client::Tessel db = client::CreateObjectOnBus(bus::kBusName, connection);
  const pid_t server = bus_.OwnerPid(bus::kBusName);
  // With a pid of 0 there would be no /proc entry to read, and read_symlink would throw instead of
  // failing with a clear message.
  ASSERT_NE(server, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(server) + "/exe"), kServer);
}

// The session of tests/packaging/consumer/session.hpp, as every build of it
// must print it.
const char kSessionLines[] =
    "fields 3\n"
    "records 3\n"
    "found Paris at 1\n"
    "found Parma at 3\n"
    "error 220 from ";

struct Consumer {
  const char* build;  // the folder prepare.sh built it in
  const char* key;    // the class the client program asks for
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing parameter would be
// shown as raw bytes, here just two pointers.
void PrintTo(const Consumer& c, std::ostream* os) { *os << c.build << " asking for " << c.key; }

// WithParamInterface adds GetParam() to a fixture that already derives from ::testing::Test
// through InstalledBus.
class Consumers : public InstalledBus, public ::testing::WithParamInterface<Consumer> {};

TEST_P(Consumers, RunTheSameSessionInProcessAndThroughTheInstalledServer) {
  const fs::path programs = PackagedWork() / GetParam().build;
  const ProcessResult engine =
      RunProcess({(programs / "engine_session").string(), Database("engine.tdb").string()});
  ASSERT_EQ(engine.exitCode, 0) << engine.output;
  // Only the start is compared, because the last expected line breaks off before the error's
  // source. The equality check on the client's output covers the rest.
  EXPECT_EQ(engine.output.rfind(kSessionLines, 0), 0u) << engine.output;

  const ProcessResult client = RunProcess(
      {(programs / "client_session").string(), GetParam().key, Database("client.tdb").string()},
      UserEnv());
  ASSERT_EQ(client.exitCode, 0) << client.output;
  EXPECT_EQ(client.output, engine.output);
  // The data home does not exist unless something writes to it, so its absence shows that the
  // class was found through the prefix's share/ alone.
  EXPECT_FALSE(fs::exists(bus_.dataHome())) << "the client session registered something";
}

// The service file is still known to the bus here, so a client that went straight to the bus name
// would succeed. The lookup of the class must fail first, for both forms of key.
TEST_P(Consumers, ClientFindsNoClassWithoutTheSystemRegistration) {
  const fs::path program = PackagedWork() / GetParam().build / "client_session";
  const ProcessResult client =
      RunProcess({program.string(), GetParam().key, Database("client.tdb").string()},
                 UserEnv(bus_.folder() / "no-share"));
  // 1 is what client_session returns for a caught exception; 2 would mean wrong arguments.
  EXPECT_EQ(client.exitCode, 1);
  EXPECT_NE(client.output.find("TesselServer16.Client.NotRegistered"), std::string::npos)
      << client.output;
}

TEST_P(Consumers, PeopleApiRunsFromTheInstalledHeaders) {
  const ProcessResult run = RunProcess(
      {(PackagedWork() / GetParam().build / "table_session").string(), Database("t.tdb").string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // table_session prints its two records before the third Append throws, then reports that error
  // on standard output and still returns 0.
  EXPECT_EQ(run.output, "1 Zürich 421878\n2 Paris 2148000\nerror 310: Invalid Field Information\n");
}

// Each build is paired with one form of key, so the programmatic and the class identifier are both
// covered without running all four combinations.
INSTANTIATE_TEST_SUITE_P(
    Builds, Consumers,
    ::testing::Values(Consumer{"find-package", "TesselServer16.tessel"},
                      Consumer{"pkg-config", "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}"}),
    [](const auto& info) {
      // GoogleTest allows no hyphen in a test name, so the folder name cannot serve. Names must
      // also be unique: a third build would need its own case here.
      return std::string(info.param.build) == "find-package" ? "FindPackage" : "PkgConfig";
    });

// The module cmake --install put under the prefix, imported from there by
// the interpreter it was built for, on both backends.
TEST_F(InstalledBus, InstalledPythonModuleRunsItsSessionOnBothBackends) {
  const fs::path site = InstalledPrefix() / TESSEL_PYTHON_LOCAL_SITE;
  std::map<std::string, std::string> env = UserEnv();
  env["PYTHONPATH"] = site.string();
  // Importing would otherwise write __pycache__ folders into the installed prefix.
  env["PYTHONDONTWRITEBYTECODE"] = "1";
  const ProcessResult where =
      RunProcess({TESSEL_PYTHON, "-c", "import tessel; print(tessel.__file__)"}, env);
  ASSERT_EQ(where.exitCode, 0) << where.output;
  // The exact path rules out another copy of the module being imported; print adds the newline.
  EXPECT_EQ(where.output, (site / "tessel" / "__init__.py").string() + "\n");
  std::string output[2];
  const char* backends[] = {"local", "bus"};
  for (int i = 0; i < 2; ++i) {
    // Each backend gets its own folder, so the bus run cannot meet files the local run left.
    const fs::path folder = bus_.folder() / backends[i];
    fs::create_directories(folder);
    const ProcessResult run = RunProcess({TESSEL_PYTHON, TESSEL_PYTHON_SESSION, backends[i], folder.string()}, env);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    output[i] = run.output;
  }
  EXPECT_EQ(output[1], output[0]);
  // Two runs that both printed nothing useful would be equal, so one known result is checked as
  // well.
  EXPECT_NE(output[0].find("found [(1, 'Paris'), (3, 'Parma')]"), std::string::npos) << output[0];
}

TEST_F(InstalledBus, PipInstalledPythonClientRunsItsExampleSession) {
  const fs::path venv = PackagedWork() / "venv";
  const ProcessResult where = RunProcess(
      {(venv / "bin/python").string(), "-c", "import tessel_client; print(tessel_client.__file__)"});
  ASSERT_EQ(where.exitCode, 0) << where.output;
  // Only the start is compared, since the folders between the environment and the module depend on
  // the Python version.
  EXPECT_EQ(where.output.rfind(venv.string(), 0), 0u) << "imported from " << where.output;

  const ProcessResult session = RunProcess({(venv / "bin/python").string(),
                                            (venv / "share/tessel-client/examples/session.py").string(),
                                            Database("cities.tdb").string()},
                                           UserEnv());
  ASSERT_EQ(session.exitCode, 0) << session.output;
  EXPECT_NE(session.output.find("added 4 records"), std::string::npos) << session.output;
  EXPECT_NE(session.output.find("found Paris at record 1"), std::string::npos) << session.output;
}

}  // namespace
}  // namespace tessel::testing
