// DocumentWindowProperties: the published state of a document window that its views read, the
// signal of each property, and the usage notes its setters make.
#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"
#include "App/Model/Shared/SnapshotReader.h"
#include "Base/DefaultsStore.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class SelectionReader;
class ZoetraEvent;
class ZoetraEventSink;

// Main thread only. Every setter signals on every assignment, also of an equal value; where a
// property has an observer, the setter stores, runs the observer with the old value, then signals.
class DocumentWindowProperties : public QObject, public SnapshotReader {
  Q_OBJECT

 public:
  using Phase = DocumentPhase;
  using Clock = std::chrono::steady_clock;

  // --- Project ---
  const Phase& phase() const override { return phase_; }
  const std::optional<ProjectSnapshot>& snapshot() const override { return snapshot_; }
  QMetaObject::Connection onPhaseChanged(const QObject* receiver,
                                         std::function<void()> changed) const override;
  QMetaObject::Connection onSnapshotChanged(const QObject* receiver,
                                            std::function<void()> changed) const override;

  // --- Selection: a part of its own ---
  virtual const SelectionReader& selection() const = 0;

  // The window's clock: the process's steady clock unless the services brought another.
  Clock::time_point now() const { return now_(); }

  // Notes "view.changed" {control, value} as tokens.
  void noteView(const QString& control, const QString& value);
  // Notes a usage event of a view of this document on the model's sink.
  void note(const ZoetraEvent& event);

 signals:
  void phaseChanged();
  void snapshotChanged();

 protected:
  // Empty parts take the process's own sink, defaults and clock. Sets every field to its initial
  // value without running an observer.
  DocumentWindowProperties(ZoetraEventSink* sink, std::shared_ptr<DefaultsStore> defaults,
                           std::function<Clock::time_point()> now, QObject* parent);

  // The snapshot is published by the model. Views ask for a change through an operation that says
  // what the person did (the slices and the parts), never through this.
  void setSnapshot(std::optional<ProjectSnapshot> snapshot);

  ZoetraEventSink& sink() const { return *sink_; }
  // Stores, then signals: the setter of every published property without an observer.
  template <class T>
  void publish(T& field, T value, void (DocumentWindowProperties::*changed)()) {
    field = std::move(value);
    emit(this->*changed)();
  }

  ZoetraEventSink* sink_;
  std::shared_ptr<DefaultsStore> defaults_;
  std::function<Clock::time_point()> now_;

  Phase phase_;
  std::optional<ProjectSnapshot> snapshot_;
};

}  // namespace zoetra
