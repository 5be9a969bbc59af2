// Engine errors of the encoder's file-system calls (spill file, output file).
#pragma once

#include "base/err.h"

namespace zt::base {

// Like errFromErrno, but a name that is too long, a refusal by the system (as opposed to
// missing access rights) and the failures that no person can act on by freeing space or
// fixing a folder are engine-level failures (result 1), not file failures (result 3).
Err fileErrFromErrno(int errnum);

// Failure of a write or sync to an open file: no space, quota, too big and input/output errors
// are file failures; anything else is unexpected.
Err writeErrFromErrno(int errnum);

}  // namespace zt::base
