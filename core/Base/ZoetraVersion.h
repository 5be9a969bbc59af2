// The version this build of Zoetra carries, as the build system names it.
#pragma once

#include <QString>

namespace zoetra {

// "0.1.0": the project's version, fixed when the build is configured.
QString zoetraVersion();

}  // namespace zoetra
