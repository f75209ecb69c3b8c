// Appends that land off the record grid after a torn tail, cut back by the
// one who landed them: everything after the lander goes, whatever the other
// appenders are doing meanwhile; nothing that may lie on the grid does.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/records/off_grid.hpp"
#include "engine/records/records_fixture.hpp"
#include "host/fault_env.hpp"

namespace tessel {
namespace {

using records_testing::HeaderOf;
using records_testing::CityAge;
using records_testing::Rec;

std::span<const std::byte> Bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

class OffGridTest : public records_testing::RecordsFixture {
 protected:
  // A file with a torn tail of 20 bytes: every record appended lands 20
  // bytes off the grid.
  void SetUp() override {
    OpenCityAge({junk_});
    before_ = File();
    Reset();
  }
  void TearDown() override { env_.Close(h_); }
  // The file as it was before anything landed, on a handle of its own.
  void Reset() {
    if (h_ != 0) env_.Close(h_);
    env_.PutFile(path_, before_);
    h_ = env_.FreeHandle();
    env_.OpenShared(h_, path_);
  }

  // Appends `mine` as a lander does and returns where it landed.
  int64_t Land() { return env_.Append(h_, Bytes(mine_)); }
  void CutBack(host::Env& env, int64_t at) {
    TakeBackOffGrid(env, h_, at, Bytes(mine_), kHeader, kRecord);
  }

  const int32_t kHeader = static_cast<int32_t>(HeaderOf(CityAge()).size());
  const int32_t kRecord = static_cast<int32_t>(Rec("Oslo", 3).size());
  const std::string junk_ = std::string(20, 'J');
  const std::string mine_ = Rec("Oslo", 3);
  const std::string theirs_ = Rec("Bern", 4);
  std::string before_;
  host::Handle h_ = 0;
};

// What others appended after the lander goes with its own record: their
// whole records, and a further torn record. A second tear that brings the
// end back onto the grid leaves everything: records appended whole after it
// lie on the grid and may have been reported written.
TEST_F(OffGridTest, TheLanderCutsBackEverythingAfterIt) {
  struct Case {
    const char* what;
    std::string after;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"nothing after", "", true},
      {"another lander's record", theirs_, true},
      {"two more records", theirs_ + Rec("Kyiv", 5), true},
      {"a further torn record", theirs_ + "xy", true},
      {"a tear that ends on the grid again", theirs_ + std::string(kRecord - 20, 'Q'), false},
      {"a record on the grid after such a tear", std::string(kRecord - 20, 'Q') + theirs_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const int64_t at = Land();
    env_.Append(h_, Bytes(c.after));
    CutBack(env_, at);
    EXPECT_EQ(File(), c.cut ? before_ : before_ + mine_ + c.after);
  }
}

// A lander whose record another lander has cut already leaves the file as
// it is: it never lengthens it again.
TEST_F(OffGridTest, ARecordCutByAnotherLanderIsLeftCut) {
  const int64_t at = Land();
  env_.Append(h_, Bytes(theirs_));
  const int64_t earlier = static_cast<int64_t>(before_.size()) - 20;
  env_.Truncate(h_, earlier);
  CutBack(env_, at);
  EXPECT_EQ(File(), before_.substr(0, static_cast<size_t>(earlier)));
}

// Another lander cut ours with its own, and a third appended a run of
// records over the place before ours looked: the place now holds the
// third's bytes, which only the third may cut. Cutting at our place would
// leave the head of the third's run in the file, which no one takes back.
TEST_F(OffGridTest, AThirdsRunOverOurCutRecordIsLeftToTheThird) {
  const int64_t earlier = Land();  // the other lander's record
  const int64_t at = env_.Append(h_, Bytes(mine_));
  env_.Truncate(h_, earlier);      // cut by the other lander, ours with it
  const std::string run = theirs_ + Rec("Kyiv", 5) + Rec("Rome", 6);
  const int64_t third = env_.Append(h_, Bytes(run));
  CutBack(env_, at);
  EXPECT_EQ(File(), before_ + run) << "a cut inside the third's run";
  TakeBackOffGrid(env_, h_, third, Bytes(run), kHeader, kRecord);
  EXPECT_EQ(File(), before_);
}

// The file system shows another opener's append in progress as the file
// grows: a length part way through a record, at times one that ends on the
// grid. The lander waits for it and cuts once the append is done, instead
// of leaving its own record in the file for a repair to split.
TEST_F(OffGridTest, AnAppendInProgressIsWaitedForAndCut) {
  struct Case {
    const char* what;
    size_t shown;        // bytes of their record the first look shows
    int arrivesAtLook;   // the look at the length before which the rest arrives
  };
  const std::vector<Case> cases = {
      {"shown part way, off the grid", 10, 2},
      {"shown ending on the grid for a moment", static_cast<size_t>(kRecord - 20), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const int64_t at = Land();
    const host::Handle other = env_.FreeHandle();
    env_.OpenShared(other, path_);
    host::FaultEnv env(env_);
    int looks = 0;
    bool done = false;
    // The rest arrives at that look, or before a cut: a cut waits for a
    // write in progress to end.
    env.BeforeEachCall([&](std::string_view operation) {
      if (operation == "Length" && ++looks == 1) env_.Append(other, Bytes(theirs_.substr(0, c.shown)));
      if (!done && (looks == c.arrivesAtLook || operation == "TakeBack")) {
        env_.Append(other, Bytes(theirs_.substr(c.shown)));
        done = true;
      }
    });
    CutBack(env, at);
    env_.Close(other);
    EXPECT_TRUE(done);
    EXPECT_EQ(File(), before_);
  }
}

}  // namespace
}  // namespace tessel
