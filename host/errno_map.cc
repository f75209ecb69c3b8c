/*
 * Turns an errno into a run-time error by searching one table from the top, and throws the result
 * for callers that want an exception. Several errnos share a code, so the way back from a code to
 * its errno is lost.
 */
#include "host/errno_map.hpp"

#include <cerrno>

namespace tessel::host {
namespace {

struct Row {
  int err;
  RuntimeErrc code;
};

// A sharing conflict is "Permission denied", as the original platform
// reported a file another opener denied to us.
constexpr Row kRows[] = {
    {ENOENT, RuntimeErrc::kFileNotFound},
    {ENOTDIR, RuntimeErrc::kPathNotFound},
    {ELOOP, RuntimeErrc::kPathNotFound},
    {EACCES, RuntimeErrc::kPermissionDenied},
    {EPERM, RuntimeErrc::kPermissionDenied},
    {EROFS, RuntimeErrc::kPermissionDenied},
    {EAGAIN, RuntimeErrc::kPermissionDenied},
    {EBUSY, RuntimeErrc::kPermissionDenied},
    {ETXTBSY, RuntimeErrc::kPermissionDenied},
    {EISDIR, RuntimeErrc::kPathFileAccessError},
    {EEXIST, RuntimeErrc::kPathFileAccessError},
    {ENXIO, RuntimeErrc::kPathFileAccessError},
    {ENAMETOOLONG, RuntimeErrc::kBadFileName},
    {EINVAL, RuntimeErrc::kBadFileName},
    {EILSEQ, RuntimeErrc::kBadFileName},
    {ENOSPC, RuntimeErrc::kDiskFull},
    {EDQUOT, RuntimeErrc::kDiskFull},
    {EFBIG, RuntimeErrc::kDiskFull},
    {EMFILE, RuntimeErrc::kTooManyFiles},
    {ENFILE, RuntimeErrc::kTooManyFiles},
    {EBADF, RuntimeErrc::kBadFileNameOrNumber},
    {ENOMEM, RuntimeErrc::kOutOfMemory},
    {EIO, RuntimeErrc::kDeviceIoError},
};

}  // namespace

RuntimeErrc RuntimeErrcFromErrno(int err) {
  for (const Row& row : kRows) {
    if (row.err == err) return row.code;
  }
  // An errno without a row still raises an error: EXDEV, for instance, comes out as 57 "Device I/O
  // error", the same as EIO.
  return RuntimeErrc::kDeviceIoError;
}

// RaiseRuntimeError must not return here, because this function is declared noreturn.
void RaiseErrno(int err) { RaiseRuntimeError(RuntimeErrcFromErrno(err)); }

}  // namespace tessel::host
