// The sample project: writing or reusing its movie, opening it, and captioning the window that
// took it.
#include "Views/Onboarding/OnboardingSample.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "App/Document/DocumentRouter.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "Base/PlatformError.h"
#include "Base/ProcessPool.h"
#include "Base/ZoetraPaths.h"
#include "DesignSystem/Components/GNotice.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Splash/ZoetraSplash.h"

namespace zoetra::OnboardingSample {

namespace {

// The first registered window that is ready and shows the movie at `url`.
InspectorSlice* windowShowing(const QUrl& url) {
  for (DocumentWindowSlices* window : WindowRegistry::shared().windows()) {
    if (window->phase().kind != DocumentPhase::Kind::ready) continue;
    const std::optional<MediaAsset> asset = window->asset();
    if (asset && asset->url == url) return window;
  }
  return nullptr;
}

// Not Qt's global pool: the raster engine splits the main thread's large fills over that one and
// waits for them, and the writer holding one of its threads would stall painting. Normal priority:
// the person who asked for the sample waits for it.
QThreadPool& writerPool() {
  static QThreadPool* const pool = makeProcessPool(1, QThread::NormalPriority, QueuedAtExit::drop);
  return *pool;
}

// The writer's failure as a value, so that it crosses back to the main thread.
std::exception_ptr writeMovie(const QString& path) {
  try {
    FixtureVideoWriter::write(spec(), path.toStdString());
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

void reportWriteFailure(const QString& path, const std::exception_ptr& error) {
  QFile::remove(path);
  const PlatformError platform = PlatformError::of(error);
  ZoetraEventSink::shared().noteFailure(QStringLiteral("sample.write"), platform.domain, platform.code);
  ZoetraSplash::showStart();
  GNotice::shared().post(QStringLiteral("Couldn't make the sample project"),
                         QStringLiteral("Zoetra couldn't write the sample video (") + userText(error) +
                             QStringLiteral("). Open a video or image of your own to start."));
}

}  // namespace

FixtureVideoWriter::Spec spec() {
  return {.width = 960,
          .height = 540,
          .fps = 30,
          .frames = 90,
          .codec = FixtureVideoWriter::Codec::h264,
          .rotation = 0,
          .hdrTagged = false};
}

QString file() {
  return QDir(QDir(ZoetraPaths::layout().data).filePath(QStringLiteral("Sample")))
      .filePath(QStringLiteral("Zoetra sample.mov"));
}

QCoro::Task<Outcome> run() {
  const QString path = file();
  ZoetraPaths::ensure(QFileInfo(path).path());
  // Any file of the name is taken as the movie; a broken one fails in its window like any other.
  if (!QFileInfo::exists(path)) {
    // Held in a variable, not awaited as a call's result: GCC 12 destroys the temporaries of an
    // awaited full-expression twice, and a function object holding the path among them corrupts
    // the heap.
    QFuture<std::exception_ptr> writing = QtConcurrent::run(&writerPool(), writeMovie, path);
    const std::exception_ptr error = co_await writing;
    if (error) {
      reportWriteFailure(path, error);
      co_return Outcome::writeFailed;
    }
  }

  const QUrl url = QUrl::fromLocalFile(path);
  DocumentRouter::shared().open(url);
  for (int attempt = 0;;) {
    if (InspectorSlice* window = windowShowing(url)) {
      window->addText(ProjectSnapshot::TextPreset::bottom, QStringLiteral("Made with Zoetra"));
      co_return Outcome::captioned;
    }
    co_await QCoro::sleepFor(searchInterval);
    if (++attempt >= searches) co_return Outcome::notFound;
  }
}

}  // namespace zoetra::OnboardingSample
