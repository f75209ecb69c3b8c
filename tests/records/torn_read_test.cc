// One process overwrites a large record again and again, each time with one
// whole pattern, while this process reads it through every read path: the
// moves, Field, and the bulk reader the command line uses. Every read must
// give one whole pattern: a record half of one write and half of another is a
// record nobody wrote.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/env.hpp"

namespace tessel {
namespace {

using records_testing::AppendLe;
using records_testing::HeaderOf;

// Three text fields as wide as a field can be: a record of 98,303 bytes,
// some two dozen pages, so a read and a write of it take long enough to
// overlap often.
constexpr int16_t kWidth = 32767;
const char* const kFields[] = {"A", "B", "C"};

// Pattern k: the Deleted field holds k and every byte of every text field
// is the letter of k.
char Letter(int k) { return k % 2 == 0 ? 'x' : 'y'; }

std::string RecordOf(int k) {
  std::string r;
  AppendLe(r, static_cast<uint16_t>(k), 2);
  r.append(3 * static_cast<size_t>(kWidth), Letter(k));
  return r;
}

// What a read saw is one whole pattern.
bool Whole(int16_t deleted, const std::string& text) {
  if (deleted != 0 && deleted != 1) return false;
  return text.size() == 3 * static_cast<size_t>(kWidth) &&
         text.find_first_not_of(Letter(deleted)) == std::string::npos;
}

struct Shared {
  std::atomic<int64_t> writes{0};
  std::atomic<bool> stop{false};
};

// The writer's whole life: overwrite record 2 (of 3) with patterns 0, 1, 0, ...
// through its own object until told to stop.
[[noreturn]] void OverwriteUntilStopped(const std::string& path, Shared& shared) {
  try {
    Tessel db;
    std::string p = path;
    db.OpenDataBase(p);
    db.MoveFirst();
    db.MoveNext();
    for (int k = 0; !shared.stop.load(); ++k) {
      Variant deleted(static_cast<int16_t>(k % 2));
      db.put_Field(Variant(int16_t{1}), deleted);
      Variant text(std::string(static_cast<size_t>(kWidth), Letter(k)));
      for (const char* name : kFields) db.put_Field(Variant(name), text);
      db.Update();
      shared.writes.fetch_add(1);
    }
    db.CloseDataBase();
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

// The file's mode: written by its owner alone, or by its group too, reads
// go through the file's read gate; written by anyone, every read takes its
// lock.
class TornRead : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("tessel_torn_" + std::to_string(getpid()) + ".tdb"))
                .string();
    std::ofstream out(path_, std::ios::binary);
    out << HeaderOf({{"A", 10, kWidth}, {"B", 10, kWidth}, {"C", 10, kWidth}}) << RecordOf(0)
        << RecordOf(0) << RecordOf(0);
    out.close();
    std::filesystem::permissions(path_, static_cast<std::filesystem::perms>(GetParam()));
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    shared_ = new (memory) Shared;
    writer_ = fork();
    ASSERT_GE(writer_, 0);
    if (writer_ == 0) OverwriteUntilStopped(path_, *shared_);
  }

  void TearDown() override {
    if (writer_ > 0) {
      shared_->stop.store(true);
      int status = 0;
      waitpid(writer_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    }
    munmap(shared_, sizeof(Shared));
    std::filesystem::remove(path_);
  }

  // Reads with `read` until the writer has overwritten the record often
  // enough for an unguarded read to be caught half way, or time runs out;
  // returns the number of reads that were not one whole pattern.
  template <typename Read>
  int TornReads(Read read) {
    const int64_t startWrites = shared_->writes.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int torn = 0, reads = 0;
    while ((shared_->writes.load() - startWrites < 300 || reads < 300) &&
           std::chrono::steady_clock::now() < until) {
      if (!read()) ++torn;
      ++reads;
    }
    EXPECT_GE(shared_->writes.load() - startWrites, 20) << "the writer hardly ran";
    EXPECT_GE(reads, 20);
    return torn;
  }

  std::string path_;
  Shared* shared_ = nullptr;
  pid_t writer_ = -1;
};

std::string TextOf(Tessel& db) {
  std::string text;
  for (const char* name : kFields) text += db.get_Field(Variant(name)).ToText();
  return text;
}

TEST_P(TornRead, MovesAndFieldReadsSeeOnlyWholeRecords) {
  Tessel db;
  std::string p = path_;
  db.OpenDataBase(p);
  int32_t second = 2;
  const int torn = TornReads([&] {
    // Onto record 2 by number, forwards and backwards.
    db.put_Record(second);
    bool whole = Whole(db.get_Field(Variant(int16_t{1})).ToI2(), TextOf(db));
    db.MoveFirst();
    db.MoveNext();
    whole = Whole(db.get_Field(Variant(int16_t{1})).ToI2(), TextOf(db)) && whole;
    db.MoveLast();
    db.MovePrevious();
    return Whole(db.get_Field(Variant(int16_t{1})).ToI2(), TextOf(db)) && whole;
  });
  EXPECT_EQ(torn, 0);
}

TEST_P(TornRead, BulkReadsSeeOnlyWholeRecords) {
  RecordFile file(host::DefaultEnv(), path_);
  const int torn = TornReads([&] {
    RecordBlocks blocks = file.Blocks(1, 3, true, {}, RecordBlocks::kBulk);
    RecordBlocks::Block block;
    bool whole = true;
    while (blocks.Next(block)) {
      for (int64_t i = 0; i < block.count; ++i) {
        const std::byte* record = block.data + static_cast<size_t>(i) * block.stride;
        std::string text;
        for (int32_t f = 2; f <= 4; ++f) text += file.Value(record, f).ToText();
        whole = Whole(file.Value(record, 1).ToI2(), text) && whole;
      }
    }
    return whole;
  });
  EXPECT_EQ(torn, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TornRead, ::testing::Values(mode_t{0644}, mode_t{0664}, mode_t{0666}),
                         [](const auto& info) {
                           return info.param == 0644 ? "ThroughTheOwnersGate"
                                  : info.param == 0664 ? "ThroughTheGroupsGate"
                                                       : "Locked";
                         });

}  // namespace
}  // namespace tessel
