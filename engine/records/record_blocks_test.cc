// RecordBlocks and RecordFile: every record handed out once, in order, from
// exactly the bytes of the file, never a byte past the last whole record,
// and a file cut under the reader reported, not read as zeros.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessel/tessel.hpp"
#include "engine/records/record_blocks.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::ErrorOf;
using records_testing::HeaderOf;

// Delegates to a MemEnv and remembers the furthest byte any read reached.
class ReadSpyEnv final : public host::Env {
 public:
  // Public so that a test can put files in place directly, without going through the spied calls.
  host::MemEnv mem;
  int64_t furthestRead = 0;
  int64_t reads = 0;

  host::Handle FreeHandle() override { return mem.FreeHandle(); }
  uint16_t Attributes(const std::string& p) override { return mem.Attributes(p); }
  void CreateProbe(host::Handle h, const std::string& p) override { mem.CreateProbe(h, p); }
  void OpenForWriting(host::Handle h, const std::string& p) override { mem.OpenForWriting(h, p); }
  void OpenShared(host::Handle h, const std::string& p) override { mem.OpenShared(h, p); }
  size_t Read(host::Handle h, std::span<std::byte> out) override {
    // The position has to be taken before the read, because the read itself moves it.
    Note(mem.Tell(h), out.size());
    return mem.Read(h, out);
  }
  size_t ReadAt(host::Handle h, int64_t pos, std::span<std::byte> out) override {
    Note(pos, out.size());
    return mem.ReadAt(h, pos, out);
  }
  void Write(host::Handle h, std::span<const std::byte> in) override { mem.Write(h, in); }
  void WriteAt(host::Handle h, int64_t pos, std::span<const std::byte> in) override {
    mem.WriteAt(h, pos, in);
  }
  int64_t Append(host::Handle h, std::span<const std::byte> in) override { return mem.Append(h, in); }
  void OpenForReading(host::Handle h, const std::string& p) override { mem.OpenForReading(h, p); }
  void OpenExclusive(host::Handle h, const std::string& p) override { mem.OpenExclusive(h, p); }
  bool TakeBack(host::Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    return mem.TakeBack(h, at, size, ours);
  }
  void Sync(host::Handle h) override { mem.Sync(h); }
  void Replace(const std::string& from, const std::string& to, host::Handle holder) override {
    mem.Replace(from, to, holder);
  }
  void Rename(const std::string& from, const std::string& to) override { mem.Rename(from, to); }
  void Seek(host::Handle h, int64_t pos) override { mem.Seek(h, pos); }
  int64_t Tell(host::Handle h) override { return mem.Tell(h); }
  int64_t Length(host::Handle h) override { return mem.Length(h); }
  void Truncate(host::Handle h, int64_t length) override { mem.Truncate(h, length); }
  void Delete(const std::string& p) override { mem.Delete(p); }
  void Close(host::Handle h) override { mem.Close(h); }

 private:
  // Counts the range asked for, not the bytes that came back, so a request reaching beyond the
  // allowed end shows up even when the read is cut short there.
  void Note(int64_t pos, size_t size) {
    ++reads;
    furthestRead = std::max(furthestRead, pos + static_cast<int64_t>(size));
  }
};

// The header is a 2-byte count and 29 bytes for each of three descriptors, 89 in all. Record n
// therefore starts at 89 + (n - 1) * 34: record 1 at 89, record 2 at 123.
constexpr int32_t kHeader = 2 + 29 * 3;  // Deleted, City, Age
// Deleted takes bytes 0 and 1, City the 30 bytes from 2, and Age the 2 bytes from 32. The windows
// in the walk cases below rely on these offsets.
constexpr int32_t kRecord = 34;

std::string City(int64_t n) { return "c" + std::to_string(n); }

// A City/Age file of `count` records (City "c<n>", Age n) and stray bytes
// after them, as a torn append leaves.
std::string CityFile(int64_t count, const std::string& tail = "") {
  std::string bytes = HeaderOf(CityAge());
  // Every record gets its own number in both fields, so a block shifted by a record cannot pass
  // for the right one. Age is 16 bits wide, which keeps the numbers distinct up to 32767 records.
  for (int64_t n = 1; n <= count; ++n) {
    bytes += CityAgeRecord(0, City(n), static_cast<int16_t>(n));
  }
  return bytes + tail;
}

// One walk over a file of `count` records, of which only lo..hi are asked for. Empty braces for
// the window or the sizes take their defaults: whole records, and blocks from 16 KiB up to 128
// KiB.
struct WalkCase {
  int64_t count, lo, hi;
  bool forward;
  RecordBlocks::Window window;
  RecordBlocks::Sizes sizes;
};

TEST(RecordBlocks, HandsOutEachRecordOnceFromItsOwnBytesAndNothingPastTheLast) {
  // The sizes {100, 1000} give blocks of 2, 4, 8, 16 and then 29 records, so many reads start in
  // the middle of a page. With kBulk the block is capped by the 700 records there are, and one
  // read takes them all.
  const WalkCase cases[] = {
      {1, 1, 1, true, {}, {}},
      {5000, 1, 5000, true, {}, {}},             // blocks grow to the largest
      {5000, 1, 5000, false, {}, {}},            // from the end backwards
      {5000, 17, 4321, true, {}, {}},            // a run inside the file
      {5000, 1, 5000, true, {2, 30}, {}},        // the City field only
      {5000, 300, 5000, false, {32, 2}, {}},     // the Age field, backwards
      {700, 1, 700, true, {}, {100, 1000}},      // blocks smaller than a page
      {700, 1, 700, true, {}, RecordBlocks::kBulk},
      {10, 11, 10, true, {}, {}},                // no records at all
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records, " << c.lo << ".." << c.hi
                                    << (c.forward ? " forward" : " backward") << ", window "
                                    << c.window.offset << "+" << c.window.width);
    ReadSpyEnv env;
    // The 15 stray bytes are less than a record but can be read, so a walk that ran past the last
    // whole record would find bytes there instead of failing.
    const std::string bytes = CityFile(c.count, "torn tail bytes");
    env.mem.PutFile("f.tdb", bytes);
    env.OpenShared(1, "f.tdb");
    // The same rule the constructor applies: a negative width reaches from the offset to the end
    // of the record.
    const int32_t width = c.window.width < 0 ? kRecord - c.window.offset : c.window.width;

    RecordBlocks blocks(env, 1, kHeader, kRecord, c.lo, c.hi, c.forward, c.window, c.sizes);
    std::vector<int64_t> seen;
    RecordBlocks::Block b;
    while (blocks.Next(b)) {
      ASSERT_GE(b.count, 1);
      ASSERT_EQ(b.stride, static_cast<size_t>(kRecord));
      std::vector<int64_t> inBlock;
      for (int64_t i = 0; i < b.count; ++i) {
        const int64_t n = b.first + i;
        // The expected bytes are cut from the file image by record number, independently of the
        // page skew and the buffer, so a wrong start inside a block shows at the first record it
        // affects.
        const std::string expected =
            bytes.substr(static_cast<size_t>(kHeader + (n - 1) * kRecord + c.window.offset), width);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(b.data + i * b.stride), width), expected)
            << "record " << n;
        inBlock.push_back(n);
      }
      if (c.forward) {
        seen.insert(seen.end(), inBlock.begin(), inBlock.end());
      } else {
        // A backward walk hands out later records first, but each block is still in file order.
        // For 5000 records at the default sizes the first block is 4520..5000, so whole blocks go
        // in front and the result ends up ascending.
        seen.insert(seen.begin(), inBlock.begin(), inBlock.end());
      }
    }
    EXPECT_EQ(blocks.remaining(), 0);
    std::vector<int64_t> expected;
    for (int64_t n = c.lo; n <= c.hi; ++n) expected.push_back(n);
    EXPECT_EQ(seen, expected);
    // The limit is the end of the window in record hi, not the end of that record. For the City
    // window 34 - 2 - 30 = 2 bytes are taken off, which gives 89 + 5000 * 34 - 2 = 170087.
    EXPECT_LE(env.furthestRead, kHeader + c.hi * kRecord - (kRecord - c.window.offset - width));
    // A finished walk stays finished: another call returns false again.
    EXPECT_FALSE(blocks.Next(b));
  }
}

TEST(RecordBlocks, AFileCutUnderTheReaderIsReportedNotReadAsZeros) {
  // A real file is used so that it can be cut from outside the environment that has it open. The
  // process id keeps test runs going on at the same time from sharing the file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("record-blocks-" + std::to_string(getpid()) + ".tdb");
  // The temporary stream closes at the end of this statement, so all bytes are written before the
  // file is opened for reading.
  std::ofstream(path, std::ios::binary) << CityFile(3000);
  auto env = host::NewPosixEnv();
  const host::Handle h = env->FreeHandle();
  env->OpenShared(h, path.string());
  // First and largest size are both 4096 bytes, so each full block holds 120 records and the walk
  // needs many reads.
  RecordBlocks blocks(*env, h, kHeader, kRecord, 1, 3000, true, {}, {4096, 4096});
  RecordBlocks::Block b;
  ASSERT_TRUE(blocks.Next(b));
  // The reader keeps its bound of 3000 although only 1000 whole records and 5 bytes remain. The
  // blocks up to record 960 still come back full; the one for 961..1080 comes back short and
  // raises 62.
  std::filesystem::resize_file(path, kHeader + 1000 * kRecord + 5);
  int64_t lastWhole = 0;
  const ErrorRecord e = ErrorOf([&] {
    while (blocks.Next(b)) lastWhole = b.first + b.count - 1;
  });
  EXPECT_EQ(e.number, 62);
  // Records 961..1000 are still whole in the file, but a short block is refused entirely, so none
  // of them is handed out.
  EXPECT_LE(lastWhole, 1000);
  env->Close(h);
  std::filesystem::remove(path);
}

TEST(RecordFile, ReadsWhatTheObjectWroteAndSeesLaterAppends) {
  host::MemEnv env;
  Tessel db(env);
  db.StartCreate();
  for (auto [name, type, length] : {std::tuple{"Name", 10, 8}, {"N", 3, 0}, {"L", 4, 0},
                                    {"C", 5, 0}, {"S", 6, 0}, {"D", 7, 0}, {"W", 8, 0}}) {
    std::string n = name;
    int16_t t = static_cast<int16_t>(type), l = static_cast<int16_t>(length);
    db.AddField(n, t, l);
  }
  std::string path = "t.tdb";
  int16_t overwrite = 1;
  db.CreateDataBase(path, overwrite);
  db.OpenDataBase(path);
  const auto append = [&](std::vector<Variant> values) {
    db.AddNew();
    for (int16_t i = 0; i < static_cast<int16_t>(values.size()); ++i) {
      // Field 1 is Deleted, so the first value goes into field 2.
      Variant field(static_cast<int16_t>(i + 2));
      db.put_Field(field, values[static_cast<size_t>(i)]);
    }
    db.Update();
  };
  append({Variant("Zoë"), Variant(int16_t{-2}), Variant(int32_t{7}), Variant::Currency(15000),
          Variant(0.1f), Variant(1e300), Variant::Date(32874.5)});
  append({Variant(""), Variant(int16_t{3}), Variant(int32_t{-1}), Variant::Currency(-1),
          Variant(-0.0f), Variant(-2.5), Variant::Date(-657434.5)});

  // Opened while the object still has the file open, and after two appends; the third append below
  // comes after this header was read.
  RecordFile file(env, path);
  ASSERT_EQ(file.fields().highest(), 8);
  EXPECT_EQ(file.headerLength(), 2 + 29 * 8);
  // In field order: Deleted 2, Name 8, N 2, L 4, C 8, S 4, D 8 and W 8, together 44 bytes.
  EXPECT_EQ(file.recordLength(), 2 + 8 + 2 + 4 + 8 + 4 + 8 + 8);
  ASSERT_EQ(file.CountRecords(), 2);
  // The default window is needed here, because Value() adds the field's offset to the start of a
  // whole record.
  RecordBlocks blocks = file.Blocks(1, 2);
  RecordBlocks::Block b;
  ASSERT_TRUE(blocks.Next(b));
  ASSERT_EQ(b.count, 2);
  for (int32_t n = 1; n <= 2; ++n) {
    db.put_Record(n);
    for (int16_t i = 1; i <= 8; ++i) {
      // Both records came in one block that starts at record 1, so record n lies n - 1 strides
      // into it. The loop starts at field 1 to compare Deleted as well.
      const Variant got = file.Value(b.data + (n - 1) * b.stride, i);
      const Variant want = db.get_Field(Variant(i));
      // The type is checked apart from the text, since numbers of different types can have the
      // same text.
      EXPECT_EQ(got.type(), want.type()) << "record " << n << " field " << i;
      EXPECT_EQ(got.ToText(), want.ToText()) << "record " << n << " field " << i;
    }
  }
  append({Variant("x"), Variant(int16_t{0}), Variant(int32_t{0}), Variant::Currency(0),
          Variant(0.0f), Variant(0.0), Variant::Date(0.0)});
  // The count is worked out from the file's length at each call, so the reader sees the new record
  // without being opened again.
  EXPECT_EQ(file.CountRecords(), 3);
}

TEST(RecordFile, AHeaderThatHoldsNoRecordsIsRefusedBeforeAnyRead) {
  host::MemEnv env;
  // One text field of width -4: no record layout.
  env.PutFile("bad.tdb", records_testing::RawHeaderOf({{"T", 10, -4}}) + "abcdefgh");
  // Opening succeeds, because the header itself is complete; the layout is only marked unreadable.
  // Counting then gives 0 despite the eight bytes after the header, and asking for blocks raises
  // 59.
  RecordFile file(env, "bad.tdb");
  EXPECT_FALSE(file.recordsReadable());
  EXPECT_EQ(file.CountRecords(), 0);
  EXPECT_EQ(ErrorOf([&] { file.Blocks(1, 1); }).number, 59);

  // The count announces more descriptors than the seven bytes after it can hold, so the
  // constructor raises 62. The explicit length 2 keeps the zero byte, at which a plain literal
  // would end.
  env.PutFile("short.tdb", std::string("\x05\x00", 2) + "Deleted");
  EXPECT_EQ(ErrorOf([&] { RecordFile f(env, "short.tdb"); }).number, 62);
  // A count of zero is refused with 9 before any descriptor is read.
  env.PutFile("none.tdb", std::string("\x00\x00", 2));
  EXPECT_EQ(ErrorOf([&] { RecordFile f(env, "none.tdb"); }).number, 9);
}

}  // namespace
}  // namespace tessel
