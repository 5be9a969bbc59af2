// A display's picture through the screen-sharing portal: the sharing asked for on the main thread,
// the picture read from its stream off it.
#include "Capture/Portal/SharedScreenStill.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>

#include "Base/ProcessPool.h"
#include "Capture/CaptureError.h"
#include "Capture/Portal/PipeWireStream.h"
#include "Capture/Portal/ScreenShare.h"
#include "Capture/Portal/SharedDisplay.h"

namespace zoetra {

namespace {

// Waiting for the stream's first picture holds a thread: not the global pool's, which the interface's
// painting waits on.
QThreadPool* stillPool() {
  static QThreadPool* const pool = makeProcessPool(1, QThread::NormalPriority, QueuedAtExit::drop);
  return pool;
}

// A desktop that shares nothing within this long has failed.
constexpr std::chrono::seconds pictureBound(10);

struct Read {
  QImage picture;
  std::exception_ptr error;
};

Read readPicture(const std::shared_ptr<ScreenShare>& share) {
  Read read;
  try {
    try {
      share->stream->waitForFirstFrame(pictureBound);
    } catch (const StreamEnded& e) {
      throw CaptureError::failed(
          QStringLiteral("the shared screen sent no picture (%1).").arg(QString::fromUtf8(e.what())));
    }
    const std::shared_ptr<const PipeWireStream::Picture> newest = share->stream->newest();
    QImage picture(newest->width, newest->height, QImage::Format_RGB32);
    for (int y = 0; y < newest->height; ++y)
      std::memcpy(picture.scanLine(y), newest->pixels.data() + size_t(y) * size_t(newest->width) * 4,
                  size_t(newest->width) * 4);
    read.picture = std::move(picture);
  } catch (...) {
    read.error = std::current_exception();
  }
  return read;
}

}  // namespace

QCoro::Task<SharedScreenStill> SharedScreenStill::take(ScreenCastPortal::Request ask, SharedDisplay display,
                                                       std::function<void(const QString&)> askingAgain) {
  QCoro::Task<std::shared_ptr<ScreenShare>> opening =
      SharedDisplay::share(ScreenShare::open, std::move(ask), std::move(display), std::move(askingAgain));
  std::shared_ptr<ScreenShare> share = co_await std::move(opening);
  QFuture<Read> reading = QtConcurrent::run(stillPool(), readPicture, share);
  const Read read = co_await reading;
  // The sharing ends with the last holder: here, where no picture came.
  if (read.error) std::rethrow_exception(read.error);
  SharedScreenStill still;
  still.picture = read.picture;
  still.restoreToken = share->restoreToken;
  still.share = std::move(share);
  co_return still;
}

}  // namespace zoetra
