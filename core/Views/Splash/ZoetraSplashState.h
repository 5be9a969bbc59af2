// The launch splash's process state and the steps its two halves (the splash's life and the start
// window) share. Internal to the splash; main thread.
#pragma once

#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "Views/Splash/SplashWindow.h"

namespace zoetra::ZoetraSplash::detail {

struct State {
  bool isShowing = false;
  bool isStartShowing = false;
  bool becomesStart = false;
  // The start window gave way to a recording's countdown or recording and has not shown since.
  bool closedForRecording = false;
  std::vector<std::function<void()>> pending;
  std::vector<QMetaObject::Connection> observers;
  // The installed key filter: the splash's skip monitor or the start window's Escape monitor.
  QObject* keyMonitor = nullptr;
  QPointer<SplashWindow> window;
  double splashMarkWidth = 0;
};

State& state();

// The held window's wall and mark, null when there is no window.
SplashWall* wall();
SplashMark* markLayer();

// Installs an application-wide filter of key presses as the key monitor; `handle` returns whether
// the key is consumed.
void installKeyMonitor(std::function<bool(QObject* receiver, QKeyEvent& event)> handle);
void removeKeyMonitor();
// Forgets the window and everything that watched it; neither hides nor deletes it.
void tearDown();
// Fades `window` out over `seconds`, then hides and deletes it.
void fadeOut(SplashWindow* window, double seconds);

// The start window (defined with it).
void growIntoStart();
void openStart();

}  // namespace zoetra::ZoetraSplash::detail
