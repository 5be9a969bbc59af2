// RenderDevice: failure sentences.
#include "Render/RenderDevice.h"

namespace zoetra {

RenderDevice::Failure::Failure(Kind kind, const QString& detail)
    : kind_(kind), detail_(detail), what_(description().toUtf8()) {}

const char* RenderDevice::Failure::name() const {
  switch (kind_) {
    case Kind::pipeline:
      return "pipeline";
    case Kind::noDevice:
      return "noDevice";
    case Kind::noLibrary:
      return "noLibrary";
  }
  return "pipeline";
}

QString RenderDevice::Failure::description() const {
  switch (kind_) {
    case Kind::pipeline:
      return QStringLiteral("The compositor could not start (%1).").arg(detail_);
    case Kind::noDevice:
      return QStringLiteral("This computer has no graphics device.");
    case Kind::noLibrary:
      return QStringLiteral("The compositor shaders are missing from the app bundle.");
  }
  return QString();
}

}  // namespace zoetra
