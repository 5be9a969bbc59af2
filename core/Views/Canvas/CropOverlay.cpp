// The crop overlay's drawing, its drags and its accessibility elements.
#include "Views/Canvas/CropOverlay.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

#include "App/Model/Crop/CropSession.h"
#include "App/Model/Window/CanvasSlice.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Canvas/CanvasHandle.h"
#include "Views/Canvas/CanvasToolLayer.h"

namespace zoetra {

namespace {

// Draws the crop draft over the canvas frame and turns pointer drags into changes of it. The
// rectangle itself stays in the model: painting, hit testing and the accessibility elements work
// it out from the draft and the layer's frame whenever they are asked. A press fixes the handle
// and the point, and through dragTo the starting draft; moves send the whole translation from that
// point, and a release forgets the handle and the start. Painting, hit testing and accessibility
// share the handle order below, clockwise from the top left.
constexpr std::array<crop::Handle, 8> drawnHandles = {
    crop::Handle::topLeft,     crop::Handle::top,    crop::Handle::topRight,   crop::Handle::right,
    crop::Handle::bottomRight, crop::Handle::bottom, crop::Handle::bottomLeft, crop::Handle::left};

}  // namespace

CropOverlay::CropOverlay(CanvasSlice& canvas, CanvasToolLayer& layer) : canvas_(canvas) {
  layer.addTool(*this);
  // The overlay is no widget, so a changed draft has to repaint the layer. QWidget::update is
  // overloaded, and qOverload with no types picks the version without arguments.
  connect(&canvas.crop(), &CropSession::draftChanged, &layer, qOverload<>(&QWidget::update));
  CanvasElement::Behaviour container;
  container.role = QAccessible::Grouping;
  container.name = [] { return QStringLiteral("Crop"); };
  // These closures read the draft when called, so the elements need no refresh when the crop or
  // the frame changes. They hold this overlay's pointer and so must not be called after it is
  // gone.
  container.value = [this] { return accessibleValue(); };
  container.rect = [this] { return cropRect(); };
  CanvasElement* parent = owned_.make(layer, std::move(container));
  std::vector<CanvasElement*> handles;
  for (const Handle handle : drawnHandles) {
    CanvasElement::Behaviour each;
    each.role = QAccessible::Button;
    each.name = [] { return QStringLiteral("Crop handle"); };
    // The handle is captured by value because the loop variable ends with each pass, long before
    // the closure is called.
    each.rect = [this, handle] { return handleSquare(point(handle, cropRect()), handleSize); };
    handles.push_back(owned_.make(layer, std::move(each), parent));
  }
  // The container is made first because each handle names it as parent; the list can be handed
  // over only once the handles exist.
  parent->setChildren(std::move(handles));
  element_ = parent;
}

bool CropOverlay::active() const { return canvas_.cropDraft().has_value(); }

ProjectSnapshot::Crop CropOverlay::draft() const {
  return canvas_.cropDraft().value_or(ProjectSnapshot::Crop::full());
}

QRectF CropOverlay::cropRect() const {
  const QRectF f = layer().frame();
  const ProjectSnapshot::Crop c = draft();
  return {f.left() + c.x * f.width(), f.top() + c.y * f.height(), c.w * f.width(), c.h * f.height()};
}

QPointF CropOverlay::point(Handle handle, const QRectF& r) {
  switch (handle) {
    case Handle::topLeft:
      return r.topLeft();
    case Handle::top:
      return {r.center().x(), r.top()};
    case Handle::topRight:
      return r.topRight();
    case Handle::right:
      return {r.right(), r.center().y()};
    case Handle::bottomRight:
      return r.bottomRight();
    case Handle::bottom:
      return {r.center().x(), r.bottom()};
    case Handle::bottomLeft:
      return r.bottomLeft();
    case Handle::left:
      return {r.left(), r.center().y()};
    // The body has no anchor on the border, so it falls through to the centre.
    case Handle::body:
      break;
  }
  return r.center();
}

std::optional<CropOverlay::Handle> CropOverlay::handleAt(QPointF at) const {
  const QRectF r = cropRect();
  // The last drawn handle is on top.
  for (auto handle = drawnHandles.rbegin(); handle != drawnHandles.rend(); ++handle)
    if (handleSquare(point(*handle, r), handleSize).contains(at)) return *handle;
  // Tried only after the handles, so where a handle's square covers part of the crop, the press
  // resizes instead of moving.
  if (r.contains(at)) return Handle::body;
  return std::nullopt;
}

bool CropOverlay::hits(const CanvasPointer& at) const { return handleAt(at.at).has_value(); }

QString CropOverlay::accessibleValue() const {
  const ProjectSnapshot::Crop c = draft();
  const QSizeF source = canvas_.sourceSize().value_or(QSizeF(0, 0));
  return QString::asprintf("%.0f by %.0f pixels", c.w * source.width(), c.h * source.height());
}

void CropOverlay::paint(QPainter& painter) {
  const ZoetraPalette& palette = G::palette();
  const QRectF f = layer().frame();
  const QRectF r = cropRect();
  QPainterPath dim;
  // With the odd-even rule a point in both rectangles is crossed twice and stays unfilled, which
  // leaves the crop clear and dims just the rest of the frame.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(f);
  dim.addRect(r);
  painter.fillPath(dim, G::withAlpha(palette.base(), dimming));
  QPainterPath thirds;
  for (int i = 1; i <= 2; ++i) {
    // For a crop from 100 with a width of 300 the upright lines stand at 200 and 300.
    thirds.moveTo(r.left() + r.width() * i / 3, r.top());
    thirds.lineTo(r.left() + r.width() * i / 3, r.bottom());
    thirds.moveTo(r.left(), r.top() + r.height() * i / 3);
    thirds.lineTo(r.right(), r.top() + r.height() * i / 3);
  }
  painter.strokePath(thirds, QPen(palette.safeArea(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  // Inside the rectangle: a 2-point line centred 1 point in.
  QPainterPath border;
  border.addRect(r.adjusted(1, 1, -1, -1));
  painter.strokePath(border, QPen(palette.clipSelected(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  for (const Handle handle : drawnHandles) paintHandle(painter, roundedHandle(point(handle, r), handleSize));
}

void CropOverlay::press(const CanvasPointer& at) {
  handle_ = handleAt(at.at);
  pressAt_ = at.at;
  // Cleared before dragTo so that this press takes the present draft as its start, even if the
  // last drag never got its release.
  dragStart_.reset();
  // A press without a move is already a change of the drag.
  dragTo(at.at);
}

void CropOverlay::move(const CanvasPointer& at) { dragTo(at.at); }

void CropOverlay::dragTo(QPointF at) {
  // Crop mode may end under a held button (Escape, playback): a later move must not bring a draft
  // back without the rest of crop mode.
  if (!handle_ || !canvas_.cropDraft()) return;
  // Taken once per drag. Later moves apply their full translation to this start and not to the
  // latest draft, so clamped steps do not add up and moving back to the press point asks for the
  // starting crop again.
  if (!dragStart_) dragStart_ = draft();
  const QRectF f = layer().frame();
  const QPointF translation = at - pressAt_;
  // A drag of 50 points on a frame 200 wide is sent as 0.25.
  canvas_.dragCrop(*dragStart_, *handle_, translation.x() / std::max(f.width(), qreal(1)),
                   translation.y() / std::max(f.height(), qreal(1)));
}

void CropOverlay::release(const CanvasPointer&) {
  handle_.reset();
  dragStart_.reset();
}

std::vector<QAccessibleInterface*> CropOverlay::accessibleElements() const { return {element_}; }

}  // namespace zoetra

#include "moc_CropOverlay.cpp"
