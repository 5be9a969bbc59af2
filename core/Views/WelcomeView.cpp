// The welcome screen of an empty window.
#include "Views/WelcomeView.h"

#include <QEvent>
#include <QPainter>
#include <QVariant>

#include "App/Document/DocumentRouter.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"

namespace zoetra {

namespace {

// Builds the start screen's drop zone, its two record buttons and an optional survey card, places
// them by hand and paints the backdrop. The three button callbacks go through noting, which
// reports the command to the event sink first and then acts; recording adds the lookup of the
// installed recorder. The constructor creates the children and ends in arrange, which runs again
// on every resize. The highlight travels as the "dropTargeted" property: a change to it arrives in
// event, which passes the value on to the drop zone.
std::function<void()> noting(const char* command, std::function<void()> act) {
  return [command, act = std::move(act)] {
    ZoetraEventSink::command(QString::fromLatin1(command), QStringLiteral("button"));
    act();
  };
}

std::function<void()> recording(const char* command, WelcomeRecording source) {
  return noting(command, [source] {
    // Looked up at the press, so a recorder installed or replaced after the view was built still
    // takes effect.
    if (const auto& record = welcomeRecorder()) record(source);
  });
}

}  // namespace

std::function<void(WelcomeRecording)>& welcomeRecorder() {
  static std::function<void(WelcomeRecording)> recorder;
  return recorder;
}

WelcomeView::WelcomeView(bool highlighted, QWidget* parent) : QWidget(parent) {
  G::followTheme(*this);
  zone_ = new GDropZone(QStringLiteral("Drop a video to make a GIF"),
                        QStringLiteral("MOV, MP4 and M4V files work, including iPhone HDR clips."),
                        QStringLiteral("film.stack"), highlighted, QStringLiteral("Open Video…"),
                        noting("welcome.openVideo", [] { DocumentRouter::shared().runOpenPanel(); }), this);
  recordScreen_ =
      new GButton(QStringLiteral("Record Screen…"), QStringLiteral("rectangle.dashed.badge.record"),
                  GButtonRole::secondary, GButtonSize::medium, false,
                  recording("welcome.recordScreen", WelcomeRecording::area), this);
  recordCamera_ = new GButton(QStringLiteral("Record Camera…"), QStringLiteral("video"),
                              GButtonRole::secondary, GButtonSize::medium, false,
                              recording("welcome.recordCamera", WelcomeRecording::camera), this);
  if (const ZoetraIntegration::ViewBuilder& build = ZoetraIntegration::surveyCard()) {
    // The builder may return null, which leaves the column without a card; a built card becomes
    // this view's child and is deleted with it.
    survey_ = build();
    if (survey_) survey_->setParent(this);
  }
  // Sends a property change through event(), which uses zone_, so the zone has to exist before
  // this line.
  setProperty("dropTargeted", highlighted);
  arrange();
}

bool WelcomeView::event(QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange)
    zone_->setHighlighted(property("dropTargeted").toBool());
  return QWidget::event(event);
}

void WelcomeView::arrange() {
  const int zoneWidth = std::min(GDropZone::maxWidth, width());
  const QSize screenHint = recordScreen_->sizeHint();
  const QSize cameraHint = recordCamera_->sizeHint();
  const int buttonsHeight = std::max(screenHint.height(), cameraHint.height());
  const int buttonsWidth = screenHint.width() + buttonSpacing + cameraHint.width();
  int surveyWidth = 0;
  int surveyHeight = 0;
  if (survey_) {
    const int wanted = survey_->sizeHint().width();
    // A hint without a positive width counts as the maximum: in a view 900 wide a hint of -1 gives
    // 520, while in a view 400 wide a hint of 600 gives 400.
    surveyWidth = std::min({surveyMaxWidth, width(), wanted > 0 ? wanted : surveyMaxWidth});
    surveyHeight =
        survey_->hasHeightForWidth() ? survey_->heightForWidth(surveyWidth) : survey_->sizeHint().height();
  }
  const int total = GDropZone::zoneHeight + spacing + buttonsHeight + (survey_ ? spacing + surveyHeight : 0);
  // Goes negative when the column is taller than the view, so both ends are cut evenly: a total of
  // 340 in a height of 300 starts at -20.
  int y = (height() - total) / 2;
  zone_->setGeometry((width() - zoneWidth) / 2, y, zoneWidth, GDropZone::zoneHeight);
  y += GDropZone::zoneHeight + spacing;
  int x = (width() - buttonsWidth) / 2;
  recordScreen_->setGeometry(x, y, screenHint.width(), buttonsHeight);
  x += screenHint.width() + buttonSpacing;
  recordCamera_->setGeometry(x, y, cameraHint.width(), buttonsHeight);
  y += buttonsHeight + spacing;
  if (survey_) survey_->setGeometry((width() - surveyWidth) / 2, y, surveyWidth, surveyHeight);
}

void WelcomeView::resizeEvent(QResizeEvent*) { arrange(); }

void WelcomeView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().canvasBackdrop()); }

}  // namespace zoetra

#include "moc_WelcomeView.cpp"
