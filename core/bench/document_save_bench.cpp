// Benchmark of saving a project in place whose package already holds a 1 GB media file (sparse):
// what every autosave of a collected project costs. The media file must be linked, never copied.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "App/Document/DocumentController.h"
#include "App/Document/WindowRegistry.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "Integration/ZoetraEventSink.h"

namespace {

using namespace zoetra;

void BM_SaveInPlaceWithLargeMedia(benchmark::State& state) {
  QTemporaryDir folder;
  const QString package = folder.filePath("large.zoetra");
  QDir().mkpath(package + "/media");
  {
    QFile project(package + "/project.json");
    project.open(QIODevice::WriteOnly);
    project.write(EngineProject(64, 64).save());
  }
  const int fd =
      ::open(QFile::encodeName(package + "/media/large.mov").constData(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0 || ::ftruncate(fd, std::int64_t{1} << 30) != 0) state.SkipWithError("no sparse file");
  ::close(fd);

  // The whole write is measured here, so it runs on this thread and completes within save().
  Document::sharedWriteRunner() = [](std::function<void()> job) { job(); };
  ZoetraEventSink sink(Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json")));
  WindowRegistry registry;
  DocumentServices services;
  services.sink = &sink;
  services.defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json"));
  services.registry = &registry;
  ZoetraProjectDocument document(std::move(services));
  const QUrl url = QUrl::fromLocalFile(package);
  document.readFrom(url);
  document.setFileURL(url);
  document.makeWindowControllers();

  for (auto _ : state) {
    document.save(url, Document::SaveOperation::autosaveInPlace, [&](std::exception_ptr error) {
      if (error) state.SkipWithError("save failed");
    });
  }
  if (!QFile::exists(package + "/media/large.mov")) state.SkipWithError("media lost");
}
BENCHMARK(BM_SaveInPlaceWithLargeMedia)->Unit(benchmark::kMillisecond);

}  // namespace
