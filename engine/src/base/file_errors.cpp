// Engine errors of the encoder's file-system calls.
#include "base/file_errors.h"

#include <cerrno>

namespace zt::base {

// One switch overrides errFromErrno for the listed values and hands it the rest; the other hands
// it only the listed values and turns the rest into Unexpected.
Err fileErrFromErrno(int errnum) {
  switch (errnum) {
    case ENAMETOOLONG:
      return Err::NameTooLong;
    case EPERM:
    case EXDEV:
    case EMLINK:
    case ELOOP:
    case EBUSY:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return Err::Unexpected;
    default:
      return errFromErrno(errnum);
  }
}

Err writeErrFromErrno(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return errFromErrno(errnum);
    default:
      return Err::Unexpected;
  }
}

}  // namespace zt::base
