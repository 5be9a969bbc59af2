// The published state: the phase and the snapshot, and the notes the views make through it.
#include "App/Model/Window/DocumentWindowProperties.h"

#include "Base/ZoetraDefaults.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

// Passes state changes to listeners through Qt signals and usage notes to a single sink. A null
// sink, null defaults or empty clock function is replaced here, so sink_ and now_ are used later
// without a check.
DocumentWindowProperties::DocumentWindowProperties(ZoetraEventSink* sink,
                                                   std::shared_ptr<DefaultsStore> defaults,
                                                   std::function<Clock::time_point()> now, QObject* parent)
    : QObject(parent),
      sink_(sink != nullptr ? sink : &ZoetraEventSink::shared()),
      defaults_(defaults ? std::move(defaults) : ZoetraDefaults::store()),
      now_(now ? std::move(now) : [] { return Clock::now(); }) {}

// The receiver is the connection's context, so Qt drops the connection once it is destroyed and
// `changed` no longer runs. The signal carries no value; `changed` reads phase() itself.
QMetaObject::Connection DocumentWindowProperties::onPhaseChanged(const QObject* receiver,
                                                                 std::function<void()> changed) const {
  return connect(this, &DocumentWindowProperties::phaseChanged, receiver, std::move(changed));
}

QMetaObject::Connection DocumentWindowProperties::onSnapshotChanged(const QObject* receiver,
                                                                    std::function<void()> changed) const {
  return connect(this, &DocumentWindowProperties::snapshotChanged, receiver, std::move(changed));
}

// The field is stored before the signal, so a listener calling snapshot() already gets the new
// one. Passing nothing clears it and signals too.
void DocumentWindowProperties::setSnapshot(std::optional<ProjectSnapshot> snapshot) {
  publish(snapshot_, std::move(snapshot), &DocumentWindowProperties::snapshotChanged);
}

void DocumentWindowProperties::note(const ZoetraEvent& event) { sink_->note(event); }

void DocumentWindowProperties::noteView(const QString& control, const QString& value) {
  sink_->note(ZoetraEvent::viewChanged(control, value));
}

}  // namespace zoetra
