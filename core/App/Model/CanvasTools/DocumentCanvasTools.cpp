// The canvas-tool part's setters: each stores and signals, some first noting the change.
#include "App/Model/CanvasTools/DocumentCanvasTools.h"

#include "App/Model/Shared/PartHost.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Stores the canvas tools' state and reports real changes as usage notes through the host. The
// start, end and take operations in the header lead into pickKeyColourFor and
// setCaptionEditRequest, so each of those values has one place where it is stored, noted and
// signalled. The setters read the old value before overwriting it, since the decision to note
// depends on both.
QString onOffToken(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

void DocumentCanvasTools::setCaptionEditRequest(const std::optional<QString>& clipID) {
  const bool wasNone = !captionEditRequest_.has_value();
  captionEditRequest_ = clipID;
  // Replacing one pending request with another, or clearing it, is signalled but not noted.
  if (wasNone && clipID) {
    host_.note(ZoetraEvent::panelOpened(QStringLiteral("inline_caption"), QStringLiteral("add_text")));
  }
  emit captionEditRequestChanged();
}

void DocumentCanvasTools::editMask(bool editing) {
  const bool previous = maskEditing_;
  maskEditing_ = editing;
  if (editing != previous) noteView(QStringLiteral("mask_edit"), onOffToken(editing));
  emit maskEditingChanged();
}

void DocumentCanvasTools::chooseBrushRadius(double radius) {
  const double previous = brushRadius_;
  brushRadius_ = radius;
  if (radius != previous) {
    // Only the note is throttled; the radius itself is stored and signalled on each call. The time
    // comes from the host's clock.
    host_.sink().noteThrottled(
        ZoetraEvent::viewChanged(QStringLiteral("mask_brush_size"), QStringLiteral("changed")),
        QStringLiteral("brush"), 2.0, host_.now());
  }
  emit brushRadiusChanged();
}

void DocumentCanvasTools::pickKeyColourFor(const std::optional<QString>& filterID) {
  const bool wasPicking = eyedropperFilter_.has_value();
  eyedropperFilter_ = filterID;
  // Only the presence of a filter is compared, so moving from one filter to another signals
  // without a note.
  if (wasPicking != filterID.has_value())
    noteView(QStringLiteral("eyedropper"), onOffToken(filterID.has_value()));
  emit eyedropperFilterChanged();
}

void DocumentCanvasTools::setEvidenceCanvas(const std::optional<QImage>& canvas) {
  evidenceCanvas_ = canvas;
  emit evidenceCanvasChanged();
}

void DocumentCanvasTools::noteView(const QString& control, const QString& value) {
  host_.note(ZoetraEvent::viewChanged(control, value));
}

}  // namespace zoetra
