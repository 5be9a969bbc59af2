// The mask editor's drawing and gestures.
#include "Views/Canvas/MaskEditor.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Crop/CropSession.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Canvas/CanvasHandle.h"
#include "Views/Canvas/CanvasToolLayer.h"
#include "Views/Canvas/MaskGeometry.h"

namespace zoetra {

namespace MG = MaskGeometry;
using Kind = ProjectSnapshot::MaskKind;

namespace {

// Lets the pointer reshape a clip's mask on the canvas, and draws the mask's outline and controls.
// refresh() copies the selected clip's mask into mask_ and the other methods work from that copy;
// while it is empty nothing is hit or painted. press() records in grab_ what target() found,
// move() turns a drag into whole-mask edits or a longer stroke, and release() sends the stroke or
// acts on a click. Edits go to the canvas slice, not into mask_, which changes only when refresh()
// runs again.
bool isShape(Kind kind) { return kind == Kind::rect || kind == Kind::ellipse; }

}  // namespace

// refresh() repaints through layer(), so the tool joins the layer before anything can call it. The
// call at the end picks up a clip and mask that are already there, for which no signal would come.
MaskEditor::MaskEditor(const DocumentWindowProperties& state, const TimelineSlice& timeline,
                       CanvasSlice& canvas, CanvasToolLayer& layer)
    : state_(state), timeline_(timeline), canvas_(canvas) {
  layer.addTool(*this);
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, &MaskEditor::refresh);
  connect(&canvas.canvasTools(), &CanvasTools::maskEditingChanged, this, &MaskEditor::refresh);
  connect(&state.selection(), &SelectionReader::selectedClipIDChanged, this, &MaskEditor::refresh);
  connect(&canvas.crop(), &CropSession::draftChanged, this, &MaskEditor::refresh);
  // The radius changes how the brush looks, not which mask is shown, so a repaint is enough.
  connect(&canvas.canvasTools(), &CanvasTools::brushRadiusChanged, &layer, qOverload<>(&QWidget::update));
  refresh();
}

// Reads the whole state afresh, whichever signal fired. A gesture goes on while the same clip
// stays shown, since a new snapshot can arrive in the middle of a drag.
void MaskEditor::refresh() {
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.selectedClip();
  const bool shown = clip && clip->mask && canvas_.canvasTools().maskEditing() && !canvas_.cropDraft();
  const std::optional<QString> id = shown ? std::optional<QString>(clip->id) : std::nullopt;
  // Another clip, or none: what the pointer was doing belonged to the one before.
  if (id != clipID_) cancelGesture();
  clipID_ = id;
  mask_ = shown ? clip->mask : std::nullopt;
  // The ring belongs to the brush alone; without this it would still be set when a painted mask is
  // next shown.
  if (!mask_ || mask_->kind != Kind::painted) hover_.reset();
  layer().update();
}

void MaskEditor::cancelGesture() {
  grab_.reset();
  startMask_.reset();
  stroke_.clear();
}

// The mask is kept in fractions of the frame and placed at each paint, so a new frame leaves no
// state to recompute.
void MaskEditor::frameChanged() { layer().update(); }

bool MaskEditor::active() const { return mask_.has_value(); }

std::optional<MaskEditor::Target> MaskEditor::target(QPointF at) const {
  if (!mask_) return std::nullopt;
  const QRectF frame = layer().frame();
  if (isShape(mask_->kind)) {
    const QRectF r = MG::rect(*mask_, frame);
    // The last drawn corner lies on top.
    for (int i = 3; i >= 0; --i)
      if (handleSquare(MG::corner(r, i), MG::handleSize).contains(at)) return Target{Part::corner, i};
    // An ellipse is taken by its whole rectangle, including the corners outside its curve.
    if (r.normalized().contains(at)) return Target{Part::move};
    return std::nullopt;
  }
  if (mask_->kind == Kind::path) {
    // Runs from the last point to the first, since paint() draws later handles on top. The test
    // lowers i before the body, so three points are tried as 2, 1, 0 and the unsigned index never
    // wraps inside the loop.
    for (std::size_t i = mask_->points.size(); i-- > 0;) {
      const std::optional<QPointF> point = MG::toCanvas(mask_->points[i], frame);
      if (point && handleSquare(*point, MG::handleSize).contains(at)) return Target{Part::point, int(i)};
    }
    // Any spot on the canvas counts here, whatever keys are held; release() is where Alt is asked
    // for.
    if (frame.contains(at)) return Target{Part::add};
    return std::nullopt;
  }
  if (frame.contains(at)) return Target{Part::brush};
  return std::nullopt;
}

bool MaskEditor::hits(const CanvasPointer& at) const { return target(at.at).has_value(); }

void MaskEditor::edit(const std::optional<ProjectSnapshot::Mask>& mask, const QString& actionName) {
  // The geometry functions return none for an edit they refuse, and it is dropped here, so callers
  // pass their result straight in.
  if (mask && clipID_) canvas_.setMask(*clipID_, *mask, actionName);
}

void MaskEditor::press(const CanvasPointer& at) {
  // Comes before the early returns, so a press that takes nothing still clears what an earlier
  // gesture left behind.
  cancelGesture();
  if (!layer().frameUsable()) return;
  const std::optional<Target> pressed = target(at.at);
  if (!pressed) return;
  grab_ = Grab{*pressed, at.at};
  if (pressed->part != Part::brush) return;
  // The brush acts from the press on; the modifier as the stroke begins decides for all of it.
  // Ctrl, since window managers take Alt with a drag to move the window; Alt still erases where
  // the desktop leaves it to the application.
  erasing_ = at.modifiers & (Qt::ControlModifier | Qt::AltModifier);
  stroke_.push_back(at.at);
  hover_ = at.at;
  layer().update();
}

void MaskEditor::move(const CanvasPointer& at) {
  if (!grab_ || !mask_ || !layer().frameUsable()) return;
  const Target pressed = grab_->target;
  if (pressed.part == Part::brush) {
    // The frame is not checked here: a stroke must begin on the canvas but may run past its edge.
    stroke_.push_back(at.at);
    hover_ = at.at;
    layer().update();
    return;
  }
  // Once set, dragging stays set: bringing the pointer back to where it was pressed still edits,
  // and the release no longer counts as a click.
  if (!grab_->dragging) {
    if (QLineF(grab_->pressAt, at.at).length() < minimumDrag) return;
    grab_->dragging = true;
  }
  const QRectF frame = layer().frame();
  // Each edit starts from this copy because the translation is measured from the press. On a frame
  // 400 wide, offsets of 30 and then 40 points give x + 0.075 and then x + 0.1; applied to the
  // current mask they could add up to 0.175.
  if (!startMask_) startMask_ = mask_;
  switch (pressed.part) {
    case Part::move:
      edit(MG::moved(*startMask_, at.at - grab_->pressAt, frame), QStringLiteral("Move Mask"));
      break;
    case Part::corner:
      // The index names a corner of the start mask, so it stays right after the rectangle has
      // turned over.
      edit(MG::resized(*startMask_, pressed.index, MG::fromCanvas(at.at, frame)),
           QStringLiteral("Resize Mask"));
      break;
    case Part::point:
      edit(MG::withPointMoved(*startMask_, std::size_t(pressed.index), MG::fromCanvas(at.at, frame)),
           QStringLiteral("Move Mask Point"));
      break;
    case Part::add:
    case Part::brush:
      // A moved click adds nothing.
      break;
  }
}

void MaskEditor::release(const CanvasPointer& at) {
  if (!grab_) return;
  // Taken out before the model is called, so the gesture is already over if that call leads back
  // into refresh().
  const Grab grab = *std::exchange(grab_, std::nullopt);
  startMask_.reset();
  const QRectF frame = layer().frame();
  if (grab.target.part == Part::brush) {
    // Emptying stroke_ here ends the preview on every path below, also when the stroke is not
    // sent.
    const std::vector<QPointF> points = std::exchange(stroke_, {});
    layer().update();
    if (points.empty() || !clipID_ || !layer().frameUsable()) return;
    ProjectSnapshot::Stroke stroke;
    for (const QPointF& point : points) stroke.points.push_back(MG::fromCanvas(point, frame));
    // Read at the release, so a radius changed during the stroke applies to all of it, whereas
    // erasing_ was settled at the press.
    stroke.radius = canvas_.canvasTools().brushRadius();
    stroke.erase = erasing_;
    canvas_.addStroke(*clipID_, stroke);
    return;
  }
  // Clicks: a release before any drag began, its modifiers as it fires.
  if (grab.dragging || !mask_ || !layer().frameUsable()) return;
  // The point goes where the button went down, not where it came up; the two are less than the
  // minimum drag apart at each move seen.
  if (grab.target.part == Part::add && at.modifiers.testFlag(Qt::AltModifier))
    edit(MG::withPointAdded(*mask_, MG::fromCanvas(grab.pressAt, frame)), QStringLiteral("Add Mask Point"));
  // With three points left withPointRemoved() returns none, and edit() then does nothing.
  if (grab.target.part == Part::point && at.modifiers.testFlag(Qt::ControlModifier))
    edit(MG::withPointRemoved(*mask_, std::size_t(grab.target.index)), QStringLiteral("Remove Mask Point"));
}

void MaskEditor::hover(const std::optional<QPointF>& at) {
  const bool painting = grab_ && grab_->target.part == Part::brush;
  std::optional<QPointF> next;
  // The ring normally vanishes outside the frame, but during a stroke it follows the pointer
  // there, as the stroke does.
  if (at && mask_ && mask_->kind == Kind::painted && (painting || layer().frame().contains(*at))) next = at;
  if (next == hover_) return;
  hover_ = next;
  layer().update();
}

void MaskEditor::paint(QPainter& painter) {
  if (!mask_) return;
  paintOutline(painter);
  const QRectF frame = layer().frame();
  if (isShape(mask_->kind)) {
    const QRectF r = MG::rect(*mask_, frame);
    // Rising order leaves corner 3 on top, which target() relies on when it tries 3 first.
    for (int i = 0; i < 4; ++i) paintHandle(painter, roundedHandle(MG::corner(r, i), MG::handleSize));
  } else if (mask_->kind == Kind::path) {
    for (const ProjectSnapshot::Point& stored : mask_->points)
      if (const std::optional<QPointF> point = MG::toCanvas(stored, frame))
        paintHandle(painter, roundedHandle(*point, MG::handleSize));
  } else {
    paintBrush(painter);
  }
}

void MaskEditor::paintOutline(QPainter& painter) const {
  const QRectF frame = layer().frame();
  QPainterPath outline;
  switch (mask_->kind) {
    case Kind::rect:
      outline.addRect(MG::rect(*mask_, frame));
      break;
    case Kind::ellipse:
      outline.addEllipse(MG::rect(*mask_, frame));
      break;
    case Kind::path: {
      std::vector<QPointF> points;
      for (const ProjectSnapshot::Point& stored : mask_->points)
        if (const std::optional<QPointF> point = MG::toCanvas(stored, frame)) points.push_back(*point);
      // A single point has no line to draw; paint() still shows its handle.
      if (points.size() < 2) break;
      outline.moveTo(points.front());
      for (std::size_t i = 1; i < points.size(); ++i) outline.lineTo(points[i]);
      outline.closeSubpath();
      break;
    }
    case Kind::painted:
      // The edge of what the strokes leave painted: none runs through what was erased. Worked out
      // again only when the strokes or the canvas change, not for every move of the brush's ring.
      if (!paintedOutline_ || paintedOutline_->strokes != mask_->strokes || paintedOutline_->frame != frame)
        paintedOutline_ = PaintedOutline{mask_->strokes, frame, MG::paintedArea(mask_->strokes, frame)};
      outline = paintedOutline_->area;
      break;
  }
  QPen pen(G::palette().clipSelected(), 2);
  // In pen widths: 6 points on, 4 off.
  pen.setDashPattern({3, 2});
  painter.strokePath(outline, pen);
}

void MaskEditor::paintBrush(QPainter& painter) const {
  const ZoetraPalette& palette = G::palette();
  // The stored radius is a fraction of the frame's width: 0.05 on a frame 400 wide is 20 points,
  // so the line below is 40 wide.
  const qreal radius = canvas_.canvasTools().brushRadius() * layer().frame().width();
  if (!stroke_.empty()) {
    QPainterPath preview;
    if (stroke_.size() == 1) {
      preview.addEllipse(stroke_.front(), radius, radius);
    } else {
      preview.moveTo(stroke_.front());
      for (std::size_t i = 1; i < stroke_.size(); ++i) preview.lineTo(stroke_[i]);
    }
    const QColor colour =
        erasing_ ? G::withAlpha(palette.textMuted(), 0.6) : G::withAlpha(palette.clipSelected(), 0.45);
    painter.strokePath(preview, QPen(colour, 2 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  if (hover_) {
    // A 1-point ring inside the brush's circle.
    QPainterPath ring;
    // The pen is centred on its path, so the radius is half a point less: 20 gives a path at 19.5,
    // inked from 19 to 20. The lower bound keeps a tiny brush from a negative radius.
    ring.addEllipse(*hover_, std::max(radius - 0.5, qreal(0)), std::max(radius - 0.5, qreal(0)));
    painter.strokePath(ring, QPen(palette.textPrimary(), 1));
  }
}

}  // namespace zoetra

#include "moc_MaskEditor.cpp"
