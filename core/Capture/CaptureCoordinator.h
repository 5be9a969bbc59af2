// CaptureCoordinator: the one object of the process that runs recordings, from the disk check and
// the countdown through the recorder's start and stop to opening the finished movie.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Capture/CameraDevice.h"
#include "Capture/CapturePermissions.h"
#include "Capture/CaptureSettings.h"
#include "Capture/Portal/ScreenCastPortal.h"
#include "Capture/Portal/ScreenShare.h"
#include "Capture/Portal/SharedScreenStill.h"
#include "Capture/Recorder.h"
#include "Capture/ScreenRecorder.h"

namespace zoetra {

class CameraRecorder;
class DefaultsStore;
class ZoetraEventSink;

// Main thread only. Every start ends in `begin`; the views read `state`, `settings`, `camera` and
// `cameraError` and follow their changed signals.
class CaptureCoordinator final : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  struct Countdown {
    int count = 3;
    friend bool operator==(const Countdown&, const Countdown&) = default;
  };
  struct Recording {
    Clock::time_point started;
    friend bool operator==(const Recording&, const Recording&) = default;
  };
  struct Failed {
    QString message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Finishing {
    friend bool operator==(const Finishing&, const Finishing&) = default;
  };
  using State = std::variant<Countdown, Recording, Failed, Idle, Finishing>;

  using Permission = CapturePermission;

  // The windows a recording must not show (X window ids); may throw.
  using Factory = std::function<std::shared_ptr<Recorder>(const std::vector<uint32_t>& excluded)>;

  // What the recording windows add: the HUD, the stop controls, the click rings and the picker.
  // Every one may be empty.
  struct Controls {
    // Shows the HUD unless it is shown; returns its X window id, when it has one.
    std::function<std::optional<uint32_t>()> showHUD;
    // Takes the HUD off the screen, keeping it for showHUD, and returns once the window system has
    // taken it away: a picture of the screen from then on is without it.
    std::function<void()> hideHUD;
    std::function<void()> removeHUD;
    std::function<void()> installStopControls;
    std::function<void()> removeStopControls;
    std::function<void()> startClicks;
    std::function<void()> stopClicks;
    // Presents the picker, which answers through recordTarget.
    std::function<void()> showPicker;
  };

  struct Seams {
    std::function<Clock::time_point()> now;                                // [steady clock]
    std::function<QCoro::Task<>(std::chrono::nanoseconds)> sleep;          // [sleepPrecisely]
    std::function<QString()> recordings;                                   // [CapturePaths::recordings]
    std::function<std::optional<std::int64_t>(const QString&)> freeBytes;  // [DiskGuard::freeBytes]
    // [a ScreenRecorder]
    std::function<std::shared_ptr<Recorder>(ScreenRecorder::Source, const CaptureSettings&,
                                            std::vector<uint32_t> excluded, const QString& output)>
        makeScreenRecorder;
    std::function<std::shared_ptr<CameraRecorder>(const CameraDevice&)> makeCamera;  // [CameraRecorder]
    std::function<void(const QString& path)> open;                                   // [the document opener]
    std::shared_ptr<DefaultsStore> store;  // [ZoetraDefaults::store()]
    ZoetraEventSink* sink = nullptr;       // [ZoetraEventSink::shared()]
    CapturePermissions permissions;        // [CapturePermissions::x11()]
    // Whether the screen comes through the desktop's screen sharing. [ScreenCastPortal::wanted]
    std::function<bool()> sharesScreen;
    // A picture of a display through the desktop's screen sharing, its sharing kept open, asked for
    // as the recording of an area of it would be; told why the desktop is asked again where it
    // shares another display. [SharedScreenStill::take]
    std::function<QCoro::Task<SharedScreenStill>(ScreenCastPortal::Request ask, SharedDisplay display,
                                                 std::function<void(const QString&)> askingAgain)>
        takeStill;
    // The desktop asked to share the screen, its stream connected. [ScreenShare::open]
    std::function<QCoro::Task<std::shared_ptr<ScreenShare>>(ScreenCastPortal::Request)> shareScreen;
    Controls controls;
  };

  static CaptureCoordinator& shared();
  // Runs `fill` on the process's coordinator once it is made (at once when it is); the application
  // fills the control seam this way without making the coordinator before its data folders.
  static void whenShared(std::function<void(CaptureCoordinator&)> fill);
  // What opens a finished movie as a document when the open seam is left empty. The document layer
  // sets it as it loads, since it sits above the capture; until then a finished movie stays on disk.
  static void setDocumentOpener(std::function<void(const QString& path)> open);

  // Seams left empty take their defaults; the settings are loaded from the store.
  CaptureCoordinator();
  explicit CaptureCoordinator(Seams seams, QObject* parent = nullptr);
  ~CaptureCoordinator() override;

  const State& state() const { return state_; }
  const CaptureSettings& settings() const { return settings_; }
  // Saves the settings and notes each changed field.
  void setSettings(const CaptureSettings& settings);
  CameraRecorder* camera() const { return camera_.get(); }
  const std::optional<QString>& cameraError() const { return cameraError_; }
  bool cameraClaimed() const { return cameraClaimed_; }
  const QString& recordingSource() const { return recordingSource_; }
  // Counting down, recording or finishing, or a recorder being made or started.
  bool isBusy() const;
  // The camera of a camera recording under way (for the HUD's picture).
  CameraRecorder* recordingCamera() const;
  Clock::time_point now() const { return seams_.now(); }
  // While Quit holds the recording (hold() to resume()).
  bool held() const { return heldAt_.has_value(); }
  // How much the recording under way holds: up to now, or up to the hold while held; zero
  // outside a recording.
  Clock::duration recorded() const;
  // The control seam; the recording windows fill it once.
  void setControls(Controls controls) { seams_.controls = std::move(controls); }

  // Read afresh on every call (CapturePermissions).
  Permission screenPermission() const { return seams_.permissions.screen(); }
  Permission cameraPermission() const { return seams_.permissions.camera(); }
  // Remembers that access was asked for ("askedScreenCapture"), then asks.
  bool requestScreenPermission();
  QCoro::Task<bool> requestCameraPermission() { return seams_.permissions.requestCamera(); }
  // No settings page can be named on this platform: nothing happens.
  void openPrivacySettings(bool camera);

  void recordArea(uint32_t displayID, const QRectF& rect);
  // Where the desktop shares the screen: `rect` (points) of `display`. The sharing of that
  // display's still, when one is kept, is recorded without asking the desktop again: call this once
  // what covered the screen while the area was selected has gone from it (no earlier picture of the
  // sharing starts the movie).
  void recordSharedArea(const SharedDisplay& display, const QRectF& rect);
  // Whether recordings go through the desktop's screen sharing (a Wayland session).
  bool sharesScreen() const { return seams_.sharesScreen(); }
  // Where the desktop shares the screen: a picture of `display`, for the area selector to show. Its
  // sharing is kept for the recording of an area of the display (recordSharedArea) until
  // releaseSharedStill() or another still; the token the desktop gives with it is kept for the next
  // sharing. Throws as SharedScreenStill::take.
  QCoro::Task<QImage> stillOfSharedScreen(SharedDisplay display);
  // The selection the still was taken for ended without a recording: its sharing ends.
  void releaseSharedStill();
  // Presents the picker, whose pick arrives as recordTarget; where the desktop shares the screen,
  // its own chooser picks and the recording starts.
  void recordPicked();
  void recordTarget(const ScreenRecorder::Target& target);
  void recordCamera(const CameraDevice& device);
  void previewCamera(const CameraDevice& device);
  void releaseCamera();
  void stop(const QString& reason);
  void cancel();
  void dismissFailure();
  // The process is ending: a recording under way is stopped and its movie finished (left in the
  // recordings folder, not opened: no window will show it), a countdown or a recorder still starting
  // is cancelled. `done` runs once nothing is busy any more, at once when nothing was, with the movie
  // finished for the exit, if any, for the caller to keep for the next launch; it may never run when
  // a recorder never answers, so the caller bounds its wait.
  void finishForExit(std::function<void(const std::optional<QString>& movie)> done);
  // Quit was chosen and may yet be cancelled: the recording under way (or about to be) holds at
  // this instant, its clock and limit stand still, so a movie finished for the exit ends here.
  // resume() goes on recording, the movie's time from where it stood.
  void hold();
  void resume();
  // The ticker's work, once a second while recording.
  void tick();
  // Stops a recording that has reached its maximum duration; otherwise waits for that deadline.
  void checkLimit();
  // The picker could not start: its sentence is shown and its failure noted.
  void pickerFailed(const std::exception_ptr& error);
  // The picker was closed without a pick: noted, nothing else changes.
  void pickerCancelled();
  // Where the recording windows note their events too.
  ZoetraEventSink& eventSink() const { return sink(); }

  // The same begin every start goes through, for callers with a recorder of their own.
  void begin(const QString& source, Factory factory);

 signals:
  void stateChanged();
  void settingsChanged();
  void cameraChanged();
  void cameraErrorChanged();
  // Once a second while recording, so the HUD's clock moves.
  void ticked();
  // hold() or resume() changed held().
  void heldChanged();
  // A recording was stopped by the coordinator itself for a reason the person should read (the
  // disk filling up); the movie is kept and opens as after any stop.
  void stoppedEarly(const QString& sentence);
  // The desktop shared a display other than the one an area was selected on: its token is
  // forgotten and the person is asked again, and should read why.
  void askingAgain(const QString& sentence);

 private:
  // `tokenKey` names where the desktop's token of a shared recording is kept; empty for others.
  // `shared`: a recording through the desktop's screen sharing, whose factory is made once the
  // desktop has shared the screen (`factory` is then not used).
  void beginWith(const QString& source, Factory factory, const QString& tokenKey,
                 std::optional<ScreenRecorder::Shared> shared = std::nullopt);
  QCoro::Task<> run(QString source, Factory factory, std::uint64_t generation, QString tokenKey,
                    std::optional<ScreenRecorder::Shared> shared);
  QCoro::Task<> finish(std::shared_ptr<Recorder> recorder, QString source, std::int64_t seconds,
                       QString reason);
  Factory screenFactory(ScreenRecorder::Source source);
  // A shared recording of the whole chosen source or an area, with the desktop's token kept at
  // `tokenKey`.
  void beginShared(const QString& source, const QString& tokenKey, ScreenRecorder::Shared shared);
  // What a shared start or still tells when the desktop shared another display: the token kept at
  // `tokenKey` handed that one over and is forgotten.
  std::function<void(const QString&)> askAgainFor(const QString& tokenKey);
  void showHUD();
  void setState(State state);
  // Answers finishForExit once nothing is under way any more.
  void answerExit();
  void tearDown();
  void noteChanges(const CaptureSettings& from, const CaptureSettings& to);
  void fail(const QString& operation, const QString& stage, const std::exception_ptr& error);
  bool lowDisk() const;
  ZoetraEventSink& sink() const;

  Seams seams_;
  State state_ = Idle{};
  CaptureSettings settings_;
  std::shared_ptr<Recorder> recorder_;
  QString recordingSource_ = QStringLiteral("area");
  bool hudShown_ = false;
  // Taken off the screen as the countdown ended, until the recording has begun.
  bool hudHidden_ = false;
  std::optional<uint32_t> hudWindow_;
  bool controlsInstalled_ = false;
  bool clicking_ = false;
  QTimer ticker_;
  QTimer limitTimer_;
  // The maximum duration of the recording under way, as it was when the recording began.
  std::chrono::seconds limit_{0};
  std::shared_ptr<CameraRecorder> camera_;
  std::optional<QString> cameraError_;
  bool cameraClaimed_ = false;
  bool pending_ = false;
  // Run tasks that have not returned, a cancelled one included: one still waiting out a second of
  // its countdown when the process ends would be left suspended, its frame never freed.
  int runsUnderWay_ = 0;
  std::uint64_t generation_ = 0;
  bool exiting_ = false;
  // What finishForExit was given, until the coordinator is idle and no run task is left.
  std::function<void(const std::optional<QString>& movie)> exitWaiting_;
  // While held: when the hold began.
  std::optional<Clock::time_point> heldAt_;
  std::optional<QString> finishedForExit_;
  // The sharing of the still taken for an area selection, and where the token of its display is
  // kept, until the area's recording takes it over or the selection ends.
  std::shared_ptr<ScreenShare> stillShare_;
  QString stillTokenKey_;
};

}  // namespace zoetra
