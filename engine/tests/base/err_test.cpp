// Engine error names, result codes, errno translation and error-record filling.
#include "base/err.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using zt::base::Err;
using zt::base::ErrorDetail;

// Pins the engine's error vocabulary from three directions: a name string to a result code, an
// enumerator to its name and code, and an errno value to an enumerator. The remaining tests build
// an ErrorDetail and copy it into the plain ZtError record through fillError, so cutting is
// checked in the builder and again in the record. No state is shared between the tests.
TEST(ErrCode, MapsNamesToResultCodes) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"OutOfMemory", 2},        {"InputOutput", 3},  {"IsDir", 3},           {"AccessDenied", 3},
      {"PathAlreadyExists", 3},  {"FileNotFound", 3}, {"BadPathName", 3},     {"FileTooBig", 3},
      {"NoSpaceLeft", 3},        {"NotDir", 3},       {"DiskQuota", 3},       {"Io", 3},
      {"ReadOnlyFileSystem", 3}, {"Cancelled", 4},    {"Canceled", 1},        {"Unsupported", 5},
      {"SchemaFuture", 6},       {"Invalid", 1},      {"UnexpectedToken", 1}, {"SyntaxError", 1},
      {"MissingField", 1},       {"Unexpected", 1},   {"NoSuchName", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(zt::base::errCodeByName(c.name), c.code) << c.name;
}

// Cancelled and Canceled are separate enumerators one letter apart, with codes 4 and 1, so merging
// the spellings would change the result code a caller gets.
TEST(ErrCode, EveryEnumeratorHasItsOwnName) {
  EXPECT_EQ(zt::base::errName(Err::Cancelled), "Cancelled");
  EXPECT_EQ(zt::base::errName(Err::Canceled), "Canceled");
  EXPECT_EQ(zt::base::errCode(Err::Canceled), 1);
  EXPECT_EQ(zt::base::errCode(Err::Cancelled), 4);
  EXPECT_EQ(zt::base::errName(Err::Unexpected), "Unexpected");
  EXPECT_EQ(zt::base::errCode(Err::ReadOnlyFileSystem), 3);
}

// EACCES and EPERM share one enumerator, while EAGAIN shows the fallback: it ends up as
// Unexpected.
TEST(ErrCode, ErrnoTranslation) {
  struct Case {
    int errnum;
    Err err;
  } cases[] = {
      {ENOSPC, Err::NoSpaceLeft}, {EDQUOT, Err::DiskQuota},         {EACCES, Err::AccessDenied},
      {EPERM, Err::AccessDenied}, {ENOENT, Err::FileNotFound},      {EISDIR, Err::IsDir},
      {ENOTDIR, Err::NotDir},     {EEXIST, Err::PathAlreadyExists}, {EROFS, Err::ReadOnlyFileSystem},
      {EFBIG, Err::FileTooBig},   {EIO, Err::InputOutput},          {ENAMETOOLONG, Err::BadPathName},
      {ENOMEM, Err::OutOfMemory}, {EAGAIN, Err::Unexpected},
  };
  for (const Case& c : cases) EXPECT_EQ(zt::base::errFromErrno(c.errnum), c.err) << c.errnum;
  // Every file-system failure the encoder can meet on writing reports a file error, not "invalid".
  for (int e : {ENOSPC, EDQUOT, EACCES, ENOENT, EISDIR, ENOTDIR, EEXIST, EROFS, EFBIG, EIO})
    EXPECT_EQ(zt::base::errCode(zt::base::errFromErrno(e)), 3) << e;
}

TEST(ErrorDetail, CutsAtTheLimits) {
  ErrorDetail d;
  d.setMessage(std::string(300, 'm'));
  EXPECT_EQ(d.message().size(), 255u);
  // The message already holds 255 bytes, so append has to drop the new text instead of growing
  // past the limit.
  d.append("more");
  EXPECT_EQ(d.message().size(), 255u);
  d.setPath(std::string(100, 'p'));
  EXPECT_EQ(d.path().size(), 63u);

  ErrorDetail n;
  n.setMessage("schema ");
  n.appendUint(11).append("; up to ").appendInt(-10);
  EXPECT_EQ(n.message(), "schema 11; up to -10");

  // A default view has a null pointer; the sanitizer build fails if it reaches memcpy.
  n.append(std::string_view()).setPath(std::string_view());
  EXPECT_EQ(n.message(), "schema 11; up to -10");
  EXPECT_EQ(n.path(), "");
}

TEST(FillError, ZeroesThenCopiesAndCuts) {
  ZtError rec;
  // Filling the record with 0xAB makes leftovers visible: the loop over rec.path passes only if
  // fillError clears the bytes behind the 12 characters of the path too.
  std::memset(&rec, 0xAB, sizeof rec);
  ErrorDetail d;
  d.setPath("canvas.width");
  d.setMessage(std::string(400, 'x'));
  EXPECT_EQ(zt::base::fillError(&rec, Err::Invalid, d), 1);
  EXPECT_EQ(rec.code, 1);
  EXPECT_STREQ(rec.path, "canvas.width");
  EXPECT_EQ(std::strlen(rec.message), 255u);
  for (size_t i = std::strlen(rec.path); i < sizeof rec.path; ++i) EXPECT_EQ(rec.path[i], 0) << i;
  // Of the 400 characters 255 are kept, which leaves index 255 for the terminator.
  EXPECT_EQ(rec.message[255], 0);

  // A null record is accepted and the code still comes back, so a caller may pass no record and
  // rely on the return value.
  EXPECT_EQ(zt::base::fillError(nullptr, Err::OutOfMemory, d), 2);
}
