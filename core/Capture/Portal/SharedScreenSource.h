// SharedScreenSource: the stream of the desktop's screen sharing, the whole of what was chosen or an
// area of the display it shows, read where its pictures lie.
#pragma once

#include <QCoro/QCoroTask>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Capture/FrameSource.h"
#include "Capture/Portal/SharedDisplay.h"

namespace zoetra {

class PipeWireStream;
class ScreenCastPortal;
struct ScreenShare;

class SharedScreenSource final : public FrameSource {
 public:
  // What a recording through the desktop's screen sharing is given, where the session is Wayland's:
  // the display or window chosen in the desktop's own chooser, or `area` of `display` (points of
  // the display).
  struct Request {
    std::optional<QRectF> area;
    SharedDisplay display;
    // From an earlier recording: lets the desktop share the same again without asking.
    QString restoreToken;
    // The sharing already asked for (ScreenShare::open), which the recording then takes without
    // asking; without one the desktop is asked with the token above.
    std::shared_ptr<ScreenShare> share;
    // Since when the screen shows nothing that must not be recorded (the countdown's panel gone);
    // a picture from before it is never the first frame.
    std::optional<std::chrono::steady_clock::time_point> cleanSince;
    // Where the sharing is asked for here: told why the desktop is asked again, when it shared a
    // display other than the area's.
    std::function<void(const QString&)> askingAgain = {};
  };

  // Main thread. The sharing `handed` over, else one asked of the desktop now as `request` and
  // `cursor` say, an area's display asked for again once where another is shared. Throws as
  // SharedDisplay::share.
  static QCoro::Task<std::shared_ptr<ScreenShare>> share(std::shared_ptr<ScreenShare> handed, Request request,
                                                         bool cursor);
  // Takes `share`'s stream and waits until the desktop names its size (a desktop that sends frames
  // only as the screen changes may send none yet). Throws CaptureError failed when it names none,
  // CaptureError otherDisplay when its pictures are not the shape of an area's display.
  static std::unique_ptr<SharedScreenSource> open(ScreenShare& share, const Request& request, int fps);
  ~SharedScreenSource() override;

  // No window keeps itself out of the desktop's sharing.
  std::optional<Clock::duration> firstFrameWait() const override;
  bool dropsLateTicks() const override { return false; }
  First awaitFirst(const FirstWait& wait) override;
  std::optional<InPlace> readInPlace() override;
  int inPlaceLimit() const override { return pictureLimit_; }
  Clock::time_point grabInto(const BgraView& into) override;
  std::optional<QString> goneSentence(const std::exception_ptr& error) const override;
  void close() override;

 private:
  SharedScreenSource(ScreenShare& share, StreamShape shape, QRect grab,
                     std::optional<Clock::time_point> cleanSince, int pictureLimit);

  std::shared_ptr<ScreenCastPortal> portal_;
  std::unique_ptr<PipeWireStream> stream_;
  QRect grab_;  // pixels of the stream's pictures
  std::optional<Clock::time_point> cleanSince_;
  int pictureLimit_ = 0;
};

}  // namespace zoetra
