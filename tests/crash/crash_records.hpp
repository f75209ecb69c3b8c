// What the kill tests share: the records their writers write (each one's
// bytes known from its writer, number and version), running the command
// line, and the check of a file after a kill: whole records only, every
// confirmed one present, check clean after --repair.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"

namespace tessel::crash_testing {

namespace fs = std::filesystem;

inline int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Records span a few pages, so a kill can land inside one's write.
constexpr int kPadWidth = 12000;

inline int32_t CheckOf(int writer, int32_t seq, int32_t version) {
  uint32_t h = 2166136261u;
  for (const int32_t v : {writer, seq, version}) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
  return static_cast<int32_t>(h & 0x7FFFFFFF);
}
inline std::string PadOf(int32_t version) { return std::string(kPadWidth, static_cast<char>('a' + version % 26)); }

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the command line in a process of its own; returns its id.
inline pid_t StartCli(const std::vector<std::string>& args, bool quiet = true) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
    }
    std::vector<char*> argv = {const_cast<char*>(TESSEL_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSEL_CLI, argv.data());
    _exit(127);
  }
  return pid;
}

// Runs the command line; returns its exit status (-1 when killed).
inline int RunCli(const std::vector<std::string>& args, bool quiet = true) {
  const pid_t pid = StartCli(args, quiet);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Confirmed {
  std::map<std::pair<int, int32_t>, int32_t> version;  // (writer, seq) -> version told written
  // The overwrite the writer had begun and was not told had ended (seq,
  // version); seq -1 when none.
  std::pair<int32_t, int32_t> inFlight{-1, 0};
};

// A record's bytes as the engine lays them out: Deleted, Writer, Seq,
// Version, Check, Pad, little-endian, back to back.
inline std::string RecordBytes(int writer, int32_t seq, int32_t version) {
  std::string r;
  const auto put = [&](int64_t v, int n) {
    for (int i = 0; i < n; ++i) r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(0, 2);
  put(writer, 2);
  put(seq, 4);
  put(version, 4);
  put(CheckOf(writer, seq, version), 4);
  return r + PadOf(version);
}

// Whether `raw` is the start of one write and the rest of the one before it,
// as a write killed part way leaves a record it was overwriting.
inline bool IsCutOverwrite(const std::string& raw, int writer, int32_t seq, int32_t version) {
  const std::string now = RecordBytes(writer, seq, version);
  const std::string before = RecordBytes(writer, seq, version - 1);
  if (raw.size() != now.size()) return false;
  size_t k = 0;
  while (k < raw.size() && raw[k] == now[k]) ++k;
  return raw.compare(k, std::string::npos, before, k, std::string::npos) == 0;
}


inline void Create(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(RunCli({"create", path, "Writer:integer", "Seq:long", "Version:long", "Check:long",
                    "Pad:text:" + std::to_string(kPadWidth)}),
            0);
}

struct Figures {
  int rounds = 0, repaired = 0, packsOld = 0, packsNew = 0, cutOverwrites = 0;
  int createsOld = 0, createsNew = 0, leftoversRemoved = 0;
  int64_t records = 0, confirmed = 0;
};

// Every record whole and every confirmed one present; returns the count. The
// one record the killed writer was overwriting may be part new, part old.
inline int64_t VerifyRecords(const std::string& path, const std::map<int, Confirmed>& confirmed,
                      int killed, const std::string& where, Figures& f) {
  const std::string file = ReadFile(path);
  Tessel db;
  db.OpenDataBaseForReading(path);
  std::map<std::pair<int, int32_t>, int32_t> seen;
  int64_t count = 0;
  const int64_t records = db.get_RecordCount() > 0 ? db.get_RecordCount() : 0;
  const auto R = static_cast<int64_t>(RecordBytes(0, 0, 0).size());
  const int64_t header = static_cast<int64_t>(file.size()) - records * R;
  const auto cut = confirmed.find(killed);
  db.MoveFirst();
  while (records > 0) {
    const int writer = db.get_Field(Variant("Writer")).ToI2();
    const int32_t seq = db.get_Field(Variant("Seq")).ToI4();
    const int32_t version = db.get_Field(Variant("Version")).ToI4();
    // Every byte as the writer laid it out (the check value and the pad of
    // that one version), read from the file beside the engine's own reading.
    const std::string raw = file.substr(static_cast<size_t>(header + (db.get_Record() - 1) * R),
                                        static_cast<size_t>(R));
    const bool whole = raw == RecordBytes(writer, seq, version);
    if (!whole && writer == killed && cut != confirmed.end() && seq == cut->second.inFlight.first &&
        IsCutOverwrite(raw, writer, seq, cut->second.inFlight.second)) {
      ++f.cutOverwrites;
    } else if (!whole) {
      const std::string pad = raw.substr(raw.size() - kPadWidth);
      ADD_FAILURE() << where << ": record " << db.get_Record() << " is no record anyone wrote (writer "
                    << writer << ", seq " << seq << ", version " << version << ", check "
                    << db.get_Field(Variant("Check")).ToI4() << ", want " << CheckOf(writer, seq, version)
                    << "; pad from '" << pad.front() << "' to '" << pad.back() << "')";
    }
    seen[{writer, seq}] = std::max(seen[{writer, seq}], version);
    ++count;
    if (db.get_EOF() != 0) break;
    db.MoveNext();
  }
  for (const auto& [writer, c] : confirmed) {
    for (const auto& [key, version] : c.version) {
      const auto it = seen.find(key);
      EXPECT_TRUE(it != seen.end() && it->second >= version)
          << where << ": writer " << key.first << " record " << key.second << " version "
          << version << " was confirmed but is not there";
    }
  }
  return count;
}

// check --repair checks the whole file once it has repaired it: its exit
// status 0 says the check after the repair is clean.
inline void CheckAndRepair(const std::string& path, const std::string& where, Figures& f) {
  const auto before = fs::file_size(path);
  ASSERT_EQ(RunCli({"check", "--repair", path}), 0) << where << ": check not clean after --repair";
  if (fs::file_size(path) != before) ++f.repaired;
}


}  // namespace tessel::crash_testing
