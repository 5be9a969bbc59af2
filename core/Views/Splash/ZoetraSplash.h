// ZoetraSplash: the launch splash and the start window it becomes: whether and when it shows, its
// skipping, the work that waits for it, its geometry, window and animated scene.
#pragma once

#include <QMetaObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QScreen;
class QWidget;

namespace zoetra {

struct SplashMark;
class SplashView;
class SplashWindow;
class ZoetraWordmark;

namespace ZoetraSplash {

// Sizes in device-independent pixels for a screen's available area and a wordmark's view box.
struct Geometry {
  double markWidth = 0;  // min(45 % of the width, 600)
  double aspect = 0;     // view-box height over width; 0 for a width that is not positive
  QSizeF splash;         // the wall while the splash shows: the mark with a 72-point margin
  QSizeF startLimit;     // the start window's size on this screen
  QSizeF largest;        // what the wall may grow to
  QSizeF window;         // `largest` with a 40-point margin for the shadow

  static Geometry make(QSizeF visible, const QRectF& viewBox);
};

// The window for a wall of `holding` on a screen with this available area: room for the start
// window too, and the shadow's margin.
QSizeF windowSize(QSizeF visible, QSizeF holding);

// A frameless window of windowSize(), centred on the screen's available area, on top of others,
// out of the taskbar and never taking focus; translucent when a compositing manager runs (or the
// platform composites), else cut to the wall. Not deleted on close; the caller owns it.
SplashWindow* makeWindow(QScreen& screen, QSizeF holding);
// The same on a given available area (tests).
SplashWindow* makeWindow(const QRect& available, QSizeF holding, bool translucent);

// Puts the wordmark, `markWidth` wide, in the middle of `root` above its wall, starts the scene's
// clock (or stops it at `freezeAt` seconds) and installs the animations: the full timeline, or only
// three short fades when motion is reduced and nothing is frozen. Returns the mark now held by
// `root`.
SplashMark& build(const ZoetraWordmark& wordmark, SplashView& root, double markWidth,
                  std::optional<double> freezeAt);

// The policy. Everything below runs on the main thread; the state is the process's.

// ZOETRA_SPLASH alone decides when set ("off" hides, anything else shows); otherwise no splash for
// the automation harness; otherwise the user's preference. Read at each call.
bool shouldShow();
// The frozen scene time of "freeze:<decimal>", finite only; nothing for any other value.
std::optional<double> freezeTime();
// Builds and shows the splash when it should show and no splash or start window exists. Without
// a wordmark or a screen nothing shows and nothing changes.
void showIfEnabled();
// Runs `step` now when no splash shows, else when it finishes, in order of arrival.
void afterSplash(std::function<void()> step);
// During the splash: it shall grow into the start window. Else brings the start window forward,
// or opens one.
void showStart();
// Where the start window gave way to a recording and has not shown since: shows it again and
// returns true (a recording that never began leaves the person where they started).
bool showStartClosedForRecording();
// Closes the start window with a short fade; nothing without one.
void closeStart();
bool isShowing();
bool isStartShowing();

// The window record of freeze mode: the X window id, "\n", the shortest text of `seconds` that
// reads back the same (a whole number ends in ".0"), "\n".
QByteArray windowRecord(unsigned long long windowID, double seconds);

// What the splash reaches outside itself. Defaults in brackets.
struct Hooks {
  // [QTimer::singleShot on the application] The finish timers and, without compositing, the end of
  // a fade.
  std::function<void(int milliseconds, std::function<void()> run)> schedule;
  // [the shared document controller has documents]
  std::function<bool()> documentsOpen;
  // [StartContent] The start screen of `size` whose cards enter after `entranceDelay` seconds and
  // whose own close action is `close`, made as a child of `parent`.
  std::function<QWidget*(QSizeF size, double entranceDelay, std::function<void()> close, QWidget* parent)>
      makeStartContent;
  // [the shared CaptureCoordinator's stateChanged] Calls `closeStart` whenever the recording coordinator
  // publishes a new countdown or a running recording (not its value at connection), for as long as `context`
  // lives; returns the connection.
  std::function<QMetaObject::Connection(QObject* context, std::function<void()> closeStart)> observeRecording;
};
Hooks& hooks();

// Fills the document's launch hooks: its windows wait for the splash and close the start window.
void installDocumentHooks();

#ifdef ZT_TEST_HOOKS
// The window now held: the splash or the start window; null when idle.
SplashWindow* currentWindow();
// Drops every window and the state, for the next test.
void resetForTests();
#endif

}  // namespace ZoetraSplash
}  // namespace zoetra
