// The window snapshot: choosing the window, composing its picture and writing both files.
#include "Views/WindowSnapshot.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>
#include <system_error>

#include "App/Document/WindowRegistry.h"
#include "Base/WindowTitle.h"
#include "Base/WriteAtomically.h"
#include "Integration/HarnessHooks.h"

namespace zoetra {

namespace Harness = ZoetraEvidenceHarness;

namespace {

// Chooses one application window, paints it and whatever floats over it into a single image, and
// writes that as a PNG with a JSON description beside it. writeSnapshot drives the work:
// snapshotWindow picks the window, widgetOf finds the widget behind it, composeSnapshot paints,
// and snapshotSidecar lists scroll areas and visible windows. Without an image it goes straight to
// quit. installWindowSnapshots hands the writer and a window namer to the harness.
const QString recordingWindowTitle = QStringLiteral("New Recording");

QWidget* widgetOf(const QWindow* window) {
  // A widget whose native window is not made yet has a null handle, so a null argument would match
  // it in the loop below.
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

std::vector<Harness::ApplicationWindow> visibleWindows() {
  std::vector<Harness::ApplicationWindow> windows = Harness::applicationWindows();
  std::erase_if(windows, [](const Harness::ApplicationWindow& entry) { return !entry.visible; });
  return windows;
}

QWindow* firstTitled(const std::function<bool(const QString&)>& matches) {
  for (const Harness::ApplicationWindow& entry : visibleWindows()) {
    if (matches(entry.title)) return entry.window;
  }
  return nullptr;
}

QWindow* firstDocumentWindow() {
  const WindowRegistry& registry = WindowRegistry::shared();
  for (const Harness::ApplicationWindow& entry : visibleWindows()) {
    if (registry.windowShowing(entry.window)) return entry.window;
  }
  return nullptr;
}

// Tooltips and popups in window order, then the modal dialog open on `window`.
std::vector<QWidget*> overlaysOf(const QWidget& window) {
  std::vector<QWidget*> overlays;
  QWidget* sheet = nullptr;
  for (QWindow* handle : QGuiApplication::topLevelWindows()) {
    QWidget* widget = widgetOf(handle);
    if (!widget || widget == &window || !widget->isVisible()) continue;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::ToolTip || type == Qt::Popup) {
      overlays.push_back(widget);
    } else if (auto* dialog = qobject_cast<QDialog*>(widget); !sheet && dialog && dialog->isModal() &&
                                                              dialog->parentWidget() &&
                                                              dialog->parentWidget()->window() == &window) {
      // Held back instead of pushed, so the dialog lands last in the list and is painted over
      // tooltips and popups. Only the first match is taken.
      sheet = dialog;
    }
  }
  if (sheet) overlays.push_back(sheet);
  return overlays;
}

void collectScrollAreas(const QWidget& view, nlohmann::json& entries) {
  // An area without a widget has no document height to report, but its children are still
  // searched. Content 900 high, scrolled by 120 in a viewport of 300, gives clip_y 120, clip_h 300
  // and doc_h 900.
  if (const auto* area = qobject_cast<const QScrollArea*>(&view); area && area->widget()) {
    entries.push_back({{"clip_y", area->verticalScrollBar()->value()},
                       {"clip_h", area->viewport()->height()},
                       {"doc_h", area->widget()->height()},
                       {"flipped", 1}});
  }
  for (QObject* child : view.children()) {
    if (const auto* widget = qobject_cast<const QWidget*>(child)) collectScrollAreas(*widget, entries);
  }
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty array stands for failure; writeSnapshot then skips the PNG and still writes the
  // sidecar.
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

// Snapshot files are evidence for a script; one that cannot be written is simply missing.
void writeIgnoringFailure(const QString& path, const QByteArray& bytes) {
  try {
    writeAtomically(path, bytes);
  } catch (const std::system_error&) {
    // The missing file is the report: the script that asked for it finds none.
  }
}

}  // namespace

QWindow* snapshotWindow(const Environment& environment) {
  const QString wanted = environmentValue(environment, QStringLiteral("ZOETRA_SNAPSHOT_WINDOW"));
  // Every title contains the empty string, so without this check an empty value would pick the
  // first visible window. A name that matches nothing falls through to the next rules.
  if (!wanted.isEmpty()) {
    if (QWindow* window =
            firstTitled([&](const QString& title) { return title.contains(wanted, Qt::CaseInsensitive); }))
      return window;
  }
  // Presence alone counts here; the variable's value is not read.
  if (environment.contains(QStringLiteral("ZOETRA_CAPTURE_WINDOW"))) {
    if (QWindow* window = firstTitled([](const QString& title) { return title == recordingWindowTitle; }))
      return window;
  }
  if (QWindow* window = firstDocumentWindow()) return window;
  return QGuiApplication::focusWindow();
}

QImage composeSnapshot(QWidget& window) {
  const QPixmap base = window.grab();
  // The width check also guards the division that yields the scale.
  if (base.isNull() || window.width() <= 0) return {};
  QImage image = base.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Drawn in pixels from here on: L pixels to a window unit.
  image.setDevicePixelRatio(1);
  // Pixels per window unit: a grab 1600 pixels wide of a window 800 wide gives 2, so an overlay of
  // 100 by 50 at offset (10, 20) is drawn 200 by 100 at (20, 40).
  const qreal scale = qreal(image.width()) / window.width();
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (QWidget* overlay : overlaysOf(window)) {
    const QPixmap picture = overlay->grab();
    if (picture.isNull()) continue;
    const QPoint offset = overlay->mapToGlobal(QPoint(0, 0)) - origin;
    // The source rectangle covers the overlay's picture in its own pixels, so one grabbed at
    // another device pixel ratio is scaled to fit the window's.
    painter.drawPixmap(
        QRectF(scale * offset.x(), scale * offset.y(), scale * overlay->width(), scale * overlay->height()),
        picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
  }
  // The painter outlives the return statement's use of the image, so painting has to be ended
  // before that.
  painter.end();
  return image;
}

nlohmann::json snapshotSidecar(QWidget& content, const QString& title) {
  nlohmann::json scrollViews = nlohmann::json::array();
  collectScrollAreas(content, scrollViews);
  nlohmann::json visible = nlohmann::json::array();
  for (const Harness::ApplicationWindow& entry : visibleWindows()) {
    visible.push_back(
        (entry.title + QStringLiteral(" (") + entry.className + QLatin1Char(')')).toStdString());
  }
  return {{"captured", title.toStdString()}, {"scroll_views", scrollViews}, {"visible_windows", visible}};
}

void writeSnapshot(const QUrl& url, const Environment& environment, const std::function<void()>& quit) {
  QWindow* window = snapshotWindow(environment);
  QWidget* content = widgetOf(window);
  const QImage image = content ? composeSnapshot(*content) : QImage();
  // An image exists only if the widget does, and the widget only if the window does, so past this
  // check both can be dereferenced.
  if (image.isNull()) {
    quit();
    return;
  }
  const QString path = url.toLocalFile();
  if (const QByteArray png = pngBytes(image); !png.isEmpty()) writeIgnoringFailure(path, png);
  const nlohmann::json sidecar = snapshotSidecar(*content, WindowTitle::titleOf(*window));
  writeIgnoringFailure(path + QStringLiteral(".json"), QByteArray::fromStdString(sidecar.dump(2)));
  const auto keep = environment.find(QStringLiteral("ZOETRA_SNAPSHOT_QUIT"));
  if (keep == environment.end() || keep->second != QLatin1String("0")) quit();
}

void installWindowSnapshots() {
  Harness::snapshotWriter() = writeSnapshot;
  Harness::windowNamer() = [](QWindow* window) {
    // Prefers the widget's class, since the QWindow behind a widget is of a class of Qt's own; a
    // window without a widget is named by its own class.
    const QWidget* widget = widgetOf(window);
    return widget ? Harness::unqualifiedClassName(*widget) : Harness::unqualifiedClassName(*window);
  };
}

}  // namespace zoetra
