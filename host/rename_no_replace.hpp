// The POSIX host's rename that never replaces a name (Env::Rename), over the
// system calls it is made of, so that a test can play a file system lacking
// some of them, or one whose folder cannot be synced.
#pragma once

#include <string>

namespace tessel::host {

// Each returns 0, or -1 with errno set, as the system call does.
struct RenameCalls {
  int (*renameNoReplace)(const char* from, const char* to);  // renameat2(RENAME_NOREPLACE)
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*lstat)(const char* path);
  int (*rename)(const char* from, const char* to);
  int (*syncFolderOf)(const char* path);  // fsync of the folder holding path
};

// The real system calls.
const RenameCalls& SystemRenameCalls();

// Gives the file `from` the name `to` (both names as the system takes them),
// never over a name that is taken (75), then syncs their folder. Once `to`
// names the file, a failure to sync the folder throws RenamedNotDurable.
void RenameNoReplace(const std::string& from, const std::string& to, const RenameCalls& calls);

}  // namespace tessel::host
