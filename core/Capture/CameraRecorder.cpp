// CameraRecorder: the session off the main thread, the writer armed per recording.
#include "Capture/CameraRecorder.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "Base/ProcessPool.h"
#include "Capture/CameraFileWriter.h"
#include "Capture/CameraSession.h"
#include "Capture/CameraSourceV4L2.h"

namespace zoetra {

namespace {

// Opening and closing the camera and finishing the movie can each take long. Not the global pool:
// Qt's raster engine splits the main thread's large fills and image draws over it and waits for
// them, so the preview would stall while a camera opens. A movie being finished must land.
QThreadPool* cameraPool() {
  static QThreadPool* const pool = makeProcessPool(2, QThread::NormalPriority, QueuedAtExit::run);
  return pool;
}

std::shared_ptr<CameraProvider>& currentProvider() {
  static std::shared_ptr<CameraProvider> provider;
  return provider;
}

}  // namespace

std::shared_ptr<CameraProvider> CameraRecorder::provider() {
  auto& provider = currentProvider();
  if (!provider) provider = std::make_shared<V4L2CameraProvider>();
  return provider;
}

void CameraRecorder::setProvider(std::shared_ptr<CameraProvider> provider) {
  currentProvider() = std::move(provider);
}

std::vector<CameraDevice> CameraRecorder::devices() { return provider()->devices(); }

CameraRecorder::CameraRecorder(const CameraDevice& device)
    : device_(device),
      session_(std::make_shared<CameraSession>(provider()->open(device))),
      writer_(CameraFileWriter::make()) {
  sink_ = session_->addSink([writer = writer_](const CameraFrame& frame) { writer->append(frame); });
}

CameraRecorder::~CameraRecorder() {
  session_->removeSink(sink_);
  // The session stops and ends its threads when the last pool task holding it is done.
}

int64_t CameraRecorder::written() const { return writer_->written(); }

QCoro::Task<> CameraRecorder::startPreview() {
  QFuture<std::exception_ptr> future =
      QtConcurrent::run(cameraPool(), [session = session_]() -> std::exception_ptr {
        try {
          session->startRunning();
          return nullptr;
        } catch (...) {
          return std::current_exception();
        }
      });
  const std::exception_ptr error = co_await future;
  if (error) std::rethrow_exception(error);
}

void CameraRecorder::stopPreview() {
  QFuture<void> stopping = QtConcurrent::run(cameraPool(), [session = session_] { session->stopRunning(); });
  Q_UNUSED(stopping);
}

QCoro::Task<> CameraRecorder::start() {
  if (!session_->isRunning()) co_await startPreview();
  auto started = std::make_shared<QPromise<std::exception_ptr>>();
  started->start();
  QFuture<std::exception_ptr> future = started->future();
  writer_->begin(
      output_, mirrored_,
      [started](std::exception_ptr error) {
        started->addResult(error);
        started->finish();
      },
      limit_);
  const std::exception_ptr error = co_await future;
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> CameraRecorder::stop() {
  QFuture<std::exception_ptr> future =
      QtConcurrent::run(cameraPool(), [writer = writer_] { return writer->finish(); });
  const std::exception_ptr error = co_await future;
  stopPreview();
  if (error) std::rethrow_exception(error);
}

void CameraRecorder::hold() { writer_->hold(); }

void CameraRecorder::resume() { writer_->resume(); }

QCoro::Task<> CameraRecorder::cancel() {
  try {
    co_await stop();
  } catch (...) {
    // The movie is thrown away below whether or not it finished cleanly, so a failure to finish
    // it has nothing left to lose and nobody to tell.
  }
  QFile::remove(output_);
}

}  // namespace zoetra
