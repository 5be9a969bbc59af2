// The canvas area's layers, its corner bars and its drops.
#include "Views/Canvas/CanvasArea.h"

#include <QPainter>

#include "App/Model/CropSession.h"
#include "App/Model/DocumentWindowSlices.h"
#include "App/Model/ExportJobs.h"
#include "App/Model/MediaFiles.h"
#include "App/Model/TransportSlice.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Media/ImageDrop.h"
#include "Playback/PreviewController.h"
#include "Views/Canvas/CanvasCornerBars.h"
#include "Views/Canvas/CanvasGeometry.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/CropBar.h"
#include "Views/Canvas/CropOverlay.h"
#include "Views/Canvas/EyedropperOverlay.h"
#include "Views/Canvas/MaskEditor.h"
#include "Views/Canvas/PreviewCanvasView.h"
#include "Views/Canvas/TransformGizmo.h"
#include "Views/Drops/DropTarget.h"
#include "Views/Drops/WindowDrop.h"

namespace zoetra {

CanvasArea::CanvasArea(DocumentWindowSlices& model, QWidget* parent)
    : QWidget(parent),
      model_(&model),
      leftCorner_(CanvasGeometry::initialLeftCorner),
      rightCorner_(CanvasGeometry::initialRightCorner) {
  setObjectName(QString::fromLatin1(space));
  new DropTarget(
      *this,
      {.hover = {},
       .open = [this] { return model_ && model_->phase().kind == DocumentPhase::Kind::ready; },
       .take =
           [this](ImageDrop::Providers providers, ImageDrop::Promises promises) {
             takeWindowDrop({model_.data(), model_.data()}, std::move(providers), std::move(promises), *this);
           }});
  G::followTheme(*this);
  // The controller keeps the view weakly; the view tells it when it goes.
  controller_ = dynamic_cast<PreviewController*>(&model.preview());
  if (controller_) {
    preview_ = new PreviewCanvasView(this);
    controller_->attach(preview_);
    controller_->show(model.transport().playhead());
  }
  tools_ = new CanvasToolLayer(this);
  // Hit-tested from the last added: the eyedropper above the gizmo or the mask editor (never both
  // at once), the crop overlay above all.
  gizmo_ = std::make_unique<TransformGizmo>(model, *tools_);
  maskEditor_ = std::make_unique<MaskEditor>(model, *tools_);
  eyedropper_ = std::make_unique<EyedropperOverlay>(model, *tools_);
  cropOverlay_ = std::make_unique<CropOverlay>(model, *tools_);
  cropBar_ = new CropBar(model, this);
  viewSwitch_ = makeCanvasViewSwitch(model, this);
  info_ = new CanvasInfoBar(model, this);
  // After the bars' own updates, so the rectangle reads their new sizes.
  connect(&model.exportJobs(), &ExportJobs::estimateChanged, this, &CanvasArea::arrange);
  for (auto changed : {&DocumentWindowSlices::snapshotChanged, &DocumentWindowSlices::evidenceCanvasChanged,
                       &DocumentWindowSlices::selectedClipIDChanged})
    connect(&model, changed, this, &CanvasArea::arrange);
  connect(&model.mediaFiles(), &MediaFiles::mediaChanged, this, &CanvasArea::arrange);
  connect(&model.crop(), &CropSession::draftChanged, this, &CanvasArea::arrange);
  arrange();
}

CanvasArea::~CanvasArea() = default;

DocumentWindowSlices& CanvasArea::model() const { return *model_; }

bool CanvasArea::cropping() const { return model_ && model_->cropDraft().has_value(); }

void CanvasArea::arrange() {
  if (!model_) return;
  const bool crop = cropping();
  const QSize hint = viewSwitch_->sizeHint();
  leftCorner_ = QSizeF(hint);
  const QSize infoHint = info_->sizeHint();
  rightCorner_ = QSizeF(infoHint.width(), leftCorner_.height());
  const std::optional<ProjectSnapshot>& snapshot = model_->snapshot();
  const qreal aspect = CanvasGeometry::aspect(snapshot ? &*snapshot : nullptr, crop,
                                              crop ? model_->sourceSize() : std::nullopt);
  canvas_ = crop ? CanvasGeometry::cropCanvasRect(aspect, QSizeF(size()))
                 : CanvasGeometry::canvasRect(aspect, QSizeF(size()), leftCorner_, rightCorner_);

  viewSwitch_->setGeometry(barMargin, barMargin, hint.width(), hint.height());
  viewSwitch_->setVisible(!crop);
  info_->setGeometry(width() - barMargin - infoHint.width(), barMargin, infoHint.width(),
                     int(leftCorner_.height()));
  info_->setVisible(!crop);
  cropBar_->setGeometry(CanvasGeometry::cropBarRect(canvas_, cropBar_->sizeHint().width(), width()).toRect());
  cropBar_->setVisible(crop);
  if (preview_) {
    preview_->setGeometry(canvas_.toRect());
    preview_->setVisible(!model_->evidenceCanvas() && !canvas_.isEmpty());
    preview_->setAccessibleValue(
        snapshot ? QStringLiteral("%1 by %2 pixels").arg(snapshot->canvas.width).arg(snapshot->canvas.height)
                 : QString());
  }
  tools_->setGeometry(rect());
  tools_->setFrame(canvas_);
  tools_->raise();
  viewSwitch_->raise();
  info_->raise();
  cropBar_->raise();
  update();
}

bool CanvasArea::event(QEvent* event) {
  // A bar whose contents changed asks for a new layout; the rectangle may move with it.
  if (event->type() == QEvent::LayoutRequest) arrange();
  return QWidget::event(event);
}

void CanvasArea::resizeEvent(QResizeEvent*) { arrange(); }

void CanvasArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ZoetraPalette& palette = G::palette();
  painter.fillRect(rect(), palette.canvasBackdrop());
  if (canvas_.isEmpty() || !model_) return;
  painter.fillRect(canvas_, palette.checkerA());
  QPainterPath shape;
  shape.addRect(canvas_);
  G::paintCheckerboard(painter, shape, PreviewCanvasView::checkerCell, palette.checkerA(),
                       palette.checkerB());
  if (const std::optional<QImage>& still = model_->evidenceCanvas()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(canvas_, *still);
  }
}

}  // namespace zoetra

#include "moc_CanvasArea.cpp"
