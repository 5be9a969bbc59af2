// SharedScreenStill: one picture of a display, taken through the desktop's screen sharing.
#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <functional>

#include "Capture/Portal/SharedDisplay.h"

namespace zoetra {

struct SharedScreenStill {
  QImage picture;  // the display's pixels as they were just now
  // For the next sharing of the same display: the desktop gives it without asking again.
  QString restoreToken;

  // Asks the desktop to share `display` (`restoreToken` spares the question where the desktop kept
  // one; another display shared is asked for again as SharedDisplay::open says), takes its next
  // picture and ends the sharing. A chooser refused throws CaptureError notShared, another display
  // shared twice CaptureError otherDisplay; anything else that fails, CaptureError failed. Main thread.
  static QCoro::Task<SharedScreenStill> take(QString restoreToken, SharedDisplay display,
                                             std::function<void(const QString&)> askingAgain);
};

}  // namespace zoetra
