// The New Recording window's content.
#include "Views/Capture/CaptureSourcePicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "Capture/CameraRecorder.h"
#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/Capture/AreaSelector.h"
#include "Views/Capture/CameraPreview.h"
#include "Views/DesktopAbilities.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace Typo = ZoetraTheme::Typography;
using Permission = CaptureCoordinator::Permission;

namespace {

constexpr int margin = 24;
constexpr int blockSpacing = 16;
constexpr int rowSpacing = 8;
constexpr int contentWidth = static_cast<int>(ZoetraDesign::Layout::captureWindow.width()) - 2 * margin;

// The stop item stands in the tray: a Linux desktop has no menu bar of ours, least of all when the
// recording starts from the start window.
const QString hint = QStringLiteral(
    "Stop with Ctrl+Shift+2, the tray, or the floating panel. The recording opens as a new project.");
// A Wayland desktop has no key for us to take while other applications have the focus.
const QString sharedHint =
    QStringLiteral("Stop with the tray or the floating panel. The recording opens as a new project.");
// Nor does it show us the clicks made in other applications' windows.
const QString clicksUnseen = QStringLiteral("Wayland doesn't show Zoetra the clicks in other apps.");

// The permission rows; only what X11 can report undecided or denied reaches them.
struct PermissionRow {
  GBadgeTone tone;
  QString title;
  QString message;
  bool continues;  // a "Continue" button; denied rows have none, there is no settings page to open
};

std::optional<PermissionRow> permissionRow(bool camera, Permission permission) {
  if (permission == Permission::granted) return std::nullopt;
  const bool undecided = permission == Permission::notDetermined;
  if (!camera && undecided)
    return PermissionRow{GBadgeTone::info,
                         QStringLiteral("Zoetra needs your permission to record the screen"),
                         QStringLiteral("The system asks once, and may ask you to reopen Zoetra. Recordings "
                                        "stay on this computer."),
                         true};
  if (!camera)
    return PermissionRow{
        GBadgeTone::warning, QStringLiteral("Screen recording is off"),
        QStringLiteral("Turn Zoetra on in system settings › Privacy & Security, then come back."), false};
  if (undecided)
    return PermissionRow{
        GBadgeTone::info, QStringLiteral("Zoetra needs your permission to use the camera"),
        QStringLiteral("The system asks once. Zoetra records only while you're recording, and "
                       "the video stays on this computer."),
        true};
  return PermissionRow{
      GBadgeTone::warning, QStringLiteral("Camera access is off"),
      QStringLiteral("Zoetra can't open the camera. Add your user to the video group, then log "
                     "out and back in."),
      false};
}

// The live preview's box: the camera's picture, or why there is none.
class PreviewBox final : public QWidget {
 public:
  PreviewBox() {
    setFixedSize(contentWidth, static_cast<int>(ZoetraDesign::Layout::capturePreviewHeight));
    G::followTheme(*this);
    picture_ = new CameraPreview(this);
    picture_->setAccessibleName(QStringLiteral("Camera preview"));
    picture_->setGeometry(rect().adjusted(1, 1, -1, -1));
    text_ = new InspectorText(Typo::UI::body(), [](const ZoetraPalette& p) { return p.textSecondary(); });
    text_->setParent(this);
    text_->setGeometry(rect().adjusted(16, 16, -16, -16));
  }

  CameraPreview& picture() const { return *picture_; }
  InspectorText& text() const { return *text_; }

  void show(CameraRecorder* camera, const std::optional<QString>& error, bool mirrored) {
    picture_->setSession(camera ? camera->sharedSession() : nullptr);
    picture_->setMirrored(mirrored);
    picture_->setVisible(camera != nullptr);
    text_->setText(error.value_or(QStringLiteral("Starting the camera…")));
    text_->setVisible(camera == nullptr);
    // Centred as a block: the text's own lines are laid out from the top.
    const int height = text_->heightForWidth(width() - 32);
    text_->setGeometry(16, std::max(16, (this->height() - height) / 2), width() - 32, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(G::continuousRect(bounds, 8), G::palette().canvasBackdrop());
    G::strokeInside(painter, bounds, 8, G::palette().border());
  }

 private:
  CameraPreview* picture_;
  InspectorText* text_;
};

}  // namespace

CaptureSourcePicker::CaptureSourcePicker(CaptureCoordinator& coordinator, CaptureSource initial,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator), source_(initial), close_(std::move(close)) {
  G::followTheme(*this);
  new ScreenNameReporter(this, QStringLiteral("capture"));
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(margin, margin, margin, margin);
  stack_->setSpacing(blockSpacing);

  auto* heading = new InspectorText(
      Typo::UI::title(), [](const ZoetraPalette& p) { return p.textPrimary(); }, true);
  heading->setText(QStringLiteral("New Recording"));
  stack_->addWidget(heading);

  QList<GSegmented::Option> choices;
  for (CaptureSource source : CaptureSources::all)
    choices.push_back({CaptureSources::rawValue(source), CaptureSources::segmentTitle(source)});
  segments_ = new GSegmented(QStringLiteral("Source"), CaptureSources::rawValue(source_), choices, false);
  connect(segments_, &GSegmented::selectionWritten, this, [this](const QVariant& value) {
    if (const auto source = CaptureSources::fromRawValue(value.toString())) chooseSource(*source);
  });
  stack_->addWidget(segments_, 0, Qt::AlignLeft);

  options_ = new QWidget;
  auto* optionsLayout = new QVBoxLayout(options_);
  optionsLayout->setContentsMargins(0, 0, 0, 0);
  optionsLayout->setSpacing(rowSpacing);
  stack_->addWidget(options_);
  stack_->addStretch(1);

  cancel_ =
      new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::medium, false, [this] {
        coordinator_.eventSink().note(
            ZoetraEvent::command(QStringLiteral("capture.windowCancel"), QStringLiteral("button")));
        if (close_) close_();
      });
  primary_ = new GButton(CaptureSources::primaryTitle(source_), QStringLiteral("record.circle"),
                         GButtonRole::primary, GButtonSize::medium, false, [this] { start(); });
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(primary_);
  stack_->addLayout(buttons);

  connect(&coordinator_, &CaptureCoordinator::stateChanged, this, &CaptureSourcePicker::sync);
  connect(&coordinator_, &CaptureCoordinator::settingsChanged, this, &CaptureSourcePicker::sync);
  connect(&coordinator_, &CaptureCoordinator::cameraChanged, this, &CaptureSourcePicker::sync);
  connect(&coordinator_, &CaptureCoordinator::cameraErrorChanged, this, &CaptureSourcePicker::sync);
  sync();
}

void CaptureSourcePicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    cameras_ = CameraRecorder::devices();
  }
  if (!isAncestorOf(QApplication::focusWidget())) keysPlaced_ = false;
  sync();
}

// The default button starts with the keys: Return, which a focused button keeps for itself as it
// does everywhere, starts the recording at once. The button can still be disabled when the window shows (the
// coordinator busy with what came before), and the keys then wait for it rather than settle on
// whichever control comes first.
void CaptureSourcePicker::placeKeysOnPrimary() {
  if (keysPlaced_ || !isVisible() || !primary_->isEnabled()) return;
  keysPlaced_ = true;
  primary_->setFocus(Qt::OtherFocusReason);
}

void CaptureSourcePicker::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().panel()); }

void CaptureSourcePicker::keyPressEvent(QKeyEvent* event) {
  // What no control kept: Return is the default button's (a focused push button presses itself
  // first), Escape the Cancel button's.
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
    if (primary_->isEnabled()) start();
    return;
  }
  if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    cancel_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CaptureSourcePicker::chooseSource(CaptureSource source) {
  coordinator_.eventSink().note(
      ZoetraEvent::viewChanged(QStringLiteral("capture_source"), CaptureSources::rawValue(source)));
  if (source == source_) return;
  source_ = source;
  sync();
}

std::optional<CameraDevice> CaptureSourcePicker::selectedCamera() const {
  if (cameras_.empty()) return std::nullopt;
  const std::optional<QString>& stored = coordinator_.settings().cameraID;
  for (const CameraDevice& camera : cameras_)
    if (stored && camera.uniqueID == *stored) return camera;
  return cameras_.front();
}

bool CaptureSourcePicker::permitted() const {
  const Permission permission =
      source_ == CaptureSource::camera ? coordinator_.cameraPermission() : coordinator_.screenPermission();
  return permission == Permission::granted;
}

void CaptureSourcePicker::sync() {
  segments_->setSelection(CaptureSources::rawValue(source_));
  syncBanners();
  rebuildOptions();
  syncPreviewBox();
  primary_->setTitle(CaptureSources::primaryTitle(source_));
  primary_->setEnabled(permitted() && !coordinator_.isBusy() &&
                       !(source_ == CaptureSource::camera && cameras_.empty()));
  placeKeysOnPrimary();

  const PreviewKey key = previewKey();
  if (previewKey_ != key) {
    previewKey_ = key;
    const std::uint64_t generation = ++previewGeneration_;
    QTimer::singleShot(0, this, [this, generation] { runPreview(generation); });
  }
}

void CaptureSourcePicker::syncBanners() {
  const auto* failed = std::get_if<CaptureCoordinator::Failed>(&coordinator_.state());
  if (!failed || !failure_ || failureShown_ != failed->message) {
    delete failure_;
    failure_ = nullptr;
    if (failed) {
      failureShown_ = failed->message;
      failure_ = new GBanner(QStringLiteral("The recording didn't work"), failed->message,
                             GBadgeTone::warning, std::nullopt, {}, [this] {
                               coordinator_.eventSink().note(ZoetraEvent::command(
                                   QStringLiteral("capture.dismissFailure"), QStringLiteral("button")));
                               coordinator_.dismissFailure();
                             });
      stack_->insertWidget(2, failure_);
    }
  }

  const bool camera = source_ == CaptureSource::camera;
  const Permission permission = camera ? coordinator_.cameraPermission() : coordinator_.screenPermission();
  const int shown =
      permission == Permission::granted ? 0 : (camera ? 2 : 0) + (permission == Permission::denied ? 2 : 1);
  if (shown == permissionShown_) return;
  permissionShown_ = shown;
  delete permission_;
  permission_ = nullptr;
  const std::optional<PermissionRow> row = permissionRow(camera, permission);
  if (!row) return;
  std::optional<QString> action;
  std::function<void()> run;
  if (row->continues) {
    action = QStringLiteral("Continue");
    run = [this] { request(); };
  }
  permission_ = new GBanner(row->title, row->message, row->tone, action, run);
  stack_->insertWidget(failure_ ? 3 : 2, permission_);
}

void CaptureSourcePicker::rebuildOptions() {
  // Only the camera's options depend on the cameras and their permission.
  const bool camera = source_ == CaptureSource::camera;
  const OptionsKey key{source_, camera && !cameras_.empty(),
                       camera && coordinator_.cameraPermission() == Permission::granted};
  if (optionsShown_ == key) return;
  optionsShown_ = key;
  auto* layout = static_cast<QVBoxLayout*>(options_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  previewBox_ = nullptr;

  const auto edit = [this](const std::function<void(CaptureSettings&)>& change) {
    CaptureSettings settings = coordinator_.settings();
    change(settings);
    coordinator_.setSettings(settings);
  };
  const auto checkbox = [&](const QString& title, bool CaptureSettings::*field) {
    auto* box = new GCheckbox(title, coordinator_.settings().*field);
    connect(box, &GCheckbox::isOnChanged, this,
            [edit, field](bool on) { edit([&](CaptureSettings& s) { s.*field = on; }); });
    layout->addWidget(box);
  };

  if (source_ == CaptureSource::camera) {
    if (cameras_.empty()) {
      layout->addWidget(new GStatusLine(QStringLiteral("No camera is connected."), GBadgeTone::neutral));
    } else {
      if (key.granted) {
        previewBox_ = new PreviewBox;
        layout->addWidget(previewBox_);
      }
      QList<GSelectOption> options;
      for (const CameraDevice& camera : cameras_)
        options.push_back({camera.uniqueID, camera.name, {}, {}, {}});
      const std::optional<CameraDevice> selected = selectedCamera();
      auto* select =
          new GSelect(QStringLiteral("Camera"), selected ? selected->uniqueID : QString(), options);
      connect(select, &GSelect::selectionWritten, this, [edit](const QVariant& value) {
        edit([&](CaptureSettings& s) { s.cameraID = value.toString(); });
      });
      layout->addWidget(new GInspectorRow(QStringLiteral("Camera"), select));
      checkbox(QStringLiteral("Mirror"), &CaptureSettings::mirrorCamera);
    }
  } else {
    QList<GSelectOption> rates;
    for (int fps : {10, 15, 24, 30, 60})
      rates.push_back({fps, QStringLiteral("%1 fps").arg(fps), {}, {}, {}});
    auto* select = new GSelect(QStringLiteral("Frame rate"), coordinator_.settings().fps, rates);
    connect(select, &GSelect::selectionWritten, this,
            [edit](const QVariant& value) { edit([&](CaptureSettings& s) { s.fps = value.toInt(); }); });
    layout->addWidget(new GInspectorRow(QStringLiteral("Frame rate"), select));
    checkbox(QStringLiteral("Show the pointer"), &CaptureSettings::showsCursor);
    if (!DesktopAbilities::of(coordinator_).seesOtherClicks()) {
      // Offered off and out of reach, the setting kept as it is for an X11 session.
      auto* box = new GCheckbox(QStringLiteral("Highlight clicks"), false);
      box->setEnabled(false);
      layout->addWidget(box);
      layout->addWidget(new GStatusLine(clicksUnseen, GBadgeTone::neutral));
    } else {
      checkbox(QStringLiteral("Highlight clicks"), &CaptureSettings::highlightsClicks);
    }
  }
  auto* stopAfter = new GStepperField(QStringLiteral("Stop after"), coordinator_.settings().maxDuration,
                                      StepperModel{1, 600, 5}, QStringLiteral("s"));
  connect(stopAfter, &GStepperField::valueWritten, this, [edit](qint64 value) {
    edit([&](CaptureSettings& s) { s.maxDuration = static_cast<int>(value); });
  });
  layout->addWidget(new GInspectorRow(QStringLiteral("Stop after"), stopAfter));
  checkbox(QStringLiteral("Count down 3-2-1"), &CaptureSettings::countdown);
  auto* line = new GStatusLine(DesktopAbilities::of(coordinator_).stopKeyAnywhere() ? hint : sharedHint,
                               GBadgeTone::neutral);
  layout->addWidget(line);
}

void CaptureSourcePicker::syncPreviewBox() {
  if (auto* box = static_cast<PreviewBox*>(previewBox_))
    box->show(coordinator_.camera(), coordinator_.cameraError(), coordinator_.settings().mirrorCamera);
}

CaptureSourcePicker::PreviewKey CaptureSourcePicker::previewKey() const {
  const std::optional<CameraDevice> camera = selectedCamera();
  return {source_, camera ? std::optional<QString>(camera->uniqueID) : std::nullopt,
          coordinator_.cameraPermission() == Permission::granted, permissionTick_};
}

void CaptureSourcePicker::runPreview(std::uint64_t generation) {
  // A later key has its own run.
  if (generation != previewGeneration_ || !previewKey_) return;
  const std::optional<CameraDevice> camera = selectedCamera();
  if (previewKey_->source == CaptureSource::camera && previewKey_->granted && camera) {
    coordinator_.previewCamera(*camera);
  } else if (!coordinator_.isBusy() && !coordinator_.cameraClaimed()) {
    coordinator_.releaseCamera();
  }
}

void CaptureSourcePicker::start() {
  if (!primary_->isEnabled()) return;
  switch (source_) {
    case CaptureSource::area: {
      CaptureCoordinator& coordinator = coordinator_;
      if (close_) close_();
      AreaSelector::show(coordinator);
      return;
    }
    case CaptureSource::picker: {
      QPointer<CaptureCoordinator> coordinator(&coordinator_);
      if (close_) close_();
      QTimer::singleShot(0, coordinator, [coordinator] {
        if (coordinator) coordinator->recordPicked();
      });
      return;
    }
    case CaptureSource::camera:
      if (const std::optional<CameraDevice> camera = selectedCamera()) {
        coordinator_.recordCamera(*camera);
        if (close_) close_();
      }
      return;
  }
}

void CaptureSourcePicker::request() {
  const bool camera = source_ == CaptureSource::camera;
  ZoetraEventSink& sink = coordinator_.eventSink();
  sink.note(ZoetraEvent::permissionAction(camera ? QStringLiteral("camera") : QStringLiteral("screen"),
                                          QStringLiteral("continue")));
  if (camera) {
    requestCamera();
    return;
  }
  const bool granted = coordinator_.requestScreenPermission();
  sink.note(ZoetraEvent::permissionAction(QStringLiteral("screen"),
                                          granted ? QStringLiteral("granted") : QStringLiteral("requested")));
  ++permissionTick_;
  permissionShown_ = -1;
  sync();
}

QCoro::Task<> CaptureSourcePicker::requestCamera() {
  QPointer<CaptureSourcePicker> self(this);
  CaptureCoordinator* coordinator = &coordinator_;
  const bool granted = co_await coordinator->requestCameraPermission();
  if (!self) co_return;
  coordinator_.eventSink().note(ZoetraEvent::permissionAction(
      QStringLiteral("camera"), granted ? QStringLiteral("granted") : QStringLiteral("denied")));
  ++permissionTick_;
  cameras_ = CameraRecorder::devices();
  permissionShown_ = -1;
  optionsShown_.reset();
  sync();
}

}  // namespace zoetra
