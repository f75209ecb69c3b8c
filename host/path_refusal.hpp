// Why the system refused a database file's path, in words a person can act
// on. The object's error records name no file and say only "Permission
// denied" or "Database Does Not Exist"; what the file system says of the
// path now tells which of its causes it is.
#pragma once

#include <string>

namespace tessel::host {

// What the caller meant to do with the file.
enum class PathUse {
  kRead,         // open an existing file to read it
  kWrite,        // open an existing file to change it
  kCreate,       // make the file (or replace it) in its folder
  kWriteBeside,  // change the file and write new files beside it (pack, repair)
};

// Why `path` (as the system takes it, UTF-8 here) cannot serve `use`, from
// the file system: a folder where a file was meant, no such file or folder,
// or a file or folder this process may not write (its permissions, or a
// read-only file system). Empty when the file system shows no such cause:
// then another program holding the file, or a fault of the file itself, is
// what refused it.
std::string PathRefusal(const std::string& path, PathUse use);

}  // namespace tessel::host
