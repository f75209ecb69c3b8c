// OpenDataBase and CloseDataBase.
#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/catalogue/layout.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/record_limit.hpp"

namespace tessel {
namespace {

// Moves the object from whatever it had open to another file. Both public opens go through
// OpenWith, which closes first, tests for existence, then opens the host file, reads its header
// and passes the lengths on to the buffer and the cursor. A failure after the existence test
// closes again and surfaces under one shared text.
constexpr std::string_view kOpenFailure = "Unknown Error Opening Database";

}  // namespace

void TesselImpl::OpenDataBase(std::string& sWhatFile) { OpenWith(sWhatFile, /*reading_only=*/false); }

void TesselImpl::OpenDataBaseForReading(const std::string& path) {
  // OpenWith takes a non-const reference, so the const path is copied first.
  std::string name = path;
  OpenWith(name, /*reading_only=*/true);
}

void TesselImpl::OpenWith(std::string& sWhatFile, bool reading_only) {
  CloseFile();
  if (!FileExists(sWhatFile)) RaiseDbError(DbErrorCode::DatabaseDoesNotExist);

  // From here every failure is reported with its own number as a failed open,
  // and leaves no database open.
  int32_t failure = 0;
  try {
    const host::Handle h = env_.FreeHandle();
    sDatabaseName = sWhatFile;
    if (reading_only) {
      env_.OpenForReading(h, sWhatFile);
    } else {
      env_.OpenShared(h, sWhatFile);
    }
    // Stored only once the host open has succeeded, so a refused open never puts its handle number
    // here for the CloseFile below.
    nFileNum = h;
    lNextSlot = 1;

    lHeaderLen = kCountSize;
    lRecordLen = 0;
    const HeaderLayout layout = ReadHeader(env_, nFileNum, FieldDefs);
    lHeaderLen = layout.headerLen;
    lRecordLen = layout.recordLen;
    RequireRecordWithinLimit(lRecordLen);
    layoutHoldsRecords_ = LayoutHoldsRecords();
    gridLanding_ = -1;
    // A layout that cannot hold records still opens; the buffer is then told a record length of 0.
    buffer_.CatalogueOpened(layoutHoldsRecords_ ? lRecordLen : 0);
    cursor_.Opened(nFileNum, lHeaderLen, lRecordLen);
    assert(LayoutHolds(FieldDefs, lHeaderLen, lRecordLen));
    // The file position now rests at lHeaderLen, the start of record 1.
    return;
  } catch (const Error& e) {
    failure = e.number();
  } catch (const std::bad_alloc&) {
    failure = static_cast<int32_t>(RuntimeErrc::kOutOfMemory);
  }
  // Reached only from the two handlers, which have already saved the number, so the new error can
  // carry it after the clean-up.
  CloseFile();
  throw Error(failure, std::string(kErrorSource), std::string(kOpenFailure));
}

void TesselImpl::CloseDataBase() { CloseFile(); }

}  // namespace tessel
