// The recording panel and its floating window.
#include "Views/Capture/RecordingHUD.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <variant>

#include "App/Model/Transport/Timecode.h"
#include "Capture/CameraRecorder.h"
#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Views/Capture/CameraPreview.h"
#include "Views/DesktopAbilities.h"

namespace zoetra {

namespace Typo = ZoetraTheme::Typography;

namespace {

constexpr std::int64_t flicksPerSecond = 705'600'000;

// A palette colour picked when painting, so a theme change recolours it.
using Role = const QColor& (ZoetraPalette::*)() const;

}  // namespace

// One line of text in a font and a palette role.
class HUDText final : public QWidget {
 public:
  HUDText(QFont font, Role role) : font_(std::move(font)), role_(role) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }
  QString text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font_);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen((G::palette().*role_)());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QFont font_;
  Role role_;
  QString text_;
};

namespace {

// The recording dot: 8 × 8 in the error colour.
class Dot final : public QWidget {
 public:
  Dot() {
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(G::palette().error());
    painter.drawEllipse(rect());
  }
};

// The camera picture's box: canvasBackdrop behind the preview, rounded by 8.
class PictureFrame final : public QWidget {
 public:
  explicit PictureFrame(CameraPreview* preview) : preview_(preview) {
    preview->setParent(this);
    G::followTheme(*this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    preview_->setGeometry(rect());
    preview_->setMask(G::continuousRect(QRectF(rect()), 8).toFillPolygon().toPolygon());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(G::continuousRect(QRectF(rect()), 8), G::palette().canvasBackdrop());
  }

 private:
  CameraPreview* preview_;
};

QHBoxLayout* rowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  row->setFixedHeight(static_cast<int>(RecordingHUD::rowHeight));
  return layout;
}

}  // namespace

qreal RecordingHUD::aspectOf(const CameraRecorder* camera) {
  if (!camera) return 16.0 / 9.0;
  const QSize size = camera->device().frameSize;
  if (size.width() >= 1 && size.height() >= 1) return double(size.width()) / size.height();
  return 16.0 / 9.0;
}

QSizeF RecordingHUD::sizeFor(const CameraRecorder* camera) {
  const qreal aspect = aspectOf(camera);
  if (!camera || !(aspect > 0)) return ZoetraDesign::Layout::recordingHUD;
  const qreal width = ZoetraDesign::Layout::recordingHUDCameraWidth;
  const qreal pictureWidth = width - 2 * pictureInset;
  return {width, pictureWidth / aspect + rowHeight + pictureInset};
}

RecordingHUD::RecordingHUD(CaptureCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator) {
  setAccessibleName(QStringLiteral("Recording"));
  G::followTheme(*this);

  countdownRow_ = new QWidget(this);
  {
    QHBoxLayout* row = rowLayout(countdownRow_);
    countdown_ = new HUDText(Typo::font(ZoetraFontFamily::monaSans, 14, Typo::Weight::semibold),
                             &ZoetraPalette::textPrimary);
    countdownCancel_ = new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::small,
                                   false, [this] { coordinator_.cancel(); });
    row->addWidget(countdown_);
    row->addStretch(1);
    row->addWidget(countdownCancel_);
  }
  recordingRow_ = new QWidget(this);
  {
    QHBoxLayout* row = rowLayout(recordingRow_);
    dot_ = new Dot;
    elapsed_ = new HUDText(Typo::font(ZoetraFontFamily::jetBrainsMono, 12, Typo::Weight::medium),
                           &ZoetraPalette::textPrimary);
    stop_ = new GButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"), GButtonRole::primary,
                        GButtonSize::small, false, [this] { coordinator_.stop(QStringLiteral("hud")); });
    // A Wayland desktop gives the key to the window with the focus alone: this panel's.
    GTooltip::attach(*stop_,
                     DesktopAbilities::of(coordinator_).stopKeyAnywhere()
                         ? QStringLiteral("Stop recording (Ctrl+Shift+2)")
                         : QStringLiteral("Stop recording (Ctrl+Shift+2 while this panel has the focus)"),
                     true);
    recordingCancel_ = new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::small,
                                   false, [this] { coordinator_.cancel(); });
    row->addWidget(dot_);
    row->addWidget(elapsed_);
    row->addStretch(1);
    row->addWidget(stop_);
    row->addWidget(recordingCancel_);
  }
  finishingRow_ = new QWidget(this);
  {
    QHBoxLayout* row = rowLayout(finishingRow_);
    spinner_ = new GSpinner;
    auto* finishing = new HUDText(Typo::font(ZoetraFontFamily::monaSans, 13, Typo::Weight::regular),
                                  &ZoetraPalette::textSecondary);
    finishing->setText(QStringLiteral("Finishing…"));
    row->addWidget(spinner_);
    row->addWidget(finishing);
    row->addStretch(1);
  }
  picture_ = new CameraPreview;
  picture_->setAccessibleName(QStringLiteral("Camera preview"));
  pictureFrame_ = new PictureFrame(picture_);
  pictureFrame_->setParent(this);

  // The clock shows hundredths: read once a second it would stand a whole second behind the
  // recording before each jump. Thirty readings a second keep it with the recording.
  tick_.setInterval(std::chrono::milliseconds(33));
  connect(&tick_, &QTimer::timeout, this, &RecordingHUD::showElapsed);
  connect(&coordinator_, &CaptureCoordinator::stateChanged, this, &RecordingHUD::sync);
  connect(&coordinator_, &CaptureCoordinator::ticked, this, &RecordingHUD::sync);
  connect(&coordinator_, &CaptureCoordinator::heldChanged, this, &RecordingHUD::sync);
  connect(&coordinator_, &CaptureCoordinator::settingsChanged, this, &RecordingHUD::sync);
  connect(&coordinator_, &CaptureCoordinator::cameraChanged, this, &RecordingHUD::sync);
  sync();
}

GButton* RecordingHUD::cancelButton() const {
  if (countdownRow_->isVisibleTo(this)) return countdownCancel_;
  if (recordingRow_->isVisibleTo(this)) return recordingCancel_;
  return nullptr;
}

bool RecordingHUD::dotShown() const { return recordingRow_->isVisibleTo(this); }

QString RecordingHUD::rowText() const {
  if (countdownRow_->isVisibleTo(this)) return countdown_->text();
  if (recordingRow_->isVisibleTo(this)) return elapsed_->text();
  if (finishingRow_->isVisibleTo(this)) return QStringLiteral("Finishing…");
  return {};
}

void RecordingHUD::sync() {
  const CaptureCoordinator::State& state = coordinator_.state();
  const auto* countdown = std::get_if<CaptureCoordinator::Countdown>(&state);
  const auto* recording = std::get_if<CaptureCoordinator::Recording>(&state);
  const bool finishing = std::holds_alternative<CaptureCoordinator::Finishing>(state);
  if (countdown) countdown_->setText(QStringLiteral("Recording in %1…").arg(countdown->count));
  if (recording) showElapsed();
  if (recording && !coordinator_.held()) {
    if (!tick_.isActive()) tick_.start();
  } else {
    tick_.stop();
  }
  countdownRow_->setVisible(countdown != nullptr);
  recordingRow_->setVisible(recording != nullptr);
  finishingRow_->setVisible(finishing);

  CameraRecorder* camera = coordinator_.recordingCamera();
  const QSizeF size = sizeFor(camera);
  const QSize whole(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  setFixedSize(whole);
  for (QWidget* row : {countdownRow_, recordingRow_, finishingRow_})
    row->setGeometry(0, 0, whole.width(), static_cast<int>(rowHeight));
  if (camera) {
    const qreal pictureWidth = size.width() - 2 * pictureInset;
    pictureFrame_->setGeometry(
        QRectF(pictureInset, rowHeight, pictureWidth, pictureWidth / aspectOf(camera)).toAlignedRect());
    picture_->setSession(camera->sharedSession());
    picture_->setMirrored(coordinator_.settings().mirrorCamera);
    pictureFrame_->show();
  } else {
    picture_->setSession(nullptr);
    pictureFrame_->hide();
  }
}

void RecordingHUD::showElapsed() {
  // The movie's length: while Quit holds the recording nothing more goes into it.
  const auto elapsed = std::chrono::duration<double>(coordinator_.recorded()).count();
  elapsed_->setText(Timecode::clock(std::llround(elapsed * flicksPerSecond)));
}

void RecordingHUD::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.fillPath(G::continuousRect(bounds, cornerRadius), G::palette().surfaceElevated());
  G::strokeInside(painter, bounds, cornerRadius, G::palette().border());
}

void RecordingHUD::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void RecordingHUD::mouseMoveEvent(QMouseEvent* event) {
  if (!dragOffset_) return QWidget::mouseMoveEvent(event);
  window()->move(event->globalPosition().toPoint() - *dragOffset_);
}

void RecordingHUD::mouseReleaseEvent(QMouseEvent* event) {
  dragOffset_.reset();
  QWidget::mouseReleaseEvent(event);
}

RecordingHUDPanel::RecordingHUDPanel(CaptureCoordinator& coordinator)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      coordinator_(coordinator),
      hud_(new RecordingHUD(coordinator, this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Recording"));
  const bool translucent = GTooltipPresenter::compositingAvailable();
  if (translucent) setAttribute(Qt::WA_TranslucentBackground);
  // The panel keeps the size it was made with, a camera recording's from its first countdown step;
  // the view inside follows the state.
  const CameraRecorder* camera =
      coordinator.recordingSource() == QLatin1String("camera") ? coordinator.camera() : nullptr;
  const QSizeF exact = RecordingHUD::sizeFor(camera);
  const QSize size(static_cast<int>(std::ceil(exact.width())), static_cast<int>(std::ceil(exact.height())));
  setFixedSize(size);
  if (!translucent)
    setMask(QRegion(G::continuousRect(QRectF(QPointF(0, 0), QSizeF(size)), RecordingHUD::cornerRadius)
                        .toFillPolygon()
                        .toPolygon()));
}

void RecordingHUDPanel::closeEvent(QCloseEvent* event) {
  // The panel is the recording's one sure way to stop (a tray or the stop key may be missing):
  // closed from the window manager it ends the recording as its Stop button does, the movie kept,
  // rather than leave it running with nothing on screen.
  if (std::holds_alternative<CaptureCoordinator::Recording>(coordinator_.state()))
    coordinator_.stop(QStringLiteral("hud"));
  else if (std::holds_alternative<CaptureCoordinator::Countdown>(coordinator_.state()))
    coordinator_.cancel();
  QWidget::closeEvent(event);
}

QPoint RecordingHUDPanel::placement(const QRect& available, const QSize& size) {
  return {available.left() + (available.width() - size.width()) / 2, available.top() + 12};
}

bool RecordingHUDPanel::eventFilter(QObject* watched, QEvent* event) {
  // Without a window manager nothing hands a clicked window the focus: the panel takes it itself.
  if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && !isActiveWindow())
    activateWindow();
  return QWidget::eventFilter(watched, event);
}

uint32_t RecordingHUDPanel::present() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(placement(screen->availableGeometry(), size()));
  show();
  if (QWindow* window = windowHandle()) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
  }
  return static_cast<uint32_t>(winId());
}

}  // namespace zoetra

#include "moc_RecordingHUD.cpp"
