// OpenDataBase and CloseDataBase.
#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

#include "automation/error/error.hpp"
#include "automation/error/runtime_error.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/catalogue/layout.hpp"
#include "engine/database/tessel.hpp"
#include "engine/errors/db_error.hpp"

namespace tessel {
namespace {

constexpr std::string_view kOpenFailure = "Unknown Error Opening Database";

// Reads exactly out.size() bytes at the current position. A header shorter
// than its own count announces is input past the end of the file: reported,
// never read as zeros.
void ReadHeaderBytes(host::Env& env, host::Handle h, std::span<std::byte> out) {
  if (env.Read(h, out) != out.size()) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
}

}  // namespace

void Tessel::OpenDataBase(std::string& sWhatFile) {
  CloseFile();
  if (!FileExists(sWhatFile)) RaiseDbError(DbErrorCode::DatabaseDoesNotExist);

  // From here every failure is reported with its own number as a failed open,
  // and leaves no database open.
  int32_t failure = 0;
  try {
    const host::Handle h = env_.FreeHandle();
    sDatabaseName = sWhatFile;
    env_.OpenShared(h, sWhatFile);
    nFileNum = h;
    lNextSlot = 1;
    bBOF = -1;
    bEOF = -1;

    std::byte count[kCountSize];
    ReadHeaderBytes(env_, nFileNum, count);
    const int16_t n = DecodeCount(count);
    lHeaderLen = kCountSize;
    lRecordLen = 0;
    if (n < 1) RaiseRuntimeError(RuntimeErrc::kSubscriptOutOfRange);
    FieldDefs.Reset(n);

    std::vector<std::byte> descriptors(static_cast<size_t>(kDescriptorSize) * n);
    ReadHeaderBytes(env_, nFileNum, descriptors);
    const HeaderLayout layout = DecodeDescriptors(descriptors, FieldDefs);
    lHeaderLen = layout.headerLen;
    lRecordLen = layout.recordLen;
    assert(LayoutHolds(FieldDefs, lHeaderLen, lRecordLen));
    // The file position now rests at lHeaderLen, the start of record 1.
    return;
  } catch (const Error& e) {
    failure = e.number();
  } catch (const std::bad_alloc&) {
    failure = static_cast<int32_t>(RuntimeErrc::kOutOfMemory);
  }
  CloseFile();
  throw Error(failure, std::string(kErrorSource), std::string(kOpenFailure));
}

void Tessel::CloseDataBase() { CloseFile(); }

}  // namespace tessel
