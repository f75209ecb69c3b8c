// The contract of the Env calls for reading only, opening alone, taking
// back, cutting, syncing, replacing, renaming, appending above a floor, appending a
// record and moving
// while another opener changes the file, written
// once against any Env: host/env_test.cc runs it on the real and the
// in-memory file systems, tests/windows/win32_env_test.cc on Windows (under
// Wine), so every host keeps the same rules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "host/env.hpp"

namespace tessel::host::contract {

// Where a run's files live and how it reports.
struct Place {
  Env& env;
  std::function<std::string(const std::string& name)> path;
  std::function<void(bool ok, const std::string& what)> check;
  // The same files as another process sees them (its own handles), where the
  // host can give one; else `env` itself, through handles of its own.
  Env* other = nullptr;

  Env& another() const { return other ? *other : env; }

  std::span<const std::byte> Bytes(const std::string& s) const {
    return std::as_bytes(std::span(s.data(), s.size()));
  }
  // The run-time error number `op` raised, 0 for none.
  static int32_t ErrorOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const tessel::Error& e) {
      return e.number();
    }
    return 0;
  }
  void Refused(const std::function<void()>& op, int32_t number, const std::string& what) const {
    const int32_t got = ErrorOf(op);
    check(got == number, what + ": error " + std::to_string(got) + ", want " + std::to_string(number));
  }
  void Put(const std::string& name, const std::string& bytes) const {
    const Handle h = env.FreeHandle();
    env.OpenForWriting(h, path(name));
    env.Write(h, Bytes(bytes));
    env.Close(h);
  }
  Handle Open(void (Env::*open)(Handle, const std::string&), const std::string& name) const {
    const Handle h = env.FreeHandle();
    (env.*open)(h, path(name));
    return h;
  }
  std::string Contents(const std::string& name) const {
    const Handle h = Open(&Env::OpenForReading, name);
    std::vector<std::byte> all(static_cast<size_t>(env.Length(h)));
    env.ReadAt(h, 0, all);
    env.Close(h);
    return std::string(reinterpret_cast<const char*>(all.data()), all.size());
  }
};

// A reader needs no write access, writes nothing, and is no writer to the
// share rules; Delete and Replace still see it.
inline void AReaderWritesNothingAndStillCountsAsAnOpener(const Place& p) {
  Env& env = p.env;
  p.Put("ra", "data");
  const Handle r = p.Open(&Env::OpenForReading, "ra");
  std::vector<std::byte> buf(4);
  p.check(env.ReadAt(r, 0, buf) == 4 && std::string(reinterpret_cast<const char*>(buf.data()), 4) == "data",
          "a reader reads");
  p.Refused([&] { env.Write(r, p.Bytes("x")); }, 70, "a reader's write");
  p.Refused([&] { env.WriteAt(r, 0, p.Bytes("x")); }, 70, "a reader's write at a position");
  p.Refused([&] { env.Append(r, p.Bytes("x")); }, 70, "a reader's append");
  p.Refused([&] { env.Truncate(r, 0); }, 70, "a reader's cut");
  p.Refused([&] { env.TakeBack(r, 0, 4, {}); }, 70, "a reader's take-back");
  const Handle w = p.Open(&Env::OpenShared, "ra");  // a writer beside a reader
  env.Append(w, p.Bytes("more"));
  p.check(env.Length(r) == 8, "a reader sees a writer's append");
  env.Close(w);
  p.Refused([&] { env.Delete(p.path("ra")); }, 70, "delete while a reader holds the file");
  p.Put("rb", "new");
  p.Refused([&] { env.Replace(p.path("rb"), p.path("ra"), 0); }, 70, "replace while a reader holds the file");
  env.Close(r);
  p.check(p.Contents("ra") == "datamore", "the refused writes changed nothing");
}

// An exclusive opener is refused beside any other opener, and refuses every
// other open while it holds the file.
inline void AnExclusiveOpenerIsTheOnlyOne(const Place& p) {
  Env& env = p.env;
  p.Put("xa", "data");
  for (auto open : {&Env::OpenShared, &Env::OpenForReading}) {
    const Handle other = p.Open(open, "xa");
    const Handle x = env.FreeHandle();
    p.Refused([&] { env.OpenExclusive(x, p.path("xa")); }, 70, "an exclusive open beside another opener");
    env.Close(other);
  }
  const Handle x = p.Open(&Env::OpenExclusive, "xa");
  const Handle other = env.FreeHandle();
  p.Refused([&] { env.OpenShared(other, p.path("xa")); }, 70, "a shared open beside an exclusive one");
  p.Refused([&] { env.OpenForReading(other, p.path("xa")); }, 70, "a reader beside an exclusive opener");
  p.Refused([&] { env.OpenExclusive(other, p.path("xa")); }, 70, "two exclusive openers");
  p.Refused([&] { env.Delete(p.path("xa")); }, 70, "delete while an exclusive opener holds the file");
  std::vector<std::byte> buf(4);
  env.WriteAt(x, 0, p.Bytes("DATA"));
  p.check(env.ReadAt(x, 0, buf) == 4, "the exclusive opener reads and writes");
  env.Close(x);
  env.OpenShared(other, p.path("xa"));
  env.Close(other);
  p.check(p.Contents("xa") == "DATA", "what the exclusive opener wrote");
}

// TakeBack cuts only while the file is exactly as long as the bytes named
// end and, when asked, still holds the caller's bytes where they landed,
// never a file another opener lengthened or cut; Truncate cuts to any
// length and leaves the position; Sync returns with the bytes kept.
inline void TakeBackCutsOnlyTheLastBytesAndTruncateAnyLength(const Place& p) {
  Env& env = p.env;
  p.Put("ta", "head");
  const Handle h = p.Open(&Env::OpenShared, "ta");
  const Handle other = p.Open(&Env::OpenShared, "ta");
  const int64_t mine = env.Append(h, p.Bytes("mine"));
  const int64_t theirs = env.Append(other, p.Bytes("theirs"));
  p.check(mine == 4 && theirs == 8, "appends land at the end");
  p.check(!env.TakeBack(h, mine, 4, {}), "no take-back of bytes another opener appended after");
  p.check(env.Length(h) == 14, "the refused take-back cut nothing");
  p.check(!env.TakeBack(h, mine, 0, {}) && !env.TakeBack(h, mine, 20, {}),
          "no take-back of a wrong size");
  p.check(!env.TakeBack(h, mine, 10, p.Bytes("mind")), "no take-back of bytes that are not the caller's");
  p.check(!env.TakeBack(h, mine, 10, p.Bytes("minetheirs+")), "no take-back of more than is cut");
  p.check(env.Length(h) == 14, "the refused take-backs cut nothing");
  p.check(env.TakeBack(h, mine, 10, p.Bytes("mine")), "a take-back of everything from a point to the end");
  p.check(env.Length(h) == 4 && env.Length(other) == 4, "both openers see the cut");
  p.check(!env.TakeBack(other, theirs, 6, {}), "no take-back of bytes already cut");
  p.check(env.Length(h) == 4, "a late take-back never lengthens the file");
  env.Seek(h, 3);
  env.Truncate(h, 2);
  p.check(env.Tell(h) == 3, "a cut leaves the position");
  env.Sync(h);
  env.Close(h);
  env.Close(other);
  p.check(p.Contents("ta") == "he", "the file after the cuts");
}

// Replace puts the new file under the old name in one step; refused while
// another opener holds the old one; the caller's own exclusive handle keeps
// the old file until it closes it.
inline void ReplaceRenamesOverTheOldFile(const Place& p) {
  Env& env = p.env;
  p.Put("pa", "old");
  p.Put("pb", "new");
  const Handle s = p.Open(&Env::OpenShared, "pa");
  p.Refused([&] { env.Replace(p.path("pb"), p.path("pa"), 0); }, 70, "replace while another opener holds the file");
  env.Close(s);
  p.check(p.Contents("pa") == "old", "the refused replace kept the old file");
  env.Replace(p.path("pb"), p.path("pa"), 0);
  p.Refused([&] { env.Attributes(p.path("pb")); }, 53, "the new file's own name after the replace");
  p.check(p.Contents("pa") == "new", "the new file under the old name");

  p.Put("pc", "newer");
  const Handle x = p.Open(&Env::OpenExclusive, "pa");
  env.Replace(p.path("pc"), p.path("pa"), x);
  env.Close(x);
  p.check(p.Contents("pa") == "newer", "a replace by the exclusive holder");
  p.Refused([&] { env.Replace(p.path("missing"), p.path("pa"), 0); }, 53, "replace from a missing file");
  p.check(p.Contents("pa") == "newer", "a failed replace kept the file");
}

// Rename gives a file a name that is free, and never takes one a file has.
inline void RenameGivesANewNameAndNeverReplacesOne(const Place& p) {
  Env& env = p.env;
  p.Put("na", "whole");
  p.Put("nb", "theirs");
  p.Refused([&] { env.Rename(p.path("na"), p.path("nb")); }, 75, "rename to a name a file has");
  p.check(p.Contents("nb") == "theirs" && p.Contents("na") == "whole", "the refused rename changed neither file");
  p.Refused([&] { env.Rename(p.path("missing"), p.path("nc")); }, 53, "rename of a missing file");
  env.Rename(p.path("na"), p.path("nc"));
  p.Refused([&] { env.Attributes(p.path("na")); }, 53, "the old name after the rename");
  p.check(p.Contents("nc") == "whole", "the file under its new name");
}

// An append above a floor takes nothing when the file is shorter than the
// floor, leaving the file and the position; otherwise it lands at the end.
inline void AppendAboveRefusesAFileCutBelowItsFloor(const Place& p) {
  Env& env = p.env;
  p.Put("fa", "1234");
  const Handle h = p.Open(&Env::OpenShared, "fa");
  env.Seek(h, 1);
  p.Refused([&] { env.AppendAbove(h, p.Bytes("xy"), 5); }, 62, "an append above a floor past the end");
  p.check(env.Length(h) == 4 && env.Tell(h) == 1, "the refused append left the file and the position");
  p.check(env.AppendAbove(h, p.Bytes("xy"), 4) == 4 && env.Tell(h) == 6, "an append at the floor");
  env.Close(h);
  p.check(p.Contents("fa") == "1234xy", "the file after the appends");
}

// An append of a record leaves the position on the record where it landed,
// after another opener's appends too, and says where the position was; one
// refused leaves the file and the position.
inline void AppendRecordLeavesThePositionOnTheRecord(const Place& p) {
  Env& env = p.env;
  p.Put("fr", "1234");
  const Handle h = p.Open(&Env::OpenShared, "fr");
  const Handle other = p.another().FreeHandle();
  p.another().OpenShared(other, p.path("fr"));
  env.Seek(h, 1);
  p.Refused([&] { env.AppendRecord(h, p.Bytes("xy"), 5); }, 62, "a record above a floor past the end");
  p.check(env.Length(h) == 4 && env.Tell(h) == 1, "the refused record left the file and the position");
  const Env::AppendedRecord first = env.AppendRecord(h, p.Bytes("xy"), 4);
  p.check(first.at == 4 && first.before == 1 && env.Tell(h) == 4, "a record at the floor");
  p.another().Append(other, p.Bytes("zzz"));
  const Env::AppendedRecord second = env.AppendRecord(h, p.Bytes("ab"), 4);
  p.check(second.at == 9 && second.before == 4 && env.Tell(h) == 9, "a record after another opener's append");
  p.another().Close(other);
  env.Close(h);
  p.check(p.Contents("fr") == "1234xyzzzab", "the file after the records");
}

// A move's read (SeekAndRead: stepping from record to record, and jumping)
// gives the file's bytes as they are at that moment, whatever another opener
// wrote, appended or cut just before it: checked against a copy of the file
// kept beside it.
inline void MovesReadTheFileAsItIsNowWhateverAnotherOpenerChanged(const Place& p) {
  constexpr int64_t kRecord = 100;
  Env& env = p.env;
  Env& other = p.another();
  std::string model(300 * kRecord, 'a');
  p.Put("ma", model);
  const Handle w = other.FreeHandle();
  other.OpenShared(w, p.path("ma"));
  const Handle r = p.Open(&Env::OpenShared, "ma");
  std::mt19937 random(7);
  auto count = [&] { return static_cast<int64_t>(model.size()) / kRecord; };
  int64_t at = 0;
  std::vector<std::byte> seen(2 * kRecord);
  bool same = true;
  std::string where;
  for (int i = 0; i < 4000 && same; ++i) {
    const unsigned roll = random() % 100;
    if (roll < 6) {  // another opener overwrites a record
      const int64_t n = static_cast<int64_t>(random() % static_cast<unsigned>(count()));
      const std::string bytes(kRecord, static_cast<char>('b' + i % 20));
      other.WriteAt(w, n * kRecord, p.Bytes(bytes));
      model.replace(static_cast<size_t>(n * kRecord), kRecord, bytes);
    } else if (roll < 8) {  // appends one
      const std::string bytes(kRecord, static_cast<char>('B' + i % 20));
      other.Append(w, p.Bytes(bytes));
      model += bytes;
    } else if (roll < 9 && count() > 20) {  // cuts a few off
      model.resize(model.size() - 3 * kRecord);
      other.Truncate(w, static_cast<int64_t>(model.size()));
    }
    // Mostly a step to a neighbour, either way; now and then a jump.
    const unsigned move = random() % 100;
    if (move < 60) {
      ++at;
    } else if (move < 95) {
      --at;
    } else {
      at = static_cast<int64_t>(random() % static_cast<unsigned>(count()));
    }
    at = std::clamp<int64_t>(at, 0, count() + 1);
    const size_t present = env.SeekAndRead(r, at * kRecord, seen);
    std::string want = model.size() > static_cast<size_t>(at * kRecord)
                           ? model.substr(static_cast<size_t>(at * kRecord), 2 * kRecord)
                           : std::string();
    const size_t real = want.size();
    want.resize(2 * kRecord, '\0');
    same = present == real && std::string(reinterpret_cast<const char*>(seen.data()), seen.size()) == want &&
           env.Tell(r) == at * kRecord;
    where = "step " + std::to_string(i) + " at record " + std::to_string(at);
  }
  p.check(same, "a move reads the file as it is now (" + where + ")");
  env.Close(r);
  other.Close(w);
}

struct Case {
  const char* name;
  void (*run)(const Place&);
};

inline constexpr Case kCases[] = {
    {"AReaderWritesNothingAndStillCountsAsAnOpener", AReaderWritesNothingAndStillCountsAsAnOpener},
    {"AnExclusiveOpenerIsTheOnlyOne", AnExclusiveOpenerIsTheOnlyOne},
    {"TakeBackCutsOnlyTheLastBytesAndTruncateAnyLength", TakeBackCutsOnlyTheLastBytesAndTruncateAnyLength},
    {"ReplaceRenamesOverTheOldFile", ReplaceRenamesOverTheOldFile},
    {"RenameGivesANewNameAndNeverReplacesOne", RenameGivesANewNameAndNeverReplacesOne},
    {"AppendAboveRefusesAFileCutBelowItsFloor", AppendAboveRefusesAFileCutBelowItsFloor},
    {"AppendRecordLeavesThePositionOnTheRecord", AppendRecordLeavesThePositionOnTheRecord},
    {"MovesReadTheFileAsItIsNowWhateverAnotherOpenerChanged", MovesReadTheFileAsItIsNowWhateverAnotherOpenerChanged},
};

}  // namespace tessel::host::contract
