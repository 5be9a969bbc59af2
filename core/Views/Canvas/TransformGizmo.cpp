// The transform gizmo's drawing, gestures and inline caption editor.
#include "Views/Canvas/TransformGizmo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Crop/CropSession.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Canvas/CanvasHandle.h"
#include "Views/Canvas/CanvasToolLayer.h"

namespace zoetra {

namespace GG = GizmoGeometry;

namespace {

// The knob's diameter. The press test, the painting and the repaint margin each take half of it as
// the radius, so a change here keeps them in step.
constexpr qreal knobSize = GG::handleSize + 2;
const QString hintText = QStringLiteral("Return to finish · Shift+Return new line · Esc to cancel");

// A press anywhere on it closes the caption editor.
class ClickCatcher : public QWidget {
 public:
  ClickCatcher(std::function<void()> closed, QWidget* parent) : QWidget(parent), closed_(std::move(closed)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // The editor goes with this press: leave the event before anything is deleted.
    QTimer::singleShot(0, this, closed_);
  }

 private:
  std::function<void()> closed_;
};

// The hint under the caption editor: a one-line status on the panel colour.
class EditorHint : public QWidget {
 public:
  explicit EditorHint(QWidget* parent)
      : QWidget(parent), line_(new GStatusLine(hintText, GBadgeTone::neutral, this)) {
    G::followTheme(*this);
  }
  // The 8 is the 4 points resizeEvent() leaves on either side of the line; change them together or
  // the text loses width.
  QSize sizeHint() const override { return {line_->sizeHint().width() + 8, int(GG::hintHeight)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize line = line_->sizeHint();
    line_->setGeometry(4, (height() - line.height()) / 2, width() - 8, line.height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(G::continuousRect(QRectF(rect()), 4), G::palette().panel());
  }

 private:
  GStatusLine* line_;
};

// Shared by target() and paint(), so the area that takes a move press is the outline the user
// sees.
QPainterPath quadPath(const GG::Shape& shape) {
  QPainterPath path;
  path.moveTo(shape.corners[0]);
  for (std::size_t i = 1; i < shape.corners.size(); ++i) path.lineTo(shape.corners[i]);
  path.closeSubpath();
  path.setFillRule(Qt::WindingFill);
  return path;
}

}  // namespace

// Each model signal leads to refresh(), which reads the whole state again instead of trusting what
// the signal carried, so their order does not matter.
TransformGizmo::TransformGizmo(DocumentWindowProperties& state, const TimelineSlice& timeline,
                               CanvasSlice& canvas, CanvasToolLayer& layer)
    : state_(state), timeline_(timeline), canvas_(canvas), accessibility_(timeline, canvas, layer) {
  layer.addTool(*this);
  connect(&timeline.transport().clock(), &PlayheadClock::timeChanged, this, &TransformGizmo::refresh);
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, &TransformGizmo::refresh);
  connect(&canvas.crop(), &CropSession::draftChanged, this, &TransformGizmo::refresh);
  connect(&canvas.canvasTools(), &CanvasTools::maskEditingChanged, this, &TransformGizmo::refresh);
  connect(&state.selection(), &SelectionReader::selectedClipIDChanged, this, [this] {
    // Close first: refresh() would otherwise place the old clip's editor over the newly selected
    // one.
    endEditing();
    refresh();
  });
  connect(&canvas.canvasTools(), &CanvasTools::captionEditRequestChanged, this,
          &TransformGizmo::takeEditRequest);
  // Fills clip_ and shape_, which the queued takeEditRequest() below needs before it can open the
  // editor.
  refresh();
  // A request made before the canvas showed is taken once the canvas is there.
  QTimer::singleShot(0, this, &TransformGizmo::takeEditRequest);
}

// The editor, catcher and hint are children of the layer, not of the gizmo, so without this they
// would stay on the canvas after it.
TransformGizmo::~TransformGizmo() { endEditing(); }

void TransformGizmo::refresh() {
  const std::optional<GG::Shape> before = shape_;
  // Must be taken before shape_ is reset, since drawnArea() reads shape_ and the guides as they
  // stand.
  const QRect beforeArea = drawnArea();
  clip_ = timeline_.selectedClip();
  shape_.reset();
  const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
  // Mask editing hides the gizmo only for a clip that has a mask; a selected clip without one
  // keeps its handles.
  const bool maskShown = canvas_.canvasTools().maskEditing() && clip_ && clip_->mask;
  if (clip_ && snapshot && !canvas_.cropDraft() && !maskShown && GG::showsHandles(*snapshot, *clip_)) {
    // Without a quad shape_ stays empty while clip_ stays set, so code that needs the handles has
    // to check shape_ and not just clip_.
    if (const std::optional<std::array<QPointF, 4>> quad = canvas_.selectedLayerQuad())
      shape_ = GG::shape(*quad, layer().frame(), GG::canvasSize(&*snapshot));
  }
  accessibility_.setClipID(clip_ ? clip_->id : QString());
  // The editor follows the layer and the canvas frame. While the shape is hidden placeEditor()
  // returns early and the editor stays where it was.
  if (editor_) placeEditor();
  // Every playhead tick lands here: repainting the whole layer would repaint the canvas under it,
  // so only where the outline was and where it is now, and nothing when it stayed put.
  if (shape_ != before) layer().update(beforeArea.united(drawnArea()));
}

QRect TransformGizmo::drawnArea() const {
  if (!shape_) return {};
  // Guides run the full height or width of the canvas frame, far beyond the box around the layer.
  if (guideX_ || guideY_) return layer().rect();
  // The knob's radius covers the corner handles' half side, the 2-point pen and antialiasing.
  const qreal margin = knobSize / 2 + 2;
  // The box starts at the knob and grows by each corner, so it also holds for a rotated layer
  // whose first corner is not the top left one.
  QPointF low = shape_->knob;
  QPointF high = shape_->knob;
  for (const QPointF& corner : shape_->corners) {
    low = QPointF(std::min(low.x(), corner.x()), std::min(low.y(), corner.y()));
    high = QPointF(std::max(high.x(), corner.x()), std::max(high.y(), corner.y()));
  }
  // toAlignedRect() rounds outwards, so partly covered pixels are repainted too: a left edge at
  // 10.4 becomes 10 and a right edge at 20.2 becomes 21.
  return QRectF(low, high).adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

void TransformGizmo::frameChanged() { refresh(); }

bool TransformGizmo::active() const { return shape_.has_value(); }

std::optional<TransformGizmo::DragKind> TransformGizmo::target(QPointF at) const {
  if (!shape_) return std::nullopt;
  // The knob is tested as a circle; the corners below are tested as upright squares, also when the
  // layer is rotated.
  if (QLineF(at, shape_->knob).length() <= knobSize / 2) return DragKind::rotate;
  for (const QPointF& corner : shape_->corners) {
    if (std::abs(at.x() - corner.x()) <= GG::handleSize / 2 &&
        std::abs(at.y() - corner.y()) <= GG::handleSize / 2)
      return DragKind::scale;
  }
  if (quadPath(*shape_).contains(at)) return DragKind::move;
  return std::nullopt;
}

bool TransformGizmo::hits(const CanvasPointer& at) const { return target(at.at).has_value(); }

std::optional<Qt::CursorShape> TransformGizmo::cursor(const CanvasPointer& at) const {
  // A running drag keeps its own cursor even when the pointer slips off the handle; only without
  // one does the place under the pointer decide.
  const std::optional<DragKind> over = drag_ ? drag_ : target(at.at);
  if (!over) return std::nullopt;
  switch (*over) {
    case DragKind::move:
      return drag_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    case DragKind::scale:
      return Qt::CrossCursor;
    case DragKind::rotate:
      return Qt::PointingHandCursor;
  }
  return std::nullopt;
}

void TransformGizmo::paint(QPainter& painter) {
  if (!shape_) return;
  const ZoetraPalette& palette = G::palette();
  const QRectF frame = layer().frame();
  QPainterPath guides;
  if (guideX_) {
    guides.moveTo(*guideX_, frame.top());
    guides.lineTo(*guideX_, frame.bottom());
  }
  if (guideY_) {
    guides.moveTo(frame.left(), *guideY_);
    guides.lineTo(frame.right(), *guideY_);
  }
  painter.strokePath(guides, QPen(palette.snapGuide(), 1));
  QPainterPath outline = quadPath(*shape_);
  // The outline is closed by now, so this starts a second, open line from the top edge to the
  // knob, stroked together with the outline.
  outline.moveTo(shape_->topMid);
  outline.lineTo(shape_->knob);
  painter.strokePath(outline, QPen(palette.clipSelected(), 2));
  for (const QPointF& corner : shape_->corners) {
    paintHandle(painter, roundedHandle(corner, GG::handleSize));
  }
  QPainterPath knob;
  knob.addEllipse(shape_->knob, knobSize / 2, knobSize / 2);
  paintHandle(painter, knob);
}

// Only remembers what was hit and where; the model is untouched until move() has gone far enough.
// A press off the gizmo leaves pressed_ empty and move() then does nothing.
void TransformGizmo::press(const CanvasPointer& at) {
  pressed_ = target(at.at);
  pressAt_ = at.at;
}

void TransformGizmo::move(const CanvasPointer& at) {
  if (!pressed_ || !clip_ || !layer().frameUsable()) return;
  if (!drag_) {
    // Keeps a slightly shaky click from changing the layer. With a minimum of 1, going from (10,
    // 10) to (10.5, 10.5) is about 0.7 and starts nothing; (11, 11) is about 1.4 and does.
    if (QLineF(pressAt_, at.at).length() < minimumDrag) return;
    drag_ = pressed_;
    // Taken once per gesture. Later moves apply the full offset from pressAt_ to it, so a pointer
    // 3 and then 5 points from the press leaves the layer 5 points away, not 8.
    start_ = canvas_.currentTransform(*clip_);
  }
  // The shape can vanish in mid-drag, for example when the playhead leaves the clip; the gesture
  // then idles until it is back or the button is released.
  if (!start_ || !shape_) return;
  const QRectF frame = layer().frame();
  ProjectSnapshot::Transform next;
  QString name;
  switch (*drag_) {
    case DragKind::move: {
      name = QStringLiteral("Move Layer");
      next = GG::moved(*start_, at.at - pressAt_, frame);
      // Cleared on each move, so a guide goes away as soon as the layer leaves the snap or Control
      // is held, which moves without snapping.
      guideX_.reset();
      guideY_.reset();
      if (!at.modifiers.testFlag(Qt::ControlModifier)) {
        const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
        // The quad still shows the layer where the model has it, not at `next`, so the model's
        // current transform goes along with it.
        const GG::Snap snap = GG::snapped(next, canvas_.currentTransform(*clip_), canvas_.selectedLayerQuad(),
                                          frame, GG::canvasSize(snapshot ? &*snapshot : nullptr));
        next = snap.transform;
        guideX_ = snap.guideX;
        guideY_ = snap.guideY;
      }
      break;
    }
    case DragKind::scale:
      name = QStringLiteral("Scale Layer");
      next = GG::scaled(*start_, shape_->centre, pressAt_, at.at);
      break;
    case DragKind::rotate:
      name = QStringLiteral("Rotate Layer");
      next = GG::rotated(*start_, shape_->centre, pressAt_, at.at, at.modifiers.testFlag(Qt::ShiftModifier));
      break;
  }
  canvas_.setTransform(clip_->id, next, name);
  // refresh() repaints only around the outline before and after. A guide dropped in this move is
  // in neither area, so the whole layer is repainted here.
  layer().update();
}

// Writes nothing to the model, since the last move() already did. The full repaint takes the
// guides off the canvas.
void TransformGizmo::release(const CanvasPointer&) {
  pressed_.reset();
  drag_.reset();
  start_.reset();
  guideX_.reset();
  guideY_.reset();
  layer().update();
}

void TransformGizmo::doubleClick(const CanvasPointer& at) {
  // Only the layer's body opens the editor; a double click on the knob or a corner does not.
  if (target(at.at) == DragKind::move) beginEditing(true);
}

void TransformGizmo::takeEditRequest() {
  const std::optional<QString>& request = canvas_.canvasTools().captionEditRequest();
  // A request for a clip other than the selected one is left in place, not taken.
  if (!request || !clip_ || *request != clip_->id) return;
  canvas_.canvasTools().takeCaptionEditRequest();
  beginEditing(false);
}

void TransformGizmo::beginEditing(bool fromDoubleClick) {
  if (!clip_ || !clip_->text || !shape_) return;
  if (fromDoubleClick)
    state_.note(ZoetraEvent::panelOpened(QStringLiteral("inline_caption"), QStringLiteral("double_click")));
  // After the checks, so a refused start leaves an open editor alone, and before edited_ is set,
  // because endEditing() clears it.
  endEditing();
  edited_ = clip_;
  QWidget* host = &layer();
  catcher_ = new ClickCatcher([this] { endEditing(); }, host);
  // The closing callback waits for the next event-loop turn, so the editor is not taken down
  // inside its own call.
  editor_ = new GTextEditor(
      QStringLiteral("Caption"), clip_->text->string, int(GG::editorMinHeight), true, true,
      [this](bool) { QTimer::singleShot(0, this, &TransformGizmo::endEditing); }, host);
  connect(editor_, &GTextEditor::valueWritten, this, &TransformGizmo::commitText);
  hint_ = new EditorHint(host);
  // Placed before being shown, so that none of the three appears at a default position first.
  placeEditor();
  catcher_->show();
  editor_->show();
  hint_->show();
}

void TransformGizmo::placeEditor() {
  if (!editor_ || !shape_) return;
  const QRectF frame = layer().frame();
  // Uses the text in the editor now, not the clip's, so the area can follow what has been typed.
  const QRectF area = GG::editorRect(editor_->value(), shape_->bounds, frame);
  catcher_->setGeometry(frame.toRect());
  editor_->setGeometry(area.toRect());
  const QSize hint = hint_->sizeHint();
  // Centres the hint 2 points below the editor: with the editor's centre at x 300 and a hint 240
  // wide, it starts at 180.
  hint_->setGeometry(int(area.center().x() - hint.width() / 2.0), int(area.bottom() + 2), hint.width(),
                     hint.height());
  // The order matters: the catcher covers the whole canvas frame and would take the editor's
  // clicks if it were raised last.
  catcher_->raise();
  editor_->raise();
  hint_->raise();
}

// Harmless with nothing open, since null pointers are skipped; the destructor, a selection change
// and beginEditing() rely on that.
void TransformGizmo::endEditing() {
  for (QPointer<QWidget> widget : {catcher_, QPointer<QWidget>(editor_.data()), hint_}) {
    if (!widget) continue;
    widget->hide();
    // Deletion waits for the event loop, because the call may come from an event one of these
    // widgets is still handling.
    widget->deleteLater();
  }
  catcher_ = nullptr;
  editor_ = nullptr;
  hint_ = nullptr;
  // Cleared last: text written while the editor is being hidden still finds its clip, and
  // commitText() drops what comes later.
  edited_.reset();
}

void TransformGizmo::commitText(const QString& text) {
  if (!edited_ || !edited_->text || text == edited_->text->string) return;
  ProjectSnapshot::Text caption = *edited_->text;
  caption.string = text;
  // Goes to the clip the editor was opened on, not to clip_, which may already be another
  // selection.
  canvas_.setText(edited_->id, caption, QStringLiteral("Edit Text"));
}

std::vector<QAccessibleInterface*> TransformGizmo::accessibleElements() const {
  // accessibility_ keeps the clip's id even while the handles are hidden, so the check on shape_
  // is what withholds its elements then.
  return shape_ ? accessibility_.elements() : std::vector<QAccessibleInterface*>{};
}

}  // namespace zoetra

#include "moc_TransformGizmo.cpp"
