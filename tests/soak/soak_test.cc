// Several processes work on one database file at once for a bounded time:
// appending, overwriting their own records, moving through everyone's and
// finding. Every record carries its writer, its sequence number, a version
// and a check value over them. At the end every record each process reported
// written is present at the number it was given, at the last version the
// process wrote, the file holds whole records only and nothing else, and
// `tessel check` finds no problem. One more process is killed in the middle
// of its appends: every record it reported is there, and no part of one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "host/read_gate.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Writer 16-bit, Seq 32-bit, Version 32-bit, Key text of 12, Check 32-bit.
constexpr int32_t kHeaderLen = 2 + 29 * 6;
constexpr int32_t kRecordLen = 2 + 2 + 4 + 4 + 12 + 4;

std::string KeyOf(int writer, int32_t seq) {
  char key[32];
  std::snprintf(key, sizeof key, "w%02d-%07d", writer, seq);
  return key;
}

// A check value over everything else the record holds.
int32_t CheckOf(int writer, int32_t seq, int32_t version) {
  uint32_t h = 2166136261u;
  for (const unsigned char c : KeyOf(writer, seq) + ":" + std::to_string(version)) {
    h = (h ^ c) * 16777619u;
  }
  return static_cast<int32_t>(h & 0x7FFFFFFF);
}

struct Row {
  int writer = 0;
  int32_t seq = 0, version = 0, check = 0;
  std::string key;

  bool Sound() const { return key == KeyOf(writer, seq) && check == CheckOf(writer, seq, version); }
};

Row CurrentRow(Tessel& db) {
  Row r;
  r.writer = db.get_Field(Variant("Writer")).ToI2();
  r.seq = db.get_Field(Variant("Seq")).ToI4();
  r.version = db.get_Field(Variant("Version")).ToI4();
  r.key = db.get_Field(Variant("Key")).ToText();
  r.check = db.get_Field(Variant("Check")).ToI4();
  return r;
}

void Fill(Tessel& db, int writer, int32_t seq, int32_t version) {
  Variant w(static_cast<int16_t>(writer)), s(seq), v(version), k(KeyOf(writer, seq)),
      c(CheckOf(writer, seq, version));
  db.put_Field(Variant("Writer"), w);
  db.put_Field(Variant("Seq"), s);
  db.put_Field(Variant("Version"), v);
  db.put_Field(Variant("Key"), k);
  db.put_Field(Variant("Check"), c);
}

// What a writer reports of one record: where it lies and its last version.
struct Written {
  int32_t record;
  int32_t version;
};

[[noreturn]] void Fail(int writer, const std::string& what) {
  std::fprintf(stderr, "writer %d: %s\n", writer, what.c_str());
  std::fflush(stderr);
  _exit(1);
}

// A record of another writer may be read while its writer overwrites it; the
// kernel does not promise that a read sees the overwrite whole, so a record
// that does not check is read again before it counts as damaged.
void ExpectSoundCurrent(Tessel& db, int writer) {
  for (int attempt = 0;; ++attempt) {
    const Row r = CurrentRow(db);
    if (r.Sound()) return;
    if (attempt == 3) {
      Fail(writer, "record " + std::to_string(db.get_Record()) + " is damaged: key '" + r.key +
                       "' writer " + std::to_string(r.writer) + " seq " + std::to_string(r.seq));
    }
    int32_t n = db.get_Record();
    db.put_Record(n);
  }
}

// One process's whole life. Its report goes to `report` as one line per
// record: seq, record number, last version.
[[noreturn]] void Work(const std::string& path, int writer, int startFd,
                       std::chrono::milliseconds length, const std::string& report) {
  char go;
  if (read(startFd, &go, 1) != 1) _exit(2);
  std::map<int32_t, Written> mine;
  try {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    std::mt19937 rng(static_cast<uint32_t>(writer * 7919));
    const auto deadline = std::chrono::steady_clock::now() + length;
    int32_t nextSeq = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const uint32_t op = rng() % 10;
      if (op < 4 || mine.empty()) {
        db.AddNew();
        Fill(db, writer, nextSeq, 0);
        db.Update();
        const int32_t n = db.get_Record();
        const Row r = CurrentRow(db);
        if (r.writer != writer || r.seq != nextSeq || !r.Sound()) Fail(writer, "append not current");
        mine[nextSeq] = {n, 0};
        ++nextSeq;
      } else if (op < 6) {
        auto it = mine.begin();
        std::advance(it, rng() % mine.size());
        int32_t n = it->second.record;
        db.put_Record(n);
        const Row r = CurrentRow(db);
        if (r.writer != writer || r.seq != it->first || r.version != it->second.version || !r.Sound()) {
          Fail(writer, "own record " + std::to_string(n) + " is not as written: key '" + r.key + "'");
        }
        Fill(db, writer, it->first, it->second.version + 1);
        db.Update();
        ++it->second.version;
      } else if (op < 8) {
        // Moves through everyone's records.
        if (rng() & 1) {
          db.MoveFirst();
          for (int i = 0; i < 5 && db.get_EOF() == 0; ++i) {
            ExpectSoundCurrent(db, writer);
            db.MoveNext();
          }
        } else {
          db.MoveLast();
          for (int i = 0; i < 5 && db.get_BOF() == 0; ++i) {
            ExpectSoundCurrent(db, writer);
            db.MovePrevious();
          }
        }
        ExpectSoundCurrent(db, writer);
      } else if (op < 9) {
        auto it = mine.begin();
        std::advance(it, rng() % mine.size());
        std::string field = "Key", comparison = "=";
        Variant item(KeyOf(writer, it->first));
        db.FindFirst(field, comparison, item);
        if (db.get_NoMatch() != 0 || db.get_Record() != it->second.record) {
          Fail(writer, "FindFirst did not find " + KeyOf(writer, it->first));
        }
      } else {
        std::string field = "Writer", comparison = "<>";
        Variant item(static_cast<int16_t>(writer));
        db.FindLast(field, comparison, item);
        // Before any other writer has appended there is nothing to find, and
        // FindPrevious then rightly has no context to go on from (280).
        if (db.get_NoMatch() == 0) {
          ExpectSoundCurrent(db, writer);
          db.FindPrevious();
          if (db.get_NoMatch() == 0) ExpectSoundCurrent(db, writer);
        }
      }
    }
    db.CloseDataBase();
  } catch (const Error& e) {
    Fail(writer, "error " + std::to_string(e.number()) + " " + e.description());
  }
  std::ofstream out(report);
  for (const auto& [seq, w] : mine) out << seq << ' ' << w.record << ' ' << w.version << '\n';
  out.close();
  _exit(out ? 0 : 4);
}

// A writer that only appends and reports each record in the file behind
// `reportFd` the moment its Update returns, until it is killed at some
// unknown point (a file, not a pipe: a full pipe would hold the writer still
// for the kill).
[[noreturn]] void AppendUntilKilled(const std::string& path, int writer, int startFd, int reportFd) {
  char go;
  if (read(startFd, &go, 1) != 1) _exit(2);
  try {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    for (int32_t seq = 0;; ++seq) {
      db.AddNew();
      Fill(db, writer, seq, 0);
      db.Update();
      const int32_t line[2] = {seq, db.get_Record()};
      if (write(reportFd, line, sizeof line) != static_cast<ssize_t>(sizeof line)) _exit(3);
    }
  } catch (const Error& e) {
    Fail(writer, "error " + std::to_string(e.number()) + " " + e.description());
  }
}

int16_t Le16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
int32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return static_cast<int32_t>(v);
}

// A record decoded from the file's bytes directly, not through the engine.
Row DecodeRow(const std::string& file, size_t at) {
  Row r;
  r.writer = Le16(file, at + 2);
  r.seq = Le32(file, at + 4);
  r.version = Le32(file, at + 8);
  r.key = file.substr(at + 12, 12);
  while (!r.key.empty() && r.key.back() == ' ') r.key.pop_back();
  r.check = Le32(file, at + 24);
  return r;
}

TEST(Soak, EveryReportedRecordIsPresentIntactAndAtItsLastVersion) {
  const int processes = EnvInt("TESSEL_SOAK_PROCESSES", 8);
  const std::chrono::milliseconds length(1000 * EnvInt("TESSEL_SOAK_SECONDS", 3));
  const fs::path folder = fs::temp_directory_path() / ("tessel_soak_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "soak.tdb").string();
  {
    Tessel db;
    db.StartCreate();
    const std::pair<const char*, int16_t> fields[] = {
        {"Writer", 3}, {"Seq", 4}, {"Version", 4}, {"Key", 10}, {"Check", 4}};
    for (const auto& [name, type] : fields) {
      std::string n = name;
      int16_t t = type, len = type == 10 ? 12 : 0;
      db.AddField(n, t, len);
    }
    std::string p = path;
    int16_t overwrite = 0;
    db.CreateDataBase(p, overwrite);
  }
  ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(kHeaderLen));

  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int w = 1; w <= processes; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      Work(path, w, start[0], length, (folder / ("w" + std::to_string(w))).string());
    }
    children.push_back(child);
  }
  // One more writer is killed in the middle of its work.
  const int victim = processes + 1;
  const fs::path killedReport = folder / "killed";
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    close(start[1]);
    const int fd = open(killedReport.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) _exit(2);
    AppendUntilKilled(path, victim, start[0], fd);
  }
  close(start[0]);
  const std::string go(static_cast<size_t>(processes + 1), 'g');
  ASSERT_EQ(write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  close(start[1]);
  std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(length / 2, std::chrono::seconds(1)));
  kill(killed, SIGKILL);
  ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
  std::vector<std::pair<int32_t, int32_t>> killedWrote;  // seq, record
  {
    std::ifstream lines(killedReport, std::ios::binary);
    for (int32_t line[2]; lines.read(reinterpret_cast<char*>(line), sizeof line);) {
      killedWrote.emplace_back(line[0], line[1]);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed: " << status;
  }

  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), static_cast<size_t>(kHeaderLen));
  ASSERT_EQ((file.size() - kHeaderLen) % kRecordLen, 0u) << "the file holds part of a record";
  const size_t records = (file.size() - kHeaderLen) / kRecordLen;

  size_t reported = 0;
  std::vector<bool> claimed(records + 1, false);
  for (int w = 1; w <= processes; ++w) {
    std::ifstream report(folder / ("w" + std::to_string(w)));
    ASSERT_TRUE(report) << "writer " << w << " left no report";
    int32_t seq, record, version;
    int32_t expectSeq = 0;
    while (report >> seq >> record >> version) {
      SCOPED_TRACE(KeyOf(w, seq));
      ++reported;
      EXPECT_EQ(seq, expectSeq++) << "a gap in the writer's own sequence";
      ASSERT_GE(record, 1);
      ASSERT_LE(static_cast<size_t>(record), records) << "reported past the end of the file";
      EXPECT_FALSE(claimed[record]) << "two reports name record " << record;
      claimed[record] = true;
      const Row r = DecodeRow(file, kHeaderLen + static_cast<size_t>(record - 1) * kRecordLen);
      EXPECT_EQ(r.writer, w);
      EXPECT_EQ(r.seq, seq);
      EXPECT_EQ(r.version, version) << "not the last version written";
      EXPECT_TRUE(r.Sound()) << "damaged record " << record;
    }
  }
  // The killed writer's reported records are there and sound; at most one
  // more of its records, the one whose report the kill cut off, is there too.
  for (const auto& [seq, record] : killedWrote) {
    SCOPED_TRACE(KeyOf(victim, seq));
    ++reported;
    ASSERT_GE(record, 1);
    ASSERT_LE(static_cast<size_t>(record), records);
    EXPECT_FALSE(claimed[record]) << "two reports name record " << record;
    claimed[record] = true;
    const Row r = DecodeRow(file, kHeaderLen + static_cast<size_t>(record - 1) * kRecordLen);
    EXPECT_TRUE(r.writer == victim && r.seq == seq && r.version == 0 && r.Sound());
  }
  size_t unreported = 0;
  for (size_t n = 1; n <= records; ++n) {
    if (claimed[n]) continue;
    ++unreported;
    const Row r = DecodeRow(file, kHeaderLen + (n - 1) * kRecordLen);
    EXPECT_TRUE(r.writer == victim && r.seq == static_cast<int32_t>(killedWrote.size()) && r.Sound())
        << "record " << n << " was reported by nobody: key '" << r.key << "'";
  }
  EXPECT_LE(unreported, 1u);
  EXPECT_GT(killedWrote.size(), 0u) << "the killed writer wrote nothing before the kill";
  EXPECT_GT(reported, static_cast<size_t>(processes));

  const std::string cmd = std::string(TESSEL_CLI) + " check " + path + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe) != nullptr) output += buf;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find(std::to_string(records) + " records, no problems"), std::string::npos)
      << output;
  std::printf("soak: %d processes and one killed after %zu appends, %lld ms, %zu records\n",
              processes, killedWrote.size(), static_cast<long long>(length.count()), records);

  std::error_code ec;
  fs::remove_all(folder, ec);
  // The gates the killed processes held go with their files.
  host::ReadGate::Sweep();
}

}  // namespace
}  // namespace tessel
