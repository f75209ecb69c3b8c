// The tessel Python package on both backends: one script of every operation
// run in process and against the server on a private bus prints the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

testing::ProcessResult Python(std::vector<std::string> args,
                              std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), TESSEL_PYTHON);
  env["PYTHONPATH"] = TESSEL_PYTHON_PACKAGE;
  env["PYTHONDONTWRITEBYTECODE"] = "1";
  return testing::RunProcess(args, env);
}

TEST(PythonTable, SameSessionInProcessAndOnTheServer) {
  testing::ClientBus bus;
  std::string output[2];
  const char* backends[] = {"local", "bus"};
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path folder = bus.folder() / backends[i];
    std::filesystem::create_directories(folder);
    const testing::ProcessResult run = Python({TESSEL_PYTHON_SESSION, backends[i], folder.string()});
    ASSERT_EQ(run.exitCode, 0) << backends[i] << ":\n" << run.output;
    output[i] = run.output;
  }
  EXPECT_EQ(output[1], output[0]);
  for (const char* line : {
           "appended 4\n",
           "row <Row 2: Deleted=0, City='Zürich', People=421000, Budget=Decimal('-0.0001'), "
           "Founded=datetime.datetime(1899, 12, 25, 0, 0), Area=105.4, Rank=6, "
           "Density=3994.3074003795064>\n",
           "found [(1, 'Paris'), (3, 'Parma')]\n",
           "unicode value: tessel.Error 310 'Invalid Field Information' from Tessel.AddField "
           "(tessel.Hlp, 2310) error 310: Invalid Field Information (field 'City': the character "
           "U+0141 at byte 0 has no code page 1252 form)\n",
           "fraction: tessel.Error 310 'Invalid Field Information' from Tessel.AddField "
           "(tessel.Hlp, 2310) error 310: Invalid Field Information (field 'People': 1.5 is not a "
           "whole number; the field holds whole numbers only)\n",
           "no unicode file True\n",
       }) {
    EXPECT_NE(output[0].find(line), std::string::npos) << "missing: " << line << "in:\n" << output[0];
  }
}

TEST(PythonTable, NoBusIsTesselBusError) {
  const testing::ProcessResult run = Python(
      {"-c",
       "import tessel, tessel.bus\n"
       "try:\n"
       "    tessel.bus.open('/tmp/none.tdb')\n"
       "except tessel.BusError as e:\n"
       "    print(type(e).__name__, bool(e.name), e.name not in str(e))\n"},
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(run.output, "BusError True True\n");
}

// Past 16-bit counts, to the last record; and the raw object beside the
// table, keeping the object's own answers (names filled to 25 characters).
TEST(PythonTable, ManyRecordsAndTheRawObject) {
  const std::filesystem::path folder = testing::MakeTestFolder("python-many");
  const std::string path = (folder / "many.tdb").string();
  const testing::ProcessResult run = Python(
      {"-c",
       "import sys, tessel\n"
       "path = sys.argv[1]\n"
       "with tessel.create(path, [('N', tessel.LONG)]) as t:\n"
       "    print(t.append_many({'N': n} for n in range(1, 40002)))\n"
       "with tessel.open(path) as t:\n"
       "    numbers = [row['N'] for row in t]\n"
       "    print(len(t), len(numbers), numbers == list(range(1, 40002)), t[-1].number)\n"
       "with tessel.open(path, readonly=True) as t:\n"
       "    try:\n"
       "        t.append(N=1)\n"
       "    except tessel.Error as e:\n"
       "        print('read-only', e.number, len(t))\n"
       "db = tessel.Tessel()\n"
       "db.OpenDataBase(path)\n"
       "print(repr(db.FieldName(2)), db.FieldType(2), db.FieldCount())\n"
       "db.put_Record(40001)\n"
       "print(db.get_Field('N'), db.Record, db.EOF, db.BOF)\n"
       "try:\n"
       "    db.RecordCount\n"
       "except tessel.Error as e:\n"
       "    print('RecordCount', e.number)\n"
       "db.CloseDataBase()\n",
       path});
  std::filesystem::remove_all(folder);
  EXPECT_EQ(run.output,
            "40001\n"
            "40001 40001 True 40001\n"
            "read-only 70 40001\n"
            "'N                        ' 4 2\n"
            "40001 40001 -1 0\n"
            "RecordCount 6\n");
}

// A table whose server was killed says so, and closing it is no failure: it
// has nothing left to close.
TEST(PythonTable, ATableOfAnEndedServerSaysSoAndClosesQuietly) {
  testing::ClientBus bus;
  const std::filesystem::path path = bus.folder() / "ended.tdb";
  const std::filesystem::path signal = bus.folder() / "kill-now";
  // Kills the server once the script has its table, then tells it so.
  std::thread killer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(signal) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t server = bus.OwnerPid("TesselServer16.tessel");
    if (server > 0 && ::kill(server, SIGKILL) == 0) {
      testing::WaitProcessGone(server, std::chrono::seconds(10));
    }
    // Until the bus has seen it go: a call sent before then is not answered
    // (NoReply), which the client also takes as the server's end.
    while (bus.OwnerPid("TesselServer16.tessel") != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::remove(signal);
  });
  const testing::ProcessResult run = Python(
      {"-c",
       "import os, sys, time, tessel, tessel.bus\n"
       "t = tessel.bus.create(sys.argv[1], [('N', tessel.LONG)])\n"
       "t.append(N=1)\n"
       "print(len(t))\n"
       "open(sys.argv[2], 'w').close()\n"
       "while os.path.exists(sys.argv[2]):\n"
       "    time.sleep(0.02)\n"
       "try:\n"
       "    len(t)\n"
       "except tessel.BusError as e:\n"
       "    print(e.name.rsplit('.', 1)[1], 'has ended' in str(e))\n"
       "t.close()\n"
       "print(t.closed)\n",
       path.string(), signal.string()});
  killer.join();
  EXPECT_EQ(run.output, "1\nServerEnded True\nTrue\n");
}
}  // namespace
}  // namespace tessel::client
