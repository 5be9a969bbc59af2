// CaptureError's sentences.
#include "Capture/CaptureError.h"

namespace zoetra {

// Turns an error kind and an optional detail into one sentence for the user. The constructor
// stores both, builds the sentence and keeps its UTF-8 bytes, so that what() can hand out a
// pointer that stays valid as long as the object is unchanged. kind_ and message_ must stay
// declared before what_, because description() reads them while what_ is being initialised.
CaptureError::CaptureError(Kind kind, QString message)
    : kind_(kind), message_(std::move(message)), what_(description().toUtf8()) {}

QString CaptureError::description() const {
  switch (kind_) {
    case Kind::failed:
      return QStringLiteral("The recording failed: ") + message_;
    case Kind::noDisplay:
      return QStringLiteral("That display is no longer available.");
    case Kind::noCamera:
      return QStringLiteral("No camera is connected.");
    case Kind::cameraBusy:
      return QStringLiteral("The camera is being used by another app. Quit it, or choose another camera.");
    case Kind::notShared:
      return QStringLiteral(
          "Nothing was recorded: the screen sharing was refused or cancelled. Record again and "
          "choose a display or window to share.");
    case Kind::otherDisplay:
      // Without a display name the second sentence would have gaps, so an empty one selects
      // wording that needs none. One arg call fills both %1.
      return message_.isEmpty()
                 ? QStringLiteral(
                       "Nothing was recorded: the display shared is not the one the area was selected "
                       "on. Record again and share that display.")
                 : QStringLiteral(
                       "Nothing was recorded: the display shared is not %1, where the area was "
                       "selected. Record again and share %1.")
                       .arg(message_);
  }
  return {};
}

}  // namespace zoetra
