#include "host/rename_no_replace.hpp"

#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/runtime_error.hpp"
#include "host/env.hpp"
#include "host/errno_map.hpp"

namespace tessel::host {
namespace {

int SystemRenameNoReplace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int SystemLink(const char* from, const char* to) { return ::link(from, to); }
int SystemUnlink(const char* path) { return ::unlink(path); }
int SystemLstat(const char* path) {
  struct stat st;
  return ::lstat(path, &st);
}
int SystemRename(const char* from, const char* to) { return ::rename(from, to); }

int SystemSyncFolderOf(const char* path) {
  std::string copy = path;
  const int dir = open(dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int err = fsync(dir) == 0 ? 0 : errno;
  close(dir);
  // A folder some file systems cannot sync is durable as far as they go.
  if (err == 0 || err == EINVAL) return 0;
  errno = err;
  return -1;
}

// A file system that lacks the call (rather than refusing this rename).
bool Lacks(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

}  // namespace

const RenameCalls& SystemRenameCalls() {
  static constexpr RenameCalls kCalls{SystemRenameNoReplace, SystemLink, SystemUnlink, SystemLstat,
                                      SystemRename, SystemSyncFolderOf};
  return kCalls;
}

void RenameNoReplace(const std::string& from, const std::string& to, const RenameCalls& calls) {
  const char* source = from.c_str();
  const char* target = to.c_str();
  if (calls.renameNoReplace(source, target) != 0) {
    if (!Lacks(errno)) RaiseErrno(errno);
    // Without the no-replace rename: a link, which the system refuses where
    // the name is taken, then the old name's removal.
    if (calls.link(source, target) == 0) {
      (void)calls.unlink(source);
    } else {
      // Without links too (some network and FUSE file systems): a look at
      // the name, then a plain rename. Between the two another program can
      // make a file of that name, which the rename then replaces: the one
      // window this host leaves, on these file systems only.
      if (errno != EPERM && !Lacks(errno)) RaiseErrno(errno);
      if (calls.lstat(target) == 0) RaiseRuntimeError(RuntimeErrc::kPathFileAccessError);
      if (errno != ENOENT) RaiseErrno(errno);
      if (calls.rename(source, target) != 0) RaiseErrno(errno);
    }
  }
  if (calls.syncFolderOf(target) != 0) {
    const int err = errno;
    try {
      RaiseErrno(err);
    } catch (const Error& e) {
      throw RenamedNotDurable(e);
    }
  }
}

}  // namespace tessel::host
