// The canvas area's layers, its corner bars and its drops.
#include "Views/Canvas/CanvasArea.h"

#include <QPainter>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Crop/CropSession.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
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

// Builds the canvas layers, keeps them fitted to one computed rectangle and paints what lies
// beneath them. Changes to the document, selection, media, crop draft, export estimate or evidence
// still all lead to arrange(), as do resizes and layout requests from the bars. It measures the
// bars first, derives canvas_ from them, then places the preview, tools and bars, and ends by
// asking for a repaint. paintEvent() draws from the canvas_ that arrange() left behind. The model
// is reached through window_, whose parts are checked for null before use.
CanvasArea::CanvasArea(DocumentWindowProperties& state, const TimelineSlice& timeline, CanvasSlice& canvas,
                       DocumentSlice& document, QWidget* parent)
    : QWidget(parent),
      window_(state, {.canvas = &canvas, .document = &document}),
      leftCorner_(CanvasGeometry::initialLeftCorner),
      rightCorner_(CanvasGeometry::initialRightCorner) {
  setObjectName(QString::fromLatin1(space));
  new DropTarget(*this, {.hover = {},
                         .open =
                             [this] {
                               const DocumentWindowProperties* state = window_.state();
                               return state && state->phase().kind == DocumentPhase::Kind::ready;
                             },
                         .take =
                             [this](ImageDrop::Providers providers, ImageDrop::Promises promises) {
                               takeWindowDrop(window_, std::move(providers), std::move(promises), *this);
                             }});
  G::followTheme(*this);
  // The controller keeps the view weakly; the view tells it when it goes.
  controller_ = dynamic_cast<PreviewController*>(&timeline.preview());
  // With any other kind of preview the cast gives null, preview_ stays null and the area shows
  // just its own painting; later uses of preview_ therefore test it first.
  if (controller_) {
    preview_ = new PreviewCanvasView(this);
    controller_->attach(preview_);
    controller_->show(timeline.transport().playhead());
  }
  tools_ = new CanvasToolLayer(this);
  // Hit-tested from the last added: the eyedropper above the gizmo or the mask editor (never both
  // at once), the crop overlay above all.
  gizmo_ = std::make_unique<TransformGizmo>(state, timeline, canvas, *tools_);
  maskEditor_ = std::make_unique<MaskEditor>(state, timeline, canvas, *tools_);
  eyedropper_ = std::make_unique<EyedropperOverlay>(state, canvas, *tools_);
  cropOverlay_ = std::make_unique<CropOverlay>(canvas, *tools_);
  cropBar_ = new CropBar(state, canvas, this);
  viewSwitch_ = makeCanvasViewSwitch(canvas.exportJobs(), canvas.exportOperations(), this);
  info_ = new CanvasInfoBar(state, canvas.exportJobs(), this);
  // After the bars' own updates, so the rectangle reads their new sizes.
  connect(&canvas.exportJobs(), &ExportJobs::estimateChanged, this, &CanvasArea::arrange);
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, &CanvasArea::arrange);
  connect(&canvas.canvasTools(), &CanvasTools::evidenceCanvasChanged, this, &CanvasArea::arrange);
  connect(&state.selection(), &SelectionReader::selectedClipIDChanged, this, &CanvasArea::arrange);
  connect(&timeline.mediaFiles(), &MediaFiles::mediaChanged, this, &CanvasArea::arrange);
  connect(&canvas.crop(), &CropSession::draftChanged, this, &CanvasArea::arrange);
  // The connections report only later changes, so this call gives the layers their first geometry
  // and replaces the initial corner sizes with measured ones.
  arrange();
}

// Defined here because the header only forward-declares the tool types, and unique_ptr needs them
// complete to delete them. The tools are members, so they go before QWidget's destructor deletes
// the child layer they draw on.
CanvasArea::~CanvasArea() = default;

bool CanvasArea::cropping() const {
  const CanvasSlice* canvas = window_.canvas();
  return canvas && canvas->cropDraft().has_value();
}

void CanvasArea::arrange() {
  const DocumentWindowProperties* state = window_.state();
  const CanvasSlice* canvas = window_.canvas();
  // Once the window's state or canvas slice is gone, the last layout stays as it was.
  if (!state || !canvas) return;
  const bool crop = cropping();
  const QSize hint = viewSwitch_->sizeHint();
  leftCorner_ = QSizeF(hint);
  const QSize infoHint = info_->sizeHint();
  // The right corner takes its width from the info bar but its height from the view switch, so
  // both bars line up. Hints of 180 by 28 and 140 by 24 give a right corner of 140 by 28.
  rightCorner_ = QSizeF(infoHint.width(), leftCorner_.height());
  const std::optional<ProjectSnapshot>& snapshot = state->snapshot();
  const qreal aspect = CanvasGeometry::aspect(snapshot ? &*snapshot : nullptr, crop,
                                              crop ? canvas->sourceSize() : std::nullopt);
  const int cropBarWidth = cropBar_->sizeHint().width();
  // Cropping hides both corner bars, so the rectangle then makes room for the crop bar's strip
  // instead of the corners. This must precede the placement below, since the crop bar and preview
  // are positioned from canvas_.
  canvas_ = crop ? CanvasGeometry::cropCanvasRect(aspect, QSizeF(size()),
                                                  CanvasGeometry::cropBarStrip(cropBarWidth, width()))
                 : CanvasGeometry::canvasRect(aspect, QSizeF(size()), leftCorner_, rightCorner_);

  viewSwitch_->setGeometry(barMargin, barMargin, hint.width(), hint.height());
  viewSwitch_->setVisible(!crop);
  const QPointF infoAt = CanvasGeometry::rightCornerOrigin(width(), leftCorner_, rightCorner_);
  info_->setGeometry(int(infoAt.x()), int(infoAt.y()), infoHint.width(), int(leftCorner_.height()));
  info_->setVisible(!crop);
  cropBar_->setGeometry(CanvasGeometry::cropBarRect(canvas_, cropBarWidth, width()).toRect());
  cropBar_->setVisible(crop);
  if (preview_) {
    // A widget needs whole pixels, so the preview gets the rounded rectangle, while the tool layer
    // and paintEvent() keep the fractional one.
    preview_->setGeometry(canvas_.toRect());
    // The preview is a child and would cover the evidence still, which this widget paints itself,
    // so it hides while a still is set.
    preview_->setVisible(!canvas->canvasTools().evidenceCanvas() && !canvas_.isEmpty());
    preview_->setAccessibleValue(
        snapshot ? QStringLiteral("%1 by %2 pixels").arg(snapshot->canvas.width).arg(snapshot->canvas.height)
                 : QString());
  }
  tools_->setGeometry(rect());
  tools_->setFrame(canvas_);
  // Each raise() puts its widget on top of its siblings, so the order matters: the tools end above
  // the preview, and the bars above the tools, where they still receive clicks.
  tools_->raise();
  viewSwitch_->raise();
  info_->raise();
  cropBar_->raise();
  // The checkerboard and still belong to this widget's own painting, so moving the children is not
  // enough to refresh them.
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
  const CanvasSlice* canvas = window_.canvas();
  // With no room for a frame, or no canvas slice, only the backdrop is drawn.
  if (canvas_.isEmpty() || !canvas) return;
  painter.fillRect(canvas_, palette.checkerA());
  QPainterPath shape;
  shape.addRect(canvas_);
  G::paintCheckerboard(painter, shape, PreviewCanvasView::checkerCell, palette.checkerA(),
                       palette.checkerB());
  if (const std::optional<QImage>& still = canvas->canvasTools().evidenceCanvas()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The still is stretched to fill canvas_ whatever its own size, hence the smooth scaling hint.
    painter.drawImage(canvas_, *still);
  }
}

}  // namespace zoetra

#include "moc_CanvasArea.cpp"
