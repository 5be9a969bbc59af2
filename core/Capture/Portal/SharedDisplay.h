// SharedDisplay: the display an area was selected on, and the sharing session that shows it.
#pragma once

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Capture/Portal/ScreenCastPortal.h"

namespace zoetra {

struct ScreenShare;

// A kept token hands over the display it was made for, and a person may pick any display in the
// desktop's chooser: an area cut from another display's picture would record the wrong place.
struct SharedDisplay {
  QString name;     // the screen's, as the desktop names its output
  QRectF geometry;  // in the compositor's coordinates (the screen's, natively and through Xwayland)

  // False when what the portal says of `stream` rules this display out: a display's place
  // elsewhere, or a picture smaller than the display or of another shape. A portal that says
  // nothing rules nothing out.
  bool mayBe(const ScreenCastPortal::Stream& stream) const;

  // How a sharing is asked for. [ScreenShare::open]
  using Opening = std::function<QCoro::Task<std::shared_ptr<ScreenShare>>(ScreenCastPortal::Request)>;
  // Asks for a sharing with `ask` through `open`; where `display` is given and the desktop shares
  // another one, that sharing is ended, `askingAgain` is told why (once) and the desktop is asked
  // again without the token. A second answer that is not the display either throws CaptureError
  // otherDisplay; a refusal throws as `open`. Main thread.
  static QCoro::Task<std::shared_ptr<ScreenShare>> share(Opening open, ScreenCastPortal::Request ask,
                                                         std::optional<SharedDisplay> display,
                                                         std::function<void(const QString&)> askingAgain);
  // What `askingAgain` is told: the display shared was not this one, and which to choose.
  QString askAgainSentence() const;
  // The name as the desktop's chooser shows it; empty where Xwayland named its own output
  // ("XWAYLAND0"), a name the desktop never shows.
  QString chooserName() const;
};

}  // namespace zoetra
