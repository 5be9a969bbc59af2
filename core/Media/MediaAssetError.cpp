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
    case Failure::tooLarge:
      return QStringLiteral(
          "This image is too large for Zoetra to open. Zoetra opens images of up to 16,384 × 16,384 "
          "pixels.");
    case Failure::notAFile:
      return QStringLiteral(
          "Zoetra can't open this item because it isn't a regular file. It may be a pipe, a socket or a "
          "device.");
  }
  return {};
}

}  // namespace zoetra
