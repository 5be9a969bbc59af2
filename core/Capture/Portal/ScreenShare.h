// ScreenShare: one sharing of the screen by the desktop, its PipeWire stream connected as soon as the
// desktop has answered.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "Capture/Portal/PipeWireStream.h"
#include "Capture/Portal/ScreenCastPortal.h"

namespace zoetra {

// Asked for before a recording is counted in, so that the person answers the desktop's chooser
// first and the stream's pictures flow by the time the recording starts. A recording takes the
// stream; whatever is left ends the sharing when the last holder lets go.
struct ScreenShare {
  // Main thread. Asks the desktop (its chooser, unless it keeps what `ask`'s token names) and
  // connects to the stream. Throws as ScreenCastPortal::open and PipeWireStream.
  static QCoro::Task<std::shared_ptr<ScreenShare>> open(ScreenCastPortal::Request ask);

  // First, so that the stream is gone before the session ends.
  std::shared_ptr<ScreenCastPortal> portal;
  std::unique_ptr<PipeWireStream> stream;
  // What the desktop handed back for the next sharing; empty when it keeps none.
  QString restoreToken;
  // What the desktop says its stream shows (SharedDisplay::mayBe judges the display by it).
  ScreenCastPortal::Stream described;
};

}  // namespace zoetra
