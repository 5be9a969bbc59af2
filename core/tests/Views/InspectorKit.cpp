// The inspector panels' test kit: fixture models, panels at column width, drivers and pictures.
#include "Views/InspectorKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GSlider.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra::testkit {

namespace {

void turn() {
  QCoreApplication::processEvents();
  // Panels a tab change let go of are deleted later; a test loop never returns to an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace

InspectorFixture::InspectorFixture(InspectorTab tab, const std::vector<TrackRow>& tracks,
                                   const nlohmann::json& assets) {
  testing::open(*model_, testing::projectOf(tracks, assets), &document_);
  kit_.applied.clear();
  showHost(tab);
}

InspectorFixture::InspectorFixture(NoProject, InspectorTab tab) { showHost(tab); }

std::unique_ptr<DocumentWindowSlices> InspectorFixture::makeModel() {
  DocumentServices services = kit_.services();
  services.openPanel = [this](const QString& message,
                              const std::vector<ContentType>&) -> std::optional<QUrl> {
    locatePanels.push_back(message);
    return std::nullopt;
  };
  return testing::makeWindow(std::move(services));
}

void InspectorFixture::showHost(InspectorTab tab) {
  model_->panels().chooseInspectorTab(tab);
  host_ = std::make_unique<InspectorHost>(*model_, *model_, *model_, *model_);
  host_->resize(columnWidth, columnHeight);
  host_->show();
  settle();
}

InspectorPanel* InspectorFixture::panel() const { return qobject_cast<InspectorPanel*>(host_->panel()); }

std::vector<nlohmann::json> InspectorFixture::takeSent() {
  std::vector<nlohmann::json> ops;
  for (const DocumentKit::Applied& each : kit_.applied) ops.push_back(each.op);
  kit_.applied.clear();
  return ops;
}

void InspectorFixture::apply(const nlohmann::json& op) {
  testing::apply(*model_, op);
  kit_.applied.clear();
  settle();
}

void InspectorFixture::settle() {
  turn();
  if (InspectorPanel* shown = panel(); shown && shown->rebuildPending()) turn();
  // A widget shown by a run asks each layout above it in turn, one turn of the loop per level.
  for (int level = 0; level < 8; ++level) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

void click(QWidget& widget, std::optional<QPoint> at, Qt::KeyboardModifiers keys) {
  // QTest's events also set the keyboard state the application reports.
  QTest::mouseClick(&widget, Qt::LeftButton, keys, at.value_or(widget.rect().center()));
  turn();
}

void typeWithoutCommit(GStepperField& stepper, const QString& text) {
  QLineEdit& entry = stepper.entry();
  entry.setFocus();
  entry.selectAll();
  QTest::keyClicks(&entry, text);
}

void type(GStepperField& stepper, const QString& text) {
  typeWithoutCommit(stepper, text);
  QTest::keyClick(&stepper.entry(), Qt::Key_Return);
  turn();
}

void drag(GSlider& slider, double from, double to, int steps, const std::function<void()>& between) {
  const double width = slider.width();
  const double y = slider.trackRow().center().y();
  auto xOf = [&](double value) { return slider.model().knobLeft(width, value) + SliderModel::knob / 2; };
  sendMouse(slider, QEvent::MouseButtonPress, {xOf(from), y}, Qt::LeftButton, Qt::LeftButton);
  turn();
  for (int i = 1; i <= steps; ++i) {
    const double value = from + (to - from) * i / steps;
    // The widget may have been replaced by a run; a drag only goes on on the one pressed.
    sendMouse(slider, QEvent::MouseMove, {xOf(value), y}, Qt::NoButton, Qt::LeftButton);
    turn();
    if (between) between();
  }
  sendMouse(slider, QEvent::MouseButtonRelease, {xOf(to), y}, Qt::LeftButton, Qt::NoButton);
  turn();
}

void choose(GSelect& select, const QString& title) {
  select.setOpen(true);
  turn();
  GSelectMenu* menu = select.menu();
  ASSERT_NE(menu, nullptr) << "the select did not open";
  for (QAbstractButton* row : menu->rows()) {
    if (auto* named = dynamic_cast<GAccessibleControl*>(row); named && named->accessibleName() == title) {
      row->click();
      turn();
      return;
    }
  }
  FAIL() << "no option titled " << title.toStdString();
}

QImage picture(InspectorHost& host, const QString& name, bool dark) {
  ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
  // Tall enough for the whole panel: the picture shows it all rather than the scrolled part.
  QWidget& content = *host.scrollView().content();
  const int needed =
      content.hasHeightForWidth() ? content.heightForWidth(host.width()) : content.sizeHint().height();
  if (needed > host.height()) host.resize(host.width(), needed);
  turn();
  turn();
  const QImage image = grab(host);
  image.save(artefactPath(name + (dark ? "-dark.png" : "-light.png")));
  // The column in this theme's colour below the panel, and every row of the panel whole at its width.
  EXPECT_TRUE(
      sameColour(image.pixelColor(1, image.height() - 2), ZoetraThemeManager::shared().palette().panel()))
      << name.toStdString();
  EXPECT_TRUE(drawnWhole(host)) << name.toStdString();
  return image;
}

}  // namespace zoetra::testkit
