// Test kit of the document window: a window on a document model of the document test kit, from
// project JSON with injected media, and the pointer, wheel and drop input the window takes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "DesignSystem/Components/GButton.h"
#include "Document/DocumentSliceKit.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/DocumentWindowView.h"

namespace zoetra::testing {

// A window's view on `model`, which the slice kit made.
std::unique_ptr<DocumentWindowView> makeView(
    DocumentWindowSlices& model, const DocumentWindowRegions& regions = DocumentWindowRegions::shared());

struct DocumentWindowKit {
  DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  Document document;
  std::unique_ptr<DocumentWindowView> view;
  // The messages of the locate panels the model asked for.
  std::vector<QString> locatePanels;

  // `adjust` changes the model's services before the model is made (fake exporters, say).
  explicit DocumentWindowKit(const DocumentWindowRegions& regions = DocumentWindowRegions::standIns(),
                             const std::function<void(DocumentServices&)>& adjust = {}) {
    DocumentServices services = kit.services();
    if (adjust) adjust(services);
    services.openPanel = [this](const QString& message,
                                const std::vector<ContentType>&) -> std::optional<QUrl> {
      locatePanels.push_back(message);
      return std::nullopt;
    };
    model = testing::makeWindow(std::move(services));
    testing::setDocument(*model, &document);
    view = makeView(*model, regions);
    view->setGeometry(100, 80, 1280, 800);
  }

  // Loads `project` as a package's JSON, with `media` standing in for what loading would find.
  void load(const nlohmann::json& project, std::map<QString, MediaAsset> media = {}) {
    testing::load(*model, QByteArray::fromStdString(project.dump()), std::nullopt);
    if (!media.empty()) testing::setMedia(*model, std::move(media));
  }

  void show() {
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  // A left click at `point` of `widget` (its centre by default).
  static void click(QWidget& widget, std::optional<QPoint> point = std::nullopt) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, point.value_or(widget.rect().center()));
  }

  // One notch of the wheel at `point` of `widget`, up for a positive `notches`.
  static void wheel(QWidget& widget, QPoint point, int notches) {
    QWheelEvent event(point, widget.mapToGlobal(point), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
  }

  // Drags `mime` onto the window at `point` and drops it there; whether the window took the drop.
  bool drop(const QMimeData& mime, QPoint point = {640, 400}) {
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &dropped);
    return dropped.isAccepted();
  }
};

// Processes events until `done` or a generous limit, which only stops a broken test; whether done.
// A save under the sanitizers on a loaded machine takes several seconds, so the limit is minutes.
template <typename F>
bool waitFor(F done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 120'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Objects given up with deleteLater go here too, as they would in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

// The "command.used" notes of the shared sink, oldest first, each as "<command> <via>".
inline std::vector<std::string> commandNotes() {
  std::vector<std::string> notes;
  for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered()) {
    if (event.name() != QLatin1String("command.used")) continue;
    const auto& props = event.properties();
    notes.push_back(std::get<QString>(props.at(QStringLiteral("command"))).toStdString() + " " +
                    std::get<QString>(props.at(QStringLiteral("via"))).toStdString());
  }
  return notes;
}

// The first visible design-system button inside `root` titled `title`.
inline GButton* buttonTitled(QWidget& root, const QString& title) {
  for (GButton* button : root.findChildren<GButton*>()) {
    if (button->title() == title && button->isVisible()) return button;
  }
  return nullptr;
}

// A 480 × 270 landscape (sky, sun, hills) to put under canvas tools in pictures for the eye.
inline QImage pictureForTheEye() {
  QImage picture(480, 270, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 270);
  sky.setColorAt(0, QColor(70, 130, 210));
  sky.setColorAt(1, QColor(250, 200, 150));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 220, 90));
  painter.drawEllipse(QPointF(340, 90), 36, 36);
  QPainterPath hills;
  hills.moveTo(0, 270);
  hills.lineTo(0, 190);
  hills.cubicTo(120, 120, 220, 230, 330, 170);
  hills.cubicTo(400, 135, 450, 160, 480, 150);
  hills.lineTo(480, 270);
  painter.fillPath(hills, QColor(60, 130, 80));
  return picture;
}

}  // namespace zoetra::testing
