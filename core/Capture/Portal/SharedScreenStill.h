// SharedScreenStill: one picture of a display, taken through the desktop's screen sharing, and the
// sharing itself, left open for a recording of the display to take over.
#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "Capture/Portal/ScreenCastPortal.h"
#include "Capture/Portal/SharedDisplay.h"

namespace zoetra {

struct ScreenShare;

struct SharedScreenStill {
  QImage picture;  // the display's pixels as they were just now
  // For the next sharing of the same display: the desktop gives it without asking again.
  QString restoreToken;
  // The sharing the picture came from, still open: a recording of the display takes it over (the
  // desktop is not asked again), and it ends when the last holder lets go.
  std::shared_ptr<ScreenShare> share;

  // Asks the desktop to share `display` as `ask` says (its token spares the question where the
  // desktop kept one; the pointer as a recording would show it; another display shared is asked for
  // again as SharedDisplay::share says), takes its next picture and keeps the sharing. A chooser
  // refused throws CaptureError notShared, another display shared twice CaptureError otherDisplay;
  // anything else that fails, CaptureError failed, and the sharing ends. Main thread.
  static QCoro::Task<SharedScreenStill> take(ScreenCastPortal::Request ask, SharedDisplay display,
                                             std::function<void(const QString&)> askingAgain);
};

}  // namespace zoetra
