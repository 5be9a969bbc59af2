// Whether the desktop shares the display an area was selected on, and asking again when it does not.
#include "Capture/Portal/SharedDisplay.h"

#include <cmath>
#include <utility>

#include "Capture/CaptureError.h"
#include "Capture/Portal/ScreenShare.h"

namespace zoetra {

namespace {

// Rounding between points and pixels, and a fractional scale's, moves an edge by a pixel or two.
constexpr double slack = 2;

}  // namespace

bool SharedDisplay::mayBe(const ScreenCastPortal::Stream& stream) const {
  if (stream.position && (std::abs(stream.position->x() - geometry.x()) > slack ||
                          std::abs(stream.position->y() - geometry.y()) > slack))
    return false;
  if (stream.size.isEmpty() || geometry.isEmpty()) return true;
  // A portal may give the size in pixels: at a scale of 1 or more, never smaller than in points.
  if (stream.size.width() < geometry.width() - slack || stream.size.height() < geometry.height() - slack)
    return false;
  const double scale = stream.size.width() / geometry.width();
  return std::abs(stream.size.height() - geometry.height() * scale) <= slack * std::max(scale, 1.0);
}

QString SharedDisplay::chooserName() const {
  return name.startsWith(QLatin1String("XWAYLAND")) ? QString() : name;
}

QString SharedDisplay::askAgainSentence() const {
  const QString name = chooserName();
  if (name.isEmpty())
    return QStringLiteral(
        "The display shared is not the one the area was selected on. Choose that display when the desktop "
        "asks again.");
  return QStringLiteral(
             "The display shared is not %1, where the area was selected. Choose %1 when the desktop "
             "asks again.")
      .arg(name);
}

QCoro::Task<std::shared_ptr<ScreenShare>> SharedDisplay::share(
    Opening open, ScreenCastPortal::Request ask, std::optional<SharedDisplay> display,
    std::function<void(const QString&)> askingAgain) {
  // Each task is made before it is awaited: gcc 12 destroys a co_await expression's temporaries twice.
  ScreenCastPortal::Request first = ask;
  QCoro::Task<std::shared_ptr<ScreenShare>> opening = open(std::move(first));
  std::shared_ptr<ScreenShare> sharing = co_await std::move(opening);
  if (!display || display->mayBe(sharing->described)) co_return sharing;
  // Ended before the desktop is asked again.
  sharing.reset();
  // The token kept the other display: the person chooses again, knowing why.
  if (askingAgain) askingAgain(display->askAgainSentence());
  ask.restoreToken.clear();
  QCoro::Task<std::shared_ptr<ScreenShare>> reopening = open(std::move(ask));
  sharing = co_await std::move(reopening);
  if (display->mayBe(sharing->described)) co_return sharing;
  sharing.reset();
  throw CaptureError::otherDisplay(display->chooserName());
}

}  // namespace zoetra
