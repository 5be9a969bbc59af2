// A capture coordinator for the recording windows' tests: a stepped clock, recorders that do
// nothing until told, a data folder, a sink of its own, synthetic cameras and injected permissions.
#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "Base/DefaultsStore.h"
#include "Capture/CameraRecorder.h"
#include "Capture/CameraSourceSynthetic.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureError.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra::testkit {

// start() and stop() return when released; output() is a file name in the data folder.
class HeldRecorder final : public Recorder {
 public:
  explicit HeldRecorder(QString path) : path_(std::move(path)) {}
  QString output() const override { return path_; }
  QCoro::Task<> start() override {
    while (holdStart) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (failStart) throw CaptureError::noDisplay();
  }
  QCoro::Task<> stop() override {
    while (holdStop) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (failStop) throw CaptureError::failed(QStringLiteral("The disk went away."));
  }
  QCoro::Task<> cancel() override {
    ++cancels;
    co_return;
  }
  QString path_;
  bool holdStart = false, holdStop = false, failStart = false, failStop = false;
  int cancels = 0;
};

struct CaptureRig {
  CaptureRig() {
    store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    sink = std::make_unique<ZoetraEventSink>(Environment{}, store);
    CaptureSettings initial;
    initial.countdown = false;
    initial.highlightsClicks = false;
    initial.save(*store);
  }

  CaptureCoordinator::Seams seams() {
    CaptureCoordinator::Seams s;
    s.now = [this] { return clock; };
    s.sleep = [this](std::chrono::nanoseconds d) { return sleep(this, d); };
    s.recordings = [this] { return dir.path(); };
    s.freeBytes = [](const QString&) { return std::optional<std::int64_t>(std::int64_t{10} << 30); };
    s.makeScreenRecorder = [this](ScreenRecorder::Source source, const CaptureSettings&,
                                  std::vector<uint32_t> without,
                                  const QString& output) -> std::shared_ptr<Recorder> {
      sources.push_back(source);
      excluded.push_back(without);
      auto recorder = std::make_shared<HeldRecorder>(output);
      recorder->holdStop = holdStop;
      recorder->failStart = failStart;
      made.push_back(recorder);
      return recorder;
    };
    s.open = [this](const QString& path) { opened.push_back(path); };
    s.store = store;
    s.sink = sink.get();
    s.permissions.screen = [this] { return screen; };
    s.permissions.camera = [this] { return camera; };
    s.permissions.requestScreen = [this] { return screenAnswer; };
    s.permissions.requestCamera = [this]() { return answerCamera(this); };
    s.sharesScreen = [this] { return sharesScreen; };
    s.takeStill = takeStill;
    s.shareScreen = [this](ScreenCastPortal::Request ask) { return share(this, std::move(ask)); };
    return s;
  }

  // The desktop's sharing as asked for, without a stream, described as sharedStreams says.
  static QCoro::Task<std::shared_ptr<ScreenShare>> share(CaptureRig* rig, ScreenCastPortal::Request ask) {
    rig->shareRequests.push_back(ask);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto sharing = std::make_shared<ScreenShare>();
    if (!rig->sharedStreams.empty())
      sharing->described =
          rig->sharedStreams[std::min(rig->shareRequests.size(), rig->sharedStreams.size()) - 1];
    co_return sharing;
  }

  // One turn of the event loop, or as many as `holdCountdown` lasts, then the clock moves on.
  static QCoro::Task<> sleep(CaptureRig* rig, std::chrono::nanoseconds d) {
    do co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    while (rig->holdCountdown);
    rig->clock += std::chrono::duration_cast<CaptureCoordinator::Clock::duration>(d);
  }

  static QCoro::Task<bool> answerCamera(CaptureRig* rig) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    rig->camera = rig->cameraAnswer ? CapturePermission::granted : CapturePermission::denied;
    co_return rig->cameraAnswer;
  }

  // The coordinator with the settings as stored, changed by `edit`.
  std::unique_ptr<CaptureCoordinator> make(const std::function<void(CaptureSettings&)>& edit = {}) {
    CaptureSettings settings = CaptureSettings::load(*store);
    if (edit) edit(settings);
    settings.save(*store);
    return std::make_unique<CaptureCoordinator>(seams());
  }

  // Synthetic cameras with these devices; none when empty.
  void useCameras(std::vector<CameraDevice> list) {
    cameras = std::move(list);
    std::vector<SyntheticCameraProvider::Camera> synthetic;
    for (const CameraDevice& device : cameras)
      synthetic.push_back({device, CameraSourceSynthetic::Mode::normal});
    CameraRecorder::setProvider(std::make_shared<SyntheticCameraProvider>(synthetic));
  }

  std::vector<ZoetraEvent> events(const QString& name) const {
    std::vector<ZoetraEvent> found;
    for (const ZoetraEvent& event : sink->delivered())
      if (event.name() == name) found.push_back(event);
    return found;
  }
  static QString text(const ZoetraEvent& event, const QString& key) {
    return std::get<QString>(event.properties().at(key));
  }

  template <typename Case>
  static bool in(const CaptureCoordinator& c) {
    return std::holds_alternative<Case>(c.state());
  }
  static void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 20'000)); }

  QTemporaryDir dir;
  std::shared_ptr<DefaultsStore> store;
  std::unique_ptr<ZoetraEventSink> sink;
  CaptureCoordinator::Clock::time_point clock{std::chrono::hours(1)};
  CapturePermission screen = CapturePermission::granted;
  CapturePermission camera = CapturePermission::granted;
  bool screenAnswer = true, cameraAnswer = true;
  // A Wayland session: the screen comes through the desktop's screen sharing.
  bool sharesScreen = false;
  std::function<QCoro::Task<SharedScreenStill>(ScreenCastPortal::Request ask, SharedDisplay display,
                                               std::function<void(const QString&)> askingAgain)>
      takeStill;
  std::vector<ScreenCastPortal::Request> shareRequests;
  // What the desktop says each sharing shows, in the order asked (the last for every later one);
  // nothing when empty.
  std::vector<ScreenCastPortal::Stream> sharedStreams;
  bool holdStop = false, failStart = false, holdCountdown = false;
  std::vector<ScreenRecorder::Source> sources;
  std::vector<std::vector<uint32_t>> excluded;
  std::vector<std::shared_ptr<HeldRecorder>> made;
  std::vector<QString> opened;
  std::vector<CameraDevice> cameras;
};

}  // namespace zoetra::testkit
