// The taken-input log: an application-wide event filter that notes each input event a window
// receives and writes its line once the event has been handled.
#include "Diagnostics/TakenInputLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTimer>
#include <QUuid>
#include <QWindow>
#include <chrono>
#include <set>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/WindowTitle.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

constexpr std::chrono::milliseconds readyScanInterval{50};

QString buttonName(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return QStringLiteral("left");
    case Qt::RightButton:
      return QStringLiteral("right");
    case Qt::MiddleButton:
      return QStringLiteral("middle");
    default:
      return QString::number(static_cast<int>(button));
  }
}

QString keyName(int key) {
  switch (key) {
    // A modifier alone has no portable text of its own.
    case Qt::Key_Control:
      return QStringLiteral("Ctrl");
    case Qt::Key_Shift:
      return QStringLiteral("Shift");
    case Qt::Key_Alt:
      return QStringLiteral("Alt");
    case Qt::Key_Meta:
      return QStringLiteral("Meta");
    default:
      return QKeySequence(key).toString(QKeySequence::PortableText);
  }
}

QString position(const QWindow& window, QPointF local) {
  const QPoint global = window.mapToGlobal(local.toPoint());
  return QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
}

// The line of an input event as a window receives it; empty for every other event.
QString lineFor(const QWindow& window, const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyRelease: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      if (key.isAutoRepeat()) return {};
      return QStringLiteral("key-release ") + keyName(key.key());
    }
    case QEvent::MouseButtonPress:
      return QStringLiteral("button-press ") + buttonName(static_cast<const QMouseEvent&>(event).button());
    case QEvent::MouseButtonRelease:
      return QStringLiteral("button-release ") + buttonName(static_cast<const QMouseEvent&>(event).button());
    case QEvent::Wheel:
      return QStringLiteral("wheel");
    case QEvent::MouseMove:
      return QStringLiteral("move ") + position(window, static_cast<const QMouseEvent&>(event).position());
    // A drag in flight keeps the pointer's moves to itself; the window sees them as drag moves.
    case QEvent::DragMove:
      return QStringLiteral("move ") + position(window, static_cast<const QDragMoveEvent&>(event).position());
    case QEvent::Drop:
      return QStringLiteral("drop");
    default:
      return {};
  }
}

class TakenInputFilter : public QObject {
 public:
  TakenInputFilter(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      qWarning() << "the taken-input log cannot be written:" << path_ << file.errorString();
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window) add(QStringLiteral("focus ") + WindowTitle::titleOf(*window));
      });
    }
    // No signal tells of a model that has come to be, so the registry is looked over.
    connect(&readyScan_, &QTimer::timeout, this, &TakenInputFilter::noteReadyDocuments);
    readyScan_.start(readyScanInterval);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every input event reaches its window first and the widgets inside it after; one line each.
    if (!watched->isWindowType()) return false;
    add(lineFor(*static_cast<QWindow*>(watched), *event));
    return false;
  }

 private:
  // Keys and clicks reach a document only once it is ready; a window shows before that.
  void noteReadyDocuments() {
    for (DocumentWindowModel* model : WindowRegistry::shared().all()) {
      if (model->phase().kind != DocumentWindowModel::Phase::Kind::ready || !model->window()) continue;
      if (!ready_.insert(model->id()).second) continue;
      add(QStringLiteral("ready ") + WindowTitle::titleOf(*model->window()));
    }
  }

  void add(const QString& line) {
    if (line.isEmpty()) return;
    pending_ += line + QLatin1Char('\n');
    // Posted, so it runs once the event's handling has returned (or its nested loop has started);
    // what the input set moving comes to rest before the line is written, so the next input a
    // test sends meets the windows as a person's would.
    if (!flushing_) {
      flushing_ = true;
      QTimer::singleShot(0, this, [this] { whenWindowsSettle([this] { flush(); }); });
    }
  }

  void flush() {
    flushing_ = false;
    QFile file(path_);
    // Reported once, when the log was created; a reader waiting for the lines then sees a hang.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(pending_.toUtf8());
    pending_.clear();
  }

  QString path_;
  QTimer readyScan_;
  std::set<QUuid> ready_;  // the documents whose ready line is written or pending
  QString pending_;        // lines of handled events not yet written, in the order the events came
  bool flushing_ = false;
};

}  // namespace

void logTakenInput(const QString& path) {
  QCoreApplication::instance()->installEventFilter(new TakenInputFilter(path, QCoreApplication::instance()));
}

}  // namespace zoetra::ZoetraEvidenceHarness
