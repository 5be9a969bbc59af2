// The shared screen's stream as a recording's source: the sharing taken over or asked for on the main
// thread, its size and first picture awaited on the recorder's pool, its pictures read in place.
#include "Capture/Portal/SharedScreenSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "Capture/AreaPlan.h"
#include "Capture/CaptureError.h"
#include "Capture/Portal/PipeWireStream.h"
#include "Capture/Portal/ScreenCastPortal.h"
#include "Capture/Portal/ScreenShare.h"
#include "Capture/Portal/SharedDisplay.h"

namespace zoetra {

namespace {

// What the stream's pictures waiting for the encoder may take: over a second of a full-size
// display's, so that the encoder's slow start (its first frames take it longest) costs none.
constexpr int64_t sharedBudget = int64_t(256) << 20;
// A desktop that names no size of its pictures within this long has failed; a person is not
// waited for here.
constexpr std::chrono::seconds sizeBound(30);
// How long the start waits for the stream's first picture; a recording that has none by then begins
// all the same, and its first frame waits on.
constexpr std::chrono::seconds firstPictureBound(3);
// While the first frame waits for a picture taken since the recording began, how often it looks
// for a stop.
constexpr std::chrono::milliseconds freshFramePoll(50);
// How long the first frame waits for a picture taken since the recording began before it takes the
// newest: a desktop that sends pictures only as the screen changes sends none of a still screen.
constexpr std::chrono::milliseconds freshBound(1000);
// How long a recording's start waits for its first frame, beyond freshBound.
constexpr std::chrono::milliseconds firstTakeMargin(4000);

}  // namespace

QCoro::Task<std::shared_ptr<ScreenShare>> SharedScreenSource::share(std::shared_ptr<ScreenShare> handed,
                                                                    Request request, bool cursor) {
  if (handed) co_return handed;
  // Asked outside the co_await: gcc 12 destroys a temporary of a co_await expression twice, and the
  // request's copy of the token would free the token's string under the caller.
  ScreenCastPortal::Request ask{!request.area, cursor, std::move(request.restoreToken)};
  std::optional<SharedDisplay> display;
  if (request.area) display = std::move(request.display);
  QCoro::Task<std::shared_ptr<ScreenShare>> opening = SharedDisplay::share(
      ScreenShare::open, std::move(ask), std::move(display), std::move(request.askingAgain));
  co_return co_await std::move(opening);
}

// The recording does not need a picture to begin: a desktop that sends pictures only as the screen
// changes sends none of a still screen.
std::unique_ptr<SharedScreenSource> SharedScreenSource::open(ScreenShare& share, const Request& request,
                                                             int fps) {
  if (!share.stream) throw std::logic_error("a screen sharing is recorded once");
  QSize size;
  try {
    size = share.stream->waitForSize(sizeBound);
    share.stream->waitForFrameSince(PipeWireStream::Clock::time_point::min(),
                                    PipeWireStream::Clock::now() + firstPictureBound);
  } catch (const StreamEnded& e) {
    throw CaptureError::failed(
        QStringLiteral("the shared screen sent no picture (%1).").arg(QString::fromUtf8(e.what())));
  }
  const int pictureLimit =
      int(sharedBudget / std::max<int64_t>(int64_t(size.width()) * size.height() * 4, 1));
  AreaPlan plan;
  if (!request.area) {
    plan.shape = StreamShape::make(QSizeF(size), 1, fps);
    plan.grab = QRect(0, 0, plan.shape.width, plan.shape.height);
  } else {
    const QSizeF display = request.display.geometry.size();
    const double scale = display.width() > 0 ? size.width() / display.width() : 1;
    // The area was drawn on one display; a stream of another shape is another display.
    if (display.isEmpty() || std::abs(size.height() / scale - display.height()) > 2)
      throw CaptureError::otherDisplay(request.display.chooserName());
    plan = AreaPlan::make(QRect(QPoint(0, 0), size), *request.area, scale, fps);
  }
  return std::unique_ptr<SharedScreenSource>(
      new SharedScreenSource(share, plan.shape, plan.grab, request.cleanSince, pictureLimit));
}

SharedScreenSource::SharedScreenSource(ScreenShare& share, StreamShape shape, QRect grab,
                                       std::optional<Clock::time_point> cleanSince, int pictureLimit)
    : FrameSource(shape),
      portal_(share.portal),
      stream_(std::move(share.stream)),
      grab_(grab),
      cleanSince_(cleanSince),
      pictureLimit_(pictureLimit) {}

SharedScreenSource::~SharedScreenSource() { close(); }

std::optional<FrameSource::Clock::duration> SharedScreenSource::firstFrameWait() const {
  return freshBound + firstTakeMargin;
}

// The movie starts with the screen as it is from its start on, not with a picture from before:
// the first frame waits for the desktop's next picture, for at most freshBound. A desktop may send
// pictures only as the screen changes, so none may come: the newest, from before, then still
// shows the screen. Without any picture it waits for the first until a stop or the limit.
FrameSource::First SharedScreenSource::awaitFirst(const FirstWait& wait) {
  const Clock::time_point freshUntil = wait.first + freshBound;
  while (!stream_->waitForFrameSince(wait.first, Clock::now() + freshFramePoll)) {
    const std::shared_ptr<const PipeWireStream::Picture> newest = stream_->newest();
    // What the screen showed before it was clean never starts the movie: a picture since comes
    // (the change itself sends one where the screen showed it), or the stop takes the newest.
    const bool any = newest && (!cleanSince_ || newest->shown >= *cleanSince_);
    const Clock::time_point now = Clock::now();
    const Standing standing = wait.standing();
    if (standing.ending) return First::ended;
    if (any && (standing.stopAsked || standing.held || now >= freshUntil)) break;
    if (newest && !any && standing.stopAsked) break;
    if (!newest && (standing.stopAsked || now >= wait.limitAt)) return First::noPicture;
  }
  return First::ready;
}

std::optional<FrameSource::InPlace> SharedScreenSource::readInPlace() {
  std::shared_ptr<const PipeWireStream::Picture> picture = stream_->newest();
  if (!picture || !QRect(0, 0, picture->width, picture->height).contains(grab_)) return std::nullopt;
  const uint8_t* pixels =
      picture->pixels.data() + (size_t(grab_.y()) * size_t(picture->width) + size_t(grab_.x())) * 4;
  const std::ptrdiff_t stride = std::ptrdiff_t(picture->width) * 4;
  const Clock::time_point shown = picture->shown;
  const int64_t sequence = picture->sequence;
  return InPlace{std::move(picture), pixels, stride, shown, sequence};
}

FrameSource::Clock::time_point SharedScreenSource::grabInto(const BgraView& into) {
  const std::shared_ptr<const PipeWireStream::Picture> picture = stream_->newest();
  if (!picture) throw StreamEnded("no picture came from the shared screen");
  PipeWireStream::copy(*picture, grab_, into);
  return picture->shown;
}

std::optional<QString> SharedScreenSource::goneSentence(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const StreamEnded&) {
    return QStringLiteral("the screen sharing stopped.");
  } catch (...) {
    // Any other failure is not the sharing ending.
  }
  return std::nullopt;
}

// The desktop stops sharing as soon as nothing more is read.
void SharedScreenSource::close() {
  stream_.reset();
  if (portal_) portal_->close();
}

}  // namespace zoetra
