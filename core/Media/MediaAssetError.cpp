// MediaAssetError's sentences.
#include "Media/MediaAssetError.h"

namespace zoetra {

MediaAssetError::MediaAssetError(Failure failure)
    : std::runtime_error(description(failure).toStdString()), failure_(failure) {}

QString MediaAssetError::description(Failure failure) {
  switch (failure) {
    case Failure::unreadable:
      return QStringLiteral("Zoetra can't read this file. It may be damaged or in an unsupported format.");
    case Failure::protected_:
      return QStringLiteral("This video has copy-protected content that Zoetra can't read.");
    case Failure::noVideo:
      return QStringLiteral("This file has no video track.");
    case Failure::empty:
      return QStringLiteral("This file has no frames.");
  }
  return {};
}

}  // namespace zoetra
