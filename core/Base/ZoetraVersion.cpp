// The build's version, handed in by the build system on this one file.
#include "Base/ZoetraVersion.h"

#ifndef ZOETRA_VERSION
#error "the build names the version"
#endif

namespace zoetra {

QString zoetraVersion() { return QStringLiteral(ZOETRA_VERSION); }

}  // namespace zoetra
