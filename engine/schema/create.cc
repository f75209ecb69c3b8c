// Defining a table and writing its database file: StartCreate, AddField,
// CreateDataBase.
#include <limits>
#include <vector>

#include "base/runtime_error.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/maintenance/held_file.hpp"
#include "engine/maintenance/replace_file.hpp"

namespace tessel {

void TesselImpl::StartCreate() {
  CloseFile();
  FieldDefs.Reset(1);
  lNextSlot = 1;
}

void TesselImpl::AddField(std::string& sFieldName, int16_t& nFieldType, int16_t& nFieldLen) {
  if (sFieldName.size() > static_cast<size_t>(kNameSize)) RaiseDbError(DbErrorCode::FieldNameTooLong);
  // A name that reads as a number could not be told from a field index.
  if (Variant(sFieldName).IsNumeric()) RaiseDbError(DbErrorCode::InvalidFieldName);
  if (!IsDefinableType(nFieldType)) RaiseDbError(DbErrorCode::InvalidFieldType);
  if (nFieldType == kTypeText && nFieldLen < 1) RaiseDbError(DbErrorCode::InvalidFieldSize);
  // While a database is open its catalogue describes the file's records;
  // a field added to it would describe bytes that are not there. A new
  // definition starts with StartCreate, which closes the database.
  if (nFileNum != 0) RaiseRuntimeError(RuntimeErrc::kFileAlreadyOpen);

  if (nFieldType != kTypeText) nFieldLen = 0;
  // A new object has no catalogue to add to (and lNextSlot 0).
  if (!FieldDefs.exists() || lNextSlot < 1) RaiseRuntimeError(RuntimeErrc::kSubscriptOutOfRange);
  FieldDefs.ExtendTo(lNextSlot);
  FieldDef& entry = FieldDefs[lNextSlot];
  entry.Name = FixedName(sFieldName);
  entry.Type = nFieldType;
  entry.Length = nFieldLen;
  ++lNextSlot;
}

void TesselImpl::CreateDataBase(std::string& sWhatFile, int16_t& nOverWrite) {
  CloseFile();
  // With no definition there is nothing to write; fail before any file is
  // deleted or created, so an existing database is never traded for an
  // empty file.
  if (!FieldDefs.exists()) RaiseRuntimeError(RuntimeErrc::kSubscriptOutOfRange);
  const bool exists = FileExists(sWhatFile);
  if (exists && nOverWrite == 0) RaiseDbError(DbErrorCode::DatabaseAlreadyExists);
  // The descriptor count must fit its 16 bits; checked, like the definition,
  // before the old file is deleted or a new one is made.
  if (FieldDefs.highest() + 1 > std::numeric_limits<int16_t>::max())
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  const std::vector<std::byte> header = EncodeHeader(FieldDefs);

  if (!exists) {
    if (CreateNewDataBase(sWhatFile, header)) return;
    if (nOverWrite == 0) RaiseDbError(DbErrorCode::DatabaseAlreadyExists);
  }
  OverwriteDataBase(sWhatFile, header);
}

// The file is made by the one exclusive create, which never opens what
// stands at the name already (a file, a link planted there), and its header
// is written through that create's own handle: no later open by name could
// reach another file put in its place meanwhile.
bool TesselImpl::CreateNewDataBase(const std::string& path, const std::vector<std::byte>& header) {
  const host::Handle h = env_.FreeHandle();
  try {
    // Other openers may read the file while its header is written, not
    // write it.
    env_.CreateProbe(h, path);
  } catch (...) {
    // A file that appeared since the look is the caller's to keep or
    // replace; anything else at the name, or no file possible there, is no
    // database name.
    if (FileExists(path)) return false;
    RaiseDbError(DbErrorCode::InvalidDatabaseName);
  }
  nFileNum = h;
  try {
    env_.Write(nFileNum, header);
  } catch (...) {
    CloseFile();  // a partly written file stays on disk
    throw;
  }
  // Creation leaves no database open; a failing close still reaches the
  // caller, with nFileNum already 0.
  nFileNum = 0;
  env_.Close(h);
  return true;
}

// The new database is written beside the old one and renamed over it, so a
// failure at any step (a full disk, a crash) leaves the old database whole.
// The old file is held as its only opener all along: the overwrite is
// refused (70) while anyone else holds it, as a delete would be, before
// anything is written.
void TesselImpl::OverwriteDataBase(const std::string& path, const std::vector<std::byte>& header) {
  const host::Handle hold = env_.FreeHandle();
  env_.OpenExclusive(hold, path);
  HeldFile old(env_, hold);
  ReplaceWithNewFile(env_, path, hold, [&](host::Handle h) { env_.Write(h, header); });
  old.Close();
}

}  // namespace tessel
