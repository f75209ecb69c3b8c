/*
 * Raises a sample of errnos through RaiseErrno and checks the number, the text and the remaining
 * fields of the Error that arrives.
 */
#include "host/errno_map.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tessel/error.hpp"

namespace tessel::host {
namespace {

TEST(ErrnoMap, EachFailureKindHasItsRunTimeError) {
  struct Case {
    int err;
    int32_t number;
    const char* description;
  };
  // EXDEV has no row in the table, so its 57 checks the fallback, while EIO reaches the same
  // number through a row.
  const Case cases[] = {
      {ENOENT, 53, "File not found"},       {ENOTDIR, 76, "Path not found"},
      {EACCES, 70, "Permission denied"},    {EAGAIN, 70, "Permission denied"},
      {EISDIR, 75, "Path/File access error"}, {ENAMETOOLONG, 64, "Bad file name"},
      {ENOSPC, 61, "Disk full"},            {EDQUOT, 61, "Disk full"},
      {EMFILE, 67, "Too many files"},       {EBADF, 52, "Bad file name or number"},
      {EIO, 57, "Device I/O error"},        {EXDEV, 57, "Device I/O error"},
  };
  for (const Case& c : cases) {
    try {
      RaiseErrno(c.err);
      ADD_FAILURE() << "no throw for errno " << c.err;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number) << "errno " << c.err;
      EXPECT_EQ(e.description(), c.description) << "errno " << c.err;
      // The source and the empty help fields do not depend on the errno, so they are checked alike
      // for each case.
      EXPECT_EQ(e.source(), "Tessel.AddField");
      EXPECT_TRUE(e.helpFile().empty());
      EXPECT_EQ(e.helpContext(), 0);
    }
  }
}

}  // namespace
}  // namespace tessel::host
