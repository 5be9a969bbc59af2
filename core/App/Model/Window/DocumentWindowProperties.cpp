// The published state's setters: each stores and signals, some first noting the change.
#include "App/Model/Window/DocumentWindowProperties.h"

#include "Base/ZoetraDefaults.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

DocumentWindowProperties::DocumentWindowProperties(ZoetraEventSink* sink,
                                                   std::shared_ptr<DefaultsStore> defaults,
                                                   std::function<Clock::time_point()> now, QObject* parent)
    : QObject(parent),
      sink_(sink != nullptr ? sink : &ZoetraEventSink::shared()),
      defaults_(defaults ? std::move(defaults) : ZoetraDefaults::store()),
      now_(now ? std::move(now) : [] { return Clock::now(); }) {}

QMetaObject::Connection DocumentWindowProperties::onPhaseChanged(const QObject* receiver,
                                                                 std::function<void()> changed) const {
  return connect(this, &DocumentWindowProperties::phaseChanged, receiver, std::move(changed));
}

QMetaObject::Connection DocumentWindowProperties::onSnapshotChanged(const QObject* receiver,
                                                                    std::function<void()> changed) const {
  return connect(this, &DocumentWindowProperties::snapshotChanged, receiver, std::move(changed));
}

void DocumentWindowProperties::setSnapshot(std::optional<ProjectSnapshot> snapshot) {
  publish(snapshot_, std::move(snapshot), &DocumentWindowProperties::snapshotChanged);
}

void DocumentWindowProperties::setOutputFrames(std::vector<OutputFrameSummary> frames) {
  publish(outputFrames_, std::move(frames), &DocumentWindowProperties::outputFramesChanged);
}

void DocumentWindowProperties::setStaleFrameEdits(std::int64_t count) {
  publish(staleFrameEdits_, count, &DocumentWindowProperties::staleFrameEditsChanged);
}

void DocumentWindowProperties::setCaptionEditRequest(const std::optional<QString>& clipID) {
  const bool wasNone = !captionEditRequest_.has_value();
  captionEditRequest_ = clipID;
  if (wasNone && clipID) panelOpened(QStringLiteral("inline_caption"), QStringLiteral("add_text"));
  emit captionEditRequestChanged();
}

void DocumentWindowProperties::setMaskEditing(bool editing) {
  const bool previous = maskEditing_;
  maskEditing_ = editing;
  if (editing != previous) noteView(QStringLiteral("mask_edit"), onOff(editing));
  emit maskEditingChanged();
}

void DocumentWindowProperties::note(const ZoetraEvent& event) { sink_->note(event); }

void DocumentWindowProperties::setBrushRadius(double radius) {
  const double previous = brushRadius_;
  brushRadius_ = radius;
  if (radius != previous) {
    noteViewThrottled(QStringLiteral("mask_brush_size"), QStringLiteral("changed"), QStringLiteral("brush"),
                      2.0);
  }
  emit brushRadiusChanged();
}

void DocumentWindowProperties::setEyedropperFilter(const std::optional<QString>& filterID) {
  const bool wasPicking = eyedropperFilter_.has_value();
  eyedropperFilter_ = filterID;
  if (wasPicking != filterID.has_value()) noteView(QStringLiteral("eyedropper"), onOff(filterID.has_value()));
  emit eyedropperFilterChanged();
}

void DocumentWindowProperties::setEvidenceCanvas(const std::optional<QImage>& canvas) {
  publish(evidenceCanvas_, canvas, &DocumentWindowProperties::evidenceCanvasChanged);
}

void DocumentWindowProperties::noteView(const QString& control, const QString& value) {
  sink_->note(ZoetraEvent::viewChanged(control, value));
}

void DocumentWindowProperties::noteViewThrottled(const QString& control, const QString& value,
                                                 const QString& key, double intervalSeconds) {
  sink_->noteThrottled(ZoetraEvent::viewChanged(control, value), key, intervalSeconds, now_());
}

void DocumentWindowProperties::panelOpened(const QString& panel, const QString& via) {
  sink_->note(ZoetraEvent::panelOpened(panel, via));
}

}  // namespace zoetra
