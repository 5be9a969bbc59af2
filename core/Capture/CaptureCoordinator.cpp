// The process's one recording run: disk check, countdown, recorder start and stop, the finished movie.
#include "Capture/CaptureCoordinator.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "Base/FreedMemory.h"
#include "Base/PlatformError.h"
#include "Base/PreciseSleep.h"
#include "Base/ZoetraDefaults.h"
#include "Capture/CameraRecorder.h"
#include "Capture/CaptureError.h"
#include "Capture/CapturePaths.h"
#include "Capture/DiskGuard.h"
#include "Capture/Portal/ScreenCastPortal.h"
#include "Capture/Portal/SharedScreenStill.h"
#include "Capture/X11/X11Connection.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

const QString kCamera = QStringLiteral("camera");

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

std::function<void(const QString& path)>& documentOpener() {
  static std::function<void(const QString& path)> open;
  return open;
}

CaptureCoordinator::Seams withDefaults(CaptureCoordinator::Seams seams) {
  if (!seams.now) seams.now = [] { return CaptureCoordinator::Clock::now(); };
  if (!seams.sleep) seams.sleep = [](std::chrono::nanoseconds d) { return sleepPrecisely(d); };
  if (!seams.recordings) seams.recordings = [] { return CapturePaths::recordings(); };
  if (!seams.freeBytes) seams.freeBytes = [](const QString& path) { return DiskGuard::freeBytes(path); };
  if (!seams.makeScreenRecorder)
    seams.makeScreenRecorder = [](ScreenRecorder::Source source, const CaptureSettings& settings,
                                  std::vector<uint32_t> excluded, const QString& output) {
      return std::make_shared<ScreenRecorder>(std::move(source), settings, std::move(excluded), output);
    };
  if (!seams.makeCamera)
    seams.makeCamera = [](const CameraDevice& device) { return std::make_shared<CameraRecorder>(device); };
  if (!seams.open)
    seams.open = [](const QString& path) {
      if (const auto& open = documentOpener()) open(path);
    };
  if (!seams.store) seams.store = ZoetraDefaults::store();
  seams.permissions = seams.permissions.orX11();
  if (!seams.sharesScreen) seams.sharesScreen = [] { return ScreenCastPortal::wanted(); };
  if (!seams.takeStill)
    seams.takeStill = [](ScreenCastPortal::Request ask, SharedDisplay display,
                         std::function<void(const QString&)> askingAgain) {
      return SharedScreenStill::take(std::move(ask), std::move(display), std::move(askingAgain));
    };
  if (!seams.shareScreen)
    seams.shareScreen = [](ScreenCastPortal::Request ask) { return ScreenShare::open(std::move(ask)); };
  return seams;
}

}  // namespace

namespace {

struct Shared {
  CaptureCoordinator* coordinator = nullptr;
  std::vector<std::function<void(CaptureCoordinator&)>> fills;
};

Shared& sharedRecord() {
  static Shared record;
  return record;
}

}  // namespace

CaptureCoordinator& CaptureCoordinator::shared() {
  Shared& record = sharedRecord();
  if (!record.coordinator) {
    record.coordinator = new CaptureCoordinator();
    for (const auto& fill : std::exchange(record.fills, {})) fill(*record.coordinator);
  }
  return *record.coordinator;
}

void CaptureCoordinator::setDocumentOpener(std::function<void(const QString& path)> open) {
  documentOpener() = std::move(open);
}

void CaptureCoordinator::whenShared(std::function<void(CaptureCoordinator&)> fill) {
  Shared& record = sharedRecord();
  if (record.coordinator)
    fill(*record.coordinator);
  else
    record.fills.push_back(std::move(fill));
}

CaptureCoordinator::CaptureCoordinator() : CaptureCoordinator(Seams{}) {}

CaptureCoordinator::CaptureCoordinator(Seams seams, QObject* parent)
    : QObject(parent),
      seams_(withDefaults(std::move(seams))),
      settings_(CaptureSettings::load(*seams_.store)) {
  // Precise: a repeating precise timer keeps to its start's phase, so the HUD's clock turns over on
  // the second; a coarse one may fire up to 5 % early.
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, &CaptureCoordinator::tick);
  limitTimer_.setTimerType(Qt::PreciseTimer);
  limitTimer_.setSingleShot(true);
  connect(&limitTimer_, &QTimer::timeout, this, &CaptureCoordinator::checkLimit);
}

CaptureCoordinator::~CaptureCoordinator() = default;

ZoetraEventSink& CaptureCoordinator::sink() const {
  return seams_.sink ? *seams_.sink : ZoetraEventSink::shared();
}

bool CaptureCoordinator::isBusy() const {
  return pending_ || std::holds_alternative<Countdown>(state_) || std::holds_alternative<Recording>(state_) ||
         std::holds_alternative<Finishing>(state_);
}

CameraRecorder* CaptureCoordinator::recordingCamera() const {
  if (recordingSource_ != kCamera || std::holds_alternative<Idle>(state_)) return nullptr;
  return camera_.get();
}

void CaptureCoordinator::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
  answerExit();
}

void CaptureCoordinator::setSettings(const CaptureSettings& settings) {
  const CaptureSettings old = settings_;
  settings_ = settings;
  settings_.save(*seams_.store);
  noteChanges(old, settings_);
  if (old != settings_) emit settingsChanged();
}

void CaptureCoordinator::noteChanges(const CaptureSettings& from, const CaptureSettings& to) {
  const auto note = [&](const QString& setting, const QString& value) {
    sink().noteThrottled(ZoetraEvent::settingChanged(setting, value, QStringLiteral("capture")),
                         QStringLiteral("capture.") + setting, 1.0, seams_.now());
  };
  if (from.fps != to.fps) note(QStringLiteral("capture_fps"), QString::number(to.fps));
  if (from.showsCursor != to.showsCursor) note(QStringLiteral("capture_show_pointer"), onOff(to.showsCursor));
  if (from.highlightsClicks != to.highlightsClicks)
    note(QStringLiteral("capture_highlight_clicks"), onOff(to.highlightsClicks));
  if (from.countdown != to.countdown) note(QStringLiteral("capture_countdown"), onOff(to.countdown));
  if (from.maxDuration != to.maxDuration)
    note(QStringLiteral("capture_stop_after"), ZoetraEvent::lengthBucket(double(to.maxDuration)));
  if (from.mirrorCamera != to.mirrorCamera) note(QStringLiteral("capture_mirror"), onOff(to.mirrorCamera));
  if (from.cameraID != to.cameraID) note(QStringLiteral("capture_camera"), QStringLiteral("changed"));
}

bool CaptureCoordinator::requestScreenPermission() {
  seams_.store->setBoolean(QStringLiteral("askedScreenCapture"), true);
  return seams_.permissions.requestScreen();
}

void CaptureCoordinator::openPrivacySettings(bool camera) { Q_UNUSED(camera); }

bool CaptureCoordinator::lowDisk() const {
  return DiskGuard::shouldStop(seams_.freeBytes(seams_.recordings()));
}

CaptureCoordinator::Factory CaptureCoordinator::screenFactory(ScreenRecorder::Source source) {
  return [this, source = std::move(source)](const std::vector<uint32_t>& excluded) {
    return seams_.makeScreenRecorder(
        source, settings_, excluded,
        CapturePaths::newRecording(QStringLiteral("Screen Recording"), seams_.recordings(),
                                   QDateTime::currentDateTime()));
  };
}

void CaptureCoordinator::recordArea(uint32_t displayID, const QRectF& rect) {
  begin(QStringLiteral("area"), screenFactory(ScreenRecorder::Area{displayID, rect}));
}

namespace {

// One token per display: a token hands over the display it was made for.
QString sharedScreenTokenKey(const QString& screen) { return QStringLiteral("sharedScreenToken.") + screen; }

}  // namespace

void CaptureCoordinator::recordSharedArea(const SharedDisplay& display, const QRectF& rect) {
  const QString key = sharedScreenTokenKey(display.name);
  ScreenRecorder::Shared shared;
  shared.area = rect;
  shared.display = display;
  if (stillShare_ && stillTokenKey_ == key) {
    shared.share = std::exchange(stillShare_, nullptr);
    // The still's sharing showed the selection: only what it sends from now on may start the movie.
    shared.cleanSince = std::chrono::steady_clock::now();
  }
  releaseSharedStill();
  beginShared(QStringLiteral("area"), key, std::move(shared));
}

std::function<void(const QString&)> CaptureCoordinator::askAgainFor(const QString& tokenKey) {
  return
      [self = QPointer<CaptureCoordinator>(this), store = seams_.store, tokenKey](const QString& sentence) {
        store->remove(tokenKey);
        qCInfo(lcCapture).noquote() << "asking the desktop again:" << sentence;
        if (self) emit self->askingAgain(sentence);
      };
}

QCoro::Task<QImage> CaptureCoordinator::stillOfSharedScreen(SharedDisplay display) {
  releaseSharedStill();
  const QString key = sharedScreenTokenKey(display.name);
  const std::shared_ptr<DefaultsStore> store = seams_.store;
  // Never with the pointer: the person's own pointer moves over the still, and one drawn into it
  // would stay behind as a second arrow.
  ScreenCastPortal::Request ask{false, false, store->string(key).value_or(QString())};
  QCoro::Task<SharedScreenStill> taking =
      seams_.takeStill(std::move(ask), std::move(display), askAgainFor(key));
  QPointer<CaptureCoordinator> self(this);
  SharedScreenStill still = co_await std::move(taking);
  // The desktop's token is good once: the next sharing of the display asks with the one given now.
  if (!still.restoreToken.isEmpty()) store->setString(key, still.restoreToken);
  // The recording takes this sharing over only where it hides the pointer as well: the desktop
  // draws the pointer into a sharing or not for its whole life. Otherwise the sharing ends here and
  // the recording asks with the token just kept, without a question to the person.
  if (self && !self->settings_.showsCursor) {
    self->stillShare_ = std::move(still.share);
    self->stillTokenKey_ = key;
  }
  co_return still.picture;
}

void CaptureCoordinator::releaseSharedStill() {
  stillShare_.reset();
  stillTokenKey_.clear();
}

void CaptureCoordinator::recordPicked() {
  if (seams_.sharesScreen()) {
    beginShared(QStringLiteral("picker"), QStringLiteral("sharedScreenToken"), ScreenRecorder::Shared{});
    return;
  }
  if (seams_.controls.showPicker) seams_.controls.showPicker();
}

void CaptureCoordinator::beginShared(const QString& source, const QString& tokenKey,
                                     ScreenRecorder::Shared shared) {
  shared.restoreToken = seams_.store->string(tokenKey).value_or(QString());
  beginWith(source, {}, tokenKey, std::move(shared));
}

void CaptureCoordinator::recordTarget(const ScreenRecorder::Target& target) {
  begin(QStringLiteral("picker"), screenFactory(target));
}

void CaptureCoordinator::showHUD() {
  if (hudShown_ || !seams_.controls.showHUD) return;
  hudWindow_ = seams_.controls.showHUD();
  hudShown_ = true;
}

void CaptureCoordinator::previewCamera(const CameraDevice& device) {
  if (camera_ && camera_->device().uniqueID == device.uniqueID) return;
  if (isBusy() || cameraClaimed_) return;
  if (camera_) camera_->stopPreview();
  std::shared_ptr<CameraRecorder> made;
  try {
    made = seams_.makeCamera(device);
    made->setMirrored(settings_.mirrorCamera);
  } catch (...) {
    camera_.reset();
    cameraError_ = userText(std::current_exception());
    emit cameraChanged();
    emit cameraErrorChanged();
    return;
  }
  camera_ = made;
  const bool hadError = cameraError_.has_value();
  cameraError_.reset();
  emit cameraChanged();
  if (hadError) emit cameraErrorChanged();
  // The preview starts off the main thread; a failure is shown for as long as this camera is the one.
  [](QPointer<CaptureCoordinator> self, std::shared_ptr<CameraRecorder> camera) -> QCoro::Task<> {
    std::exception_ptr error;
    try {
      co_await camera->startPreview();
    } catch (...) {
      error = std::current_exception();
    }
    if (!error || !self || self->camera_ != camera) co_return;
    self->cameraError_ = userText(error);
    emit self->cameraErrorChanged();
  }(this, made);
}

void CaptureCoordinator::releaseCamera() {
  if (camera_) camera_->stopPreview();
  const bool changed = camera_ != nullptr;
  const bool hadError = cameraError_.has_value();
  camera_.reset();
  cameraError_.reset();
  cameraClaimed_ = false;
  if (changed) emit cameraChanged();
  if (hadError) emit cameraErrorChanged();
}

void CaptureCoordinator::recordCamera(const CameraDevice& device) {
  previewCamera(device);
  if (!camera_ || isBusy()) return;
  cameraClaimed_ = true;
  begin(kCamera, [this, camera = camera_](const std::vector<uint32_t>&) -> std::shared_ptr<Recorder> {
    camera->setOutput(CapturePaths::newRecording(QStringLiteral("Camera Recording"), seams_.recordings(),
                                                 QDateTime::currentDateTime()));
    camera->setMirrored(settings_.mirrorCamera);
    return camera;
  });
}

void CaptureCoordinator::begin(const QString& source, Factory factory) {
  beginWith(source, std::move(factory), {});
}

void CaptureCoordinator::beginWith(const QString& source, Factory factory, const QString& tokenKey,
                                   std::optional<ScreenRecorder::Shared> shared) {
  if (isBusy()) return;
  if (DiskGuard::shouldStop(seams_.freeBytes(seams_.recordings()))) {
    setState(Failed{DiskGuard::refusal(seams_.recordings())});
    sink().note(ZoetraEvent::recordingFailed(source, QStringLiteral("disk_full")));
    if (source == kCamera) releaseCamera();
    return;
  }
  recordingSource_ = source;
  pending_ = true;
  ++runsUnderWay_;
  run(source, std::move(factory), generation_, tokenKey, std::move(shared));
}

QCoro::Task<> CaptureCoordinator::run(QString source, Factory factory, std::uint64_t generation,
                                      QString tokenKey, std::optional<ScreenRecorder::Shared> shared) {
  QPointer<CaptureCoordinator> self(this);
  const auto moved = [&] { return !self || self->generation_ != generation; };
  // However the task returns, whoever waits for the end of the process learns of it.
  struct Returned {
    QPointer<CaptureCoordinator> coordinator;
    ~Returned() {
      if (!coordinator) return;
      --coordinator->runsUnderWay_;
      coordinator->answerExit();
    }
  } const returned{self};
  if (shared) {
    // The desktop's chooser first, then the countdown: a countdown run before it would end while
    // the person still chooses, and the recording would begin the moment they answer. A sharing
    // handed over (the area selector's still's) was answered already.
    std::exception_ptr refused;
    if (!shared->share) {
      try {
        ScreenCastPortal::Request ask{!shared->area, settings_.showsCursor, shared->restoreToken};
        // An area is recorded from the display it was selected on: a desktop that shares another
        // (a kept token's, or the person's pick) is asked again, once, the person told why.
        std::optional<SharedDisplay> display;
        if (shared->area) display = shared->display;
        QCoro::Task<std::shared_ptr<ScreenShare>> asking = SharedDisplay::share(
            seams_.shareScreen, std::move(ask), std::move(display), askAgainFor(tokenKey));
        shared->share = co_await std::move(asking);
      } catch (...) {
        refused = std::current_exception();
      }
    }
    if (moved()) co_return;  // cancelled meanwhile: the sharing ends with this task
    if (refused) {
      pending_ = false;
      tearDown();
      fail(QStringLiteral("capture.start"), QStringLiteral("start"), refused);
      co_return;
    }
    // The desktop's token is good once: the next recording asks with the one given now.
    if (!shared->share->restoreToken.isEmpty())
      seams_.store->setString(tokenKey, shared->share->restoreToken);
    factory = screenFactory(*shared);
  }
  if (settings_.countdown) {
    for (int count = 3; count >= 1; --count) {
      setState(Countdown{count});
      if (moved()) co_return;  // cancelled by an observer of the new state
      showHUD();
      try {
        co_await seams_.sleep(std::chrono::seconds(1));
      } catch (...) {
        // A sleep cut short counts as slept.
      }
      if (moved()) co_return;
    }
    // No window can keep itself out of the desktop's sharing: the countdown's panel goes before
    // the recording begins, so that no frame shows it, and comes back once it has begun.
    if (shared && hudShown_ && seams_.controls.hideHUD) {
      seams_.controls.hideHUD();
      hudShown_ = false;
      hudHidden_ = true;
      shared->cleanSince = std::chrono::steady_clock::now();
      factory = screenFactory(*shared);
    }
  }
  if (!hudHidden_) showHUD();
  std::vector<uint32_t> excluded;
  if (hudWindow_) excluded.push_back(*hudWindow_);

  std::shared_ptr<Recorder> recorder;
  std::exception_ptr error;
  // A recording lasts at least a second, as the first tick would have stopped it.
  const std::chrono::seconds limit(std::max(settings_.maxDuration, 1));
  try {
    recorder = factory(excluded);
    recorder_ = recorder;
    recorder->setMaximumLength(limit);
    co_await recorder->start();
  } catch (...) {
    error = std::current_exception();
  }
  if (moved()) {
    // Cancelled while the recorder started: the cancel left the recorder to this task.
    if (recorder && !error) co_await recorder->cancel();
    co_return;
  }
  pending_ = false;
  if (error) {
    tearDown();
    fail(QStringLiteral("capture.start"), QStringLiteral("start"), error);
    co_return;
  }
  // The desktop's token is good once: the next recording asks with the one this start returned.
  const bool sharing = !tokenKey.isEmpty();
  if (const auto* screen = dynamic_cast<const ScreenRecorder*>(recorder.get());
      sharing && screen && !screen->restoreToken().isEmpty())
    seams_.store->setString(tokenKey, screen->restoreToken());
  limit_ = limit;
  setState(Recording{seams_.now()});
  if (std::exchange(hudHidden_, false)) showHUD();
  if (heldAt_) {
    // Quit was chosen while the recorder started: nothing after it belongs to the movie.
    heldAt_ = seams_.now();
    recorder->hold();
  }
  const CaptureSettings settings = settings_;
  sink().note(ZoetraEvent::recordingStarted(source, settings.countdown, settings.showsCursor,
                                            settings.highlightsClicks, std::clamp(settings.fps, 0, 240),
                                            settings.maxDuration));
  // Where the desktop shares the screen no other application's clicks reach us.
  if (settings.highlightsClicks && source != kCamera && !sharing && seams_.controls.startClicks) {
    seams_.controls.startClicks();
    clicking_ = true;
  }
  if (seams_.controls.installStopControls) seams_.controls.installStopControls();
  controlsInstalled_ = true;
  if (heldAt_) co_return;
  ticker_.start();
  checkLimit();
}

void CaptureCoordinator::fail(const QString& operation, const QString& stage,
                              const std::exception_ptr& error) {
  setState(Failed{userText(error)});
  sink().note(ZoetraEvent::recordingFailed(recordingSource_, stage));
  const PlatformError platform = PlatformError::of(error);
  sink().noteFailure(operation, platform.domain, platform.code);
}

void CaptureCoordinator::tick() {
  const auto* recording = std::get_if<Recording>(&state_);
  if (!recording) return;
  emit ticked();
  if (seams_.now() - recording->started >= limit_) stop(QStringLiteral("max_duration"));
  if (std::holds_alternative<Recording>(state_) && lowDisk()) {
    stop(QStringLiteral("low_disk"));
    // The movie opens as after any stop; without a word it would look like a fault.
    emit stoppedEarly(DiskGuard::stopReason(seams_.recordings()));
  }
}

void CaptureCoordinator::checkLimit() {
  const auto* recording = std::get_if<Recording>(&state_);
  if (!recording) return;
  // The recording ends at its deadline, not at the first tick after it: a tick a little early
  // would miss the limit and the stop would wait a whole second more. Armed again for what is
  // left should the timer wake before the deadline.
  const auto left = recording->started + limit_ - seams_.now();
  if (left <= Clock::duration::zero()) {
    stop(QStringLiteral("max_duration"));
    return;
  }
  limitTimer_.start(wholeMillisecondsUntil(QDeadlineTimer(left, Qt::PreciseTimer)));
}

void CaptureCoordinator::stop(const QString& reason) {
  const auto* recording = std::get_if<Recording>(&state_);
  if (!recording || !recorder_) return;
  // The recorder keeps no more than the limit of movie, however late this request comes, and
  // nothing after a hold.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(
          std::min<Clock::duration>(heldAt_.value_or(seams_.now()) - recording->started, limit_))
          .count();
  setState(Finishing{});
  if (clicking_ && seams_.controls.stopClicks) seams_.controls.stopClicks();
  clicking_ = false;
  pending_ = true;  // the recorder is busy until its stop returns; a cancel then leaves it to finish()
  finish(recorder_, recordingSource_, seconds, reason);
}

QCoro::Task<> CaptureCoordinator::finish(std::shared_ptr<Recorder> recorder, QString source,
                                         std::int64_t seconds, QString reason) {
  QPointer<CaptureCoordinator> self(this);
  const std::uint64_t generation = generation_;
  std::exception_ptr error;
  try {
    co_await recorder->stop();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || self->generation_ != generation) {
    // Cancelled while finishing: the movie is not wanted.
    co_await recorder->cancel();
    co_return;
  }
  pending_ = false;
  tearDown();
  if (error) {
    fail(QStringLiteral("capture.stop"), QStringLiteral("stop"), error);
    co_return;
  }
  const QString output = recorder->output();
  // The recorder's frames, queue and encoder went on threads of their own, whose heaps would keep
  // them: a process that records again and again would grow with each recording.
  recorder.reset();
  FreedMemory::giveBack();
  // Known before the state says the coordinator is free: that is when the exit takes it.
  if (exiting_) finishedForExit_ = output;
  setState(Idle{});
  sink().note(ZoetraEvent::recordingFinished(source, std::clamp<std::int64_t>(seconds, 0, 86'400), reason));
  sink().reach(ZoetraEvent::Milestone::firstRecording);
  if (!exiting_) seams_.open(output);
}

void CaptureCoordinator::cancel() {
  if (std::holds_alternative<Countdown>(state_))
    sink().note(ZoetraEvent::recordingCancelled(recordingSource_, QStringLiteral("countdown")));
  else if (std::holds_alternative<Recording>(state_))
    sink().note(ZoetraEvent::recordingCancelled(recordingSource_, QStringLiteral("recording")));
  ++generation_;
  std::shared_ptr<Recorder> recorder = recorder_;
  // A recorder still starting or stopping is cancelled by its own task once that returns.
  const bool busyRecorder = pending_;
  pending_ = false;
  if (clicking_ && seams_.controls.stopClicks) seams_.controls.stopClicks();
  clicking_ = false;
  tearDown();
  setState(Idle{});
  if (recorder && !busyRecorder)
    [](std::shared_ptr<Recorder> r) -> QCoro::Task<> { co_await r->cancel(); }(recorder);
}

void CaptureCoordinator::finishForExit(std::function<void(const std::optional<QString>& movie)> done) {
  exiting_ = true;
  releaseSharedStill();
  if (std::holds_alternative<Recording>(state_)) {
    stop(QStringLiteral("quit"));
  } else if (!std::holds_alternative<Finishing>(state_) && isBusy()) {
    // Nothing worth keeping is recorded yet.
    cancel();
  }
  // A countdown cancelled above ends its task only once the second it waits out has passed.
  exitWaiting_ = std::move(done);
  answerExit();
}

void CaptureCoordinator::answerExit() {
  if (!exitWaiting_ || isBusy() || runsUnderWay_ > 0) return;
  const auto done = std::exchange(exitWaiting_, {});
  done(finishedForExit_);
}

CaptureCoordinator::Clock::duration CaptureCoordinator::recorded() const {
  const auto* recording = std::get_if<Recording>(&state_);
  if (!recording) return Clock::duration::zero();
  return heldAt_.value_or(seams_.now()) - recording->started;
}

void CaptureCoordinator::hold() {
  if (heldAt_) return;
  heldAt_ = seams_.now();
  emit heldChanged();
  if (!std::holds_alternative<Recording>(state_) || !recorder_) return;
  recorder_->hold();
  ticker_.stop();
  limitTimer_.stop();
}

void CaptureCoordinator::resume() {
  if (!heldAt_) return;
  const Clock::time_point heldAt = *std::exchange(heldAt_, std::nullopt);
  const auto* recording = std::get_if<Recording>(&state_);
  if (!recording || !recorder_) {
    emit heldChanged();
    return;
  }
  recorder_->resume();
  // The clock the person sees and the limit go on from where they stood.
  setState(Recording{recording->started + (seams_.now() - heldAt)});
  ticker_.start();
  checkLimit();
  emit heldChanged();
}

void CaptureCoordinator::dismissFailure() {
  if (std::holds_alternative<Failed>(state_)) setState(Idle{});
}

void CaptureCoordinator::pickerFailed(const std::exception_ptr& error) {
  setState(Failed{userText(error)});
  const PlatformError platform = PlatformError::of(error);
  sink().noteFailure(QStringLiteral("capture.picker"), platform.domain, platform.code);
}

void CaptureCoordinator::pickerCancelled() {
  sink().note(ZoetraEvent::recordingCancelled(QStringLiteral("picker"), QStringLiteral("choose")));
}

void CaptureCoordinator::tearDown() {
  ticker_.stop();
  limitTimer_.stop();
  if ((hudShown_ || hudHidden_) && seams_.controls.removeHUD) seams_.controls.removeHUD();
  hudShown_ = false;
  hudHidden_ = false;
  hudWindow_.reset();
  if (controlsInstalled_ && seams_.controls.removeStopControls) seams_.controls.removeStopControls();
  controlsInstalled_ = false;
  recorder_.reset();
  if (recordingSource_ == kCamera) releaseCamera();
}

}  // namespace zoetra
