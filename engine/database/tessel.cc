// The object's life and the two helpers every member leans on: the guard
// that a database is open, and the one way a file is let go.
#include "engine/database/tessel.hpp"

#include "engine/errors/db_error.hpp"

namespace tessel {

Tessel::Tessel(host::Env& env) : env_(env) {}

// A database left open is closed with the object, so its handle and the
// host's hold on the file (which would refuse a delete) do not outlive it.
Tessel::~Tessel() { CloseFile(); }

void Tessel::RequireOpen() const {
  if (nFileNum == 0) RaiseDbError(DbErrorCode::DatabaseNotOpen);
}

// nFileNum is 0 afterwards whatever the host says: a close that fails still
// leaves no database open, and the object never touches that handle again.
void Tessel::CloseFile() noexcept {
  if (nFileNum == 0) return;
  const host::Handle h = nFileNum;
  nFileNum = 0;
  try {
    env_.Close(h);
  } catch (...) {
  }
}

}  // namespace tessel
