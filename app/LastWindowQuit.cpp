// The quit after the last window.
#include "LastWindowQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace zoetra {

namespace {

// Menus and tips come and go with their windows; they are not windows a person keeps.
bool counts(const QWindow& window) {
  const Qt::WindowType type = window.type();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

}  // namespace

LastWindowQuit::LastWindowQuit(std::function<bool()> busy, std::function<void()> quit, QObject* parent)
    : QObject(parent), busy_(std::move(busy)), quit_(std::move(quit)) {
  // One turn later: a window that closes as another opens (the start window giving way to a
  // project's) is seen with its successor already shown.
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &LastWindowQuit::check);
  QCoreApplication::instance()->installEventFilter(this);
}

LastWindowQuit::~LastWindowQuit() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void LastWindowQuit::recheck() { pending_.start(); }

bool LastWindowQuit::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Close) {
    if (auto* window = qobject_cast<QWindow*>(watched); window && counts(*window)) {
      if (type == QEvent::Show) {
        sawWindow_ = true;
      } else {
        pending_.start();
      }
    }
  }
  return false;
}

void LastWindowQuit::check() {
  if (!sawWindow_) return;
  const QWindowList windows = QGuiApplication::topLevelWindows();
  if (std::any_of(windows.begin(), windows.end(),
                  [](const QWindow* window) { return window->isVisible() && counts(*window); }))
    return;
  if (busy_ && busy_()) return;
  if (quit_) quit_();
}

}  // namespace zoetra
