// Any bytes opened as a database, then a session of member calls decoded from
// the rest of the input: moves, Record reads and assignments, Field reads and
// writes, AddNew, Update, the four finds with every keyword, closing and
// reopening.
//
// The host under the object checks every file access as it happens. While
// the database is being opened only the header is read and nothing is
// written. Once it is open, every read starts on the record grid (a record
// start or a field start inside one of the whole records, or the start of
// the record after the last), a field read ends inside the whole records, and
// every write is one whole record: an overwrite of a whole record that is
// there, or an append. Every failure
// is a tessel::Error of the object's own kind; nothing else may escape.
//
// Input: a 2-byte little-endian file length, that many file bytes, then the
// calls, one opcode byte each followed by the bytes of its arguments.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "tessel/tessel.hpp"
#include "host/mem_env.hpp"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

const std::string kPath = "db";
constexpr int64_t kPage = 4096;

// Where the object may read and write the file, given the header as the
// codec reads it.
struct RecordGrid {
  int64_t headerLen = 0;
  int64_t recordLen = 0;
  std::set<int64_t> fieldStarts;  // offsets inside a record, 0 included
};

// A MemEnv whose accesses to the database file are checked against the grid.
class CheckedEnv final : public tessel::host::Env {
 public:
  explicit CheckedEnv(const std::string& bytes) { mem_.PutFile(kPath, bytes); }

  // Opening: only the header may be read. `headerEnd` is where the header
  // that the file's own count announces ends.
  void ExpectOpen(int64_t headerEnd) {
    opening_ = true;
    headerEnd_ = headerEnd;
  }
  void ExpectRecords(const RecordGrid& grid) {
    opening_ = false;
    grid_ = grid;
  }
  tessel::host::MemEnv& mem() { return mem_; }

  tessel::host::Handle FreeHandle() override { return mem_.FreeHandle(); }
  uint16_t Attributes(const std::string& path) override { return mem_.Attributes(path); }
  void CreateProbe(tessel::host::Handle h, const std::string& path) override {
    Require(path != kPath);
    mem_.CreateProbe(h, path);
  }
  void OpenForWriting(tessel::host::Handle h, const std::string& path) override {
    Require(path != kPath);  // the database is never truncated
    mem_.OpenForWriting(h, path);
  }
  void OpenShared(tessel::host::Handle h, const std::string& path) override {
    mem_.OpenShared(h, path);
    if (path == kPath) db_ = h;
  }
  size_t Read(tessel::host::Handle h, std::span<std::byte> out) override {
    if (h == db_) CheckRead(mem_.Tell(h), static_cast<int64_t>(out.size()));
    return mem_.Read(h, out);
  }
  size_t ReadAt(tessel::host::Handle h, int64_t pos, std::span<std::byte> out) override {
    if (h == db_) CheckRead(pos, static_cast<int64_t>(out.size()));
    return mem_.ReadAt(h, pos, out);
  }
  void Write(tessel::host::Handle h, std::span<const std::byte> in) override {
    if (h == db_) CheckOverwrite(mem_.Tell(h), static_cast<int64_t>(in.size()));
    mem_.Write(h, in);
  }
  void WriteAt(tessel::host::Handle h, int64_t pos, std::span<const std::byte> in) override {
    if (h == db_) CheckOverwrite(pos, static_cast<int64_t>(in.size()));
    mem_.WriteAt(h, pos, in);
  }
  int64_t Append(tessel::host::Handle h, std::span<const std::byte> in) override {
    if (h == db_) {
      Require(!opening_ && grid_.recordLen >= 1);
      const int64_t length = mem_.Length(h);
      Require(static_cast<int64_t>(in.size()) == grid_.recordLen);
      Require(length >= grid_.headerLen);
      // On a file that a foreign writer left with part of a record at its
      // end the record lands whole after that damage, off the grid; the
      // object may rewrite it there while it stands on it.
      if ((length - grid_.headerLen) % grid_.recordLen != 0) offGridRecords_.insert(length);
    }
    return mem_.Append(h, in);
  }
  void OpenForReading(tessel::host::Handle h, const std::string& path) override {
    mem_.OpenForReading(h, path);
    if (path == kPath) db_ = h;
  }
  void OpenExclusive(tessel::host::Handle h, const std::string& path) override {
    Require(path != kPath);
    mem_.OpenExclusive(h, path);
  }
  // Only an append that landed off the grid is taken back, and only whole.
  bool TakeBack(tessel::host::Handle h, int64_t at, int64_t size,
                std::span<const std::byte> ours) override {
    if (h == db_) Require(offGridRecords_.contains(at) && size == grid_.recordLen);
    const bool cut = mem_.TakeBack(h, at, size, ours);
    if (h == db_ && cut) offGridRecords_.erase(at);
    return cut;
  }
  void Sync(tessel::host::Handle h) override { mem_.Sync(h); }
  void Replace(const std::string& from, const std::string& to, tessel::host::Handle holder) override {
    Require(to != kPath);
    mem_.Replace(from, to, holder);
  }
  void Rename(const std::string& from, const std::string& to) override {
    Require(to != kPath);
    mem_.Rename(from, to);
  }
  void Seek(tessel::host::Handle h, int64_t pos) override { mem_.Seek(h, pos); }
  int64_t Tell(tessel::host::Handle h) override { return mem_.Tell(h); }
  int64_t Length(tessel::host::Handle h) override { return mem_.Length(h); }
  void Truncate(tessel::host::Handle h, int64_t length) override {
    Require(h != db_);  // the object's members never cut the database
    mem_.Truncate(h, length);
  }
  void Delete(const std::string& path) override {
    Require(path != kPath);
    mem_.Delete(path);
  }
  void Close(tessel::host::Handle h) override {
    if (h == db_) db_ = 0;
    mem_.Close(h);
  }

 private:
  int64_t WholeRecords() {
    const int64_t length = mem_.Length(db_);
    return length < grid_.headerLen ? 0 : (length - grid_.headerLen) / grid_.recordLen;
  }

  void CheckRead(int64_t pos, int64_t size) {
    if (opening_) {
      Require(pos >= 0 && pos + size <= headerEnd_);
      return;
    }
    Require(grid_.recordLen >= 1);
    const int64_t records = WholeRecords();
    const int64_t end = grid_.headerLen + records * grid_.recordLen;
    // A find reads from the page boundary at or before the first field it
    // tests (the bytes before it are never looked at) to the end of the last
    // one; it reads nothing past the whole records.
    if (pos % kPage == 0 && pos + size <= end) return;
    Require(pos >= grid_.headerLen);
    const int64_t within = (pos - grid_.headerLen) % grid_.recordLen;
    Require(grid_.fieldStarts.count(within) == 1);
    if (within == 0) {
      // A record read starts at a record, or just after the last one (the
      // moves look one record ahead; in a file without records the cursor
      // stands on record 1, which is not there). It may run past the end.
      Require(pos <= grid_.headerLen + std::max<int64_t>(records, 1) * grid_.recordLen);
    } else {
      Require(pos + size <= end);  // a field read lies inside the records
    }
  }

  void CheckOverwrite(int64_t pos, int64_t size) {
    Require(!opening_ && grid_.recordLen >= 1);
    Require(size == grid_.recordLen);
    if (offGridRecords_.count(pos) == 1) return;
    Require(pos >= grid_.headerLen && (pos - grid_.headerLen) % grid_.recordLen == 0);
    Require(pos + size <= grid_.headerLen + WholeRecords() * grid_.recordLen);
  }

  tessel::host::MemEnv mem_;
  tessel::host::Handle db_ = 0;
  bool opening_ = true;
  std::set<int64_t> offGridRecords_;  // where appends landed off the grid
  int64_t headerEnd_ = 0;
  RecordGrid grid_;
};

// Reads the fuzz input front to back; past the end every read gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <typename T>
  T Fixed() {
    std::array<uint8_t, sizeof(T)> b{};
    for (auto& x : b) x = Byte();
    T v;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
  }
  std::string Text(size_t max) {
    const size_t n = std::min<size_t>(Byte() % (max + 1), size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

tessel::Variant AnyValue(Input& in) {
  switch (in.Byte() % 11) {
    case 0: return tessel::Variant::Empty();
    case 1: return tessel::Variant::Null();
    case 2: return tessel::Variant(in.Fixed<int16_t>());
    case 3: return tessel::Variant(in.Fixed<int32_t>());
    case 4: return tessel::Variant(in.Fixed<float>());
    case 5: return tessel::Variant(in.Fixed<double>());
    case 6: return tessel::Variant::Currency(in.Fixed<int64_t>());
    case 7: return tessel::Variant::Date(in.Fixed<double>());
    case 8: return tessel::Variant::Bool(in.Byte() & 1);
    case 9: return tessel::Variant(static_cast<int16_t>(static_cast<int8_t>(in.Byte())));
    default: return tessel::Variant(in.Text(40));
  }
}

// Every spelling of every keyword, letter case varied by the input, and two
// that name none.
const char* const kComparisons[] = {
    "=",        "<>",         "<",        ">",         "<=",        ">=",       "=<",
    "=>",       "HASLIKE",    "STARTLIKE", "ENDLIKE",  "STARTGREATER", "ENDGREATER",
    "STARTLESS", "ENDLESS",   " =",       "LIKE",
};

std::string AnyComparison(Input& in) {
  std::string c = kComparisons[in.Byte() % std::size(kComparisons)];
  const uint8_t caseBits = in.Byte();
  for (size_t i = 0; i < c.size(); ++i) {
    if (caseBits & (1u << (i % 8))) c[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c[i])));
  }
  return c;
}

// A field by index (in range or just outside it) or by name (a stored name,
// in another letter case, or arbitrary text).
tessel::Variant AnyField(Input& in, tessel::Tessel& db, int16_t fields) {
  const uint8_t how = in.Byte();
  const int16_t index = static_cast<int16_t>(static_cast<int>(in.Byte()) % (fields + 3) - 1);
  switch (how % 4) {
    case 0: return tessel::Variant(index);
    case 1:
    case 2: {
      if (index < 1 || index > fields) return tessel::Variant(index);
      int16_t i = index;
      std::string name = db.FieldName(i);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (how & 4) {
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      return tessel::Variant(name);
    }
    default: return tessel::Variant(in.Text(30));
  }
}

std::string AnyFieldName(Input& in, tessel::Tessel& db, int16_t fields) {
  const tessel::Variant f = AnyField(in, db, fields);
  return f.isText() ? f.text() : f.ToText();
}

// Opens the database with the host expecting the header reads, then the
// record grid of what opened. Returns the field count, 0 when the open failed.
int16_t Open(tessel::Tessel& db, CheckedEnv& env, const std::string& bytes) {
  const auto* raw = reinterpret_cast<const std::byte*>(bytes.data());
  const int64_t announced =
      bytes.size() >= 2 ? tessel::HeaderLength(std::max<int16_t>(tessel::DecodeCount(raw), 0)) : 2;
  env.ExpectOpen(announced);
  std::string path = kPath;
  try {
    db.OpenDataBase(path);
  } catch (const tessel::Error& e) {
    Require(e.description() == "Unknown Error Opening Database");
    return 0;
  }
  const int16_t n = tessel::DecodeCount(raw);
  tessel::Catalogue defs;
  defs.Reset(n);
  const tessel::HeaderLayout layout = tessel::DecodeDescriptors(
      std::span(raw + tessel::kCountSize, static_cast<size_t>(tessel::kDescriptorSize) * n), defs);
  RecordGrid grid;
  grid.headerLen = layout.headerLen;
  grid.recordLen = layout.recordLen;
  for (int32_t i = 1; i <= n; ++i) grid.fieldStarts.insert(defs[i].Offset);
  env.ExpectRecords(grid);
  return n;
}

// The error numbers a session can meet: the object's catalogue and the
// run-time errors of conversions and of the host.
bool KnownNumber(int32_t n) {
  static const std::set<int32_t> known = {6,   7,   9,   11,  13,  59,  61,  62,  94,
                                          100, 110, 120, 140, 160, 180, 210, 220, 240,
                                          260, 280, 300, 310};
  return known.count(n) == 1;
}

void RunCall(Input& in, tessel::Tessel& db, CheckedEnv& env, const std::string& bytes,
             int16_t& fields) {
  switch (in.Byte() % 20) {
    case 0: db.MoveFirst(); break;
    case 1: db.MoveLast(); break;
    case 2: db.MoveNext(); break;
    case 3: db.MovePrevious(); break;
    case 4: (void)db.get_Record(); break;
    case 5: {
      const int32_t count = db.get_RecordCount();
      int32_t n = static_cast<int32_t>(in.Byte() % 8) - 2 + (in.Byte() & 1 ? count : 0);
      db.put_Record(n);
      // An assignment that succeeds lands on that record.
      Require(db.get_Record() == n);
      Require(db.get_BOF() == (n == 1 ? -1 : 0));
      Require(db.get_EOF() == (n == count ? -1 : 0));
      break;
    }
    case 6:
    case 7: (void)db.get_Field(AnyField(in, db, fields)); break;
    case 8:
    case 9: {
      const tessel::Variant f = AnyField(in, db, fields);
      tessel::Variant v = AnyValue(in);
      db.put_Field(f, v);
      break;
    }
    case 10: db.AddNew(); break;
    case 11:
    case 12: Require(db.Update() == 0); break;
    case 13:
    case 14: {
      std::string name = AnyFieldName(in, db, fields);
      std::string comparison = AnyComparison(in);
      tessel::Variant item = AnyValue(in);
      if (in.Byte() & 1) {
        db.FindFirst(name, comparison, item);
      } else {
        Require(db.FindLast(name, comparison, item) == 0);
      }
      break;
    }
    case 15: db.FindNext(); break;
    case 16: db.FindPrevious(); break;
    case 17: {
      const int16_t bof = db.get_BOF(), eof = db.get_EOF(), noMatch = db.get_NoMatch();
      Require(bof == 0 || bof == -1);
      Require(eof == 0 || eof == -1);
      Require(noMatch == 0 || noMatch == -1);
      (void)db.get_RecordCount();
      break;
    }
    case 18: {
      int16_t i = static_cast<int16_t>(static_cast<int>(in.Byte()) % (fields + 3) - 1);
      (void)db.FieldName(i);
      (void)db.FieldType(i);
      (void)db.FieldLength(i);
      break;
    }
    default:
      db.CloseDataBase();
      fields = 0;
      if (in.Byte() & 1) fields = Open(db, env, env.mem().Contents(kPath).value_or(bytes));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const size_t fileLen = std::min<size_t>(in.Fixed<uint16_t>() % 4097, size < 2 ? 0 : size - 2);
  const std::string bytes(reinterpret_cast<const char*>(data) + (size < 2 ? 0 : 2), fileLen);
  for (size_t i = 0; i < fileLen; ++i) (void)in.Byte();

  CheckedEnv env(bytes);
  tessel::Tessel db(env);
  int16_t fields = Open(db, env, bytes);

  for (int calls = 0; !in.done() && calls < 200; ++calls) {
    try {
      RunCall(in, db, env, bytes, fields);
    } catch (const tessel::Error& e) {
      Require(KnownNumber(e.number()));
      Require(e.source() == "Tessel.AddField");
    }
  }
  // Whatever the session did, the header is as it was.
  const std::string after = env.mem().Contents(kPath).value();
  const auto* raw = reinterpret_cast<const std::byte*>(bytes.data());
  if (bytes.size() >= 2 && tessel::DecodeCount(raw) >= 1) {
    const size_t header = std::min<size_t>(
        bytes.size(), static_cast<size_t>(tessel::HeaderLength(tessel::DecodeCount(raw))));
    Require(after.compare(0, header, bytes, 0, header) == 0);
  }
  return 0;
}
