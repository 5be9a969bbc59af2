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

#include "App/Model/Window/DocumentWindowState.h"
#include "App/Model/Window/SnapshotReader.h"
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

  // --- Output frames (playing is the transport's) ---
  const std::vector<OutputFrameSummary>& outputFrames() const { return outputFrames_; }
  std::int64_t staleFrameEdits() const { return staleFrameEdits_; }

  // --- Canvas tools: a caption opened in place, mask editing and key colour (auto-key is the transport's)
  // ---
  const std::optional<QString>& captionEditRequest() const { return captionEditRequest_; }
  bool maskEditing() const { return maskEditing_; }
  double brushRadius() const { return brushRadius_; }
  const std::optional<QString>& eyedropperFilter() const { return eyedropperFilter_; }

  // --- Automation ---
  const std::optional<QImage>& evidenceCanvas() const { return evidenceCanvas_; }

  // The window's clock: the process's steady clock unless the services brought another.
  Clock::time_point now() const { return now_(); }

  // Notes "view.changed" {control, value} as tokens.
  void noteView(const QString& control, const QString& value);
  // Notes a usage event of a view of this document on the model's sink.
  void note(const ZoetraEvent& event);

 signals:
  void phaseChanged();
  void snapshotChanged();
  void outputFramesChanged();
  void staleFrameEditsChanged();
  void captionEditRequestChanged();
  void maskEditingChanged();
  void brushRadiusChanged();
  void eyedropperFilterChanged();
  void evidenceCanvasChanged();

 protected:
  // Empty parts take the process's own sink, defaults and clock. Sets every field to its initial
  // value without running an observer.
  DocumentWindowProperties(ZoetraEventSink* sink, std::shared_ptr<DefaultsStore> defaults,
                           std::function<Clock::time_point()> now, QObject* parent);

  // The published state is written by the model and by its parts through their hosts. Views ask for
  // a change through an operation that says what the person did (the slices, the panels,
  // CanvasTools), never through these.
  void setSnapshot(std::optional<ProjectSnapshot> snapshot);
  void setOutputFrames(std::vector<OutputFrameSummary> frames);
  void setStaleFrameEdits(std::int64_t count);
  void setCaptionEditRequest(const std::optional<QString>& clipID);
  void setMaskEditing(bool editing);
  void setBrushRadius(double radius);
  void setEyedropperFilter(const std::optional<QString>& filterID);
  void setEvidenceCanvas(const std::optional<QImage>& canvas);

  ZoetraEventSink& sink() const { return *sink_; }
  // Stores, then signals: the setter of every published property without an observer.
  template <class T>
  void publish(T& field, T value, void (DocumentWindowProperties::*changed)()) {
    field = std::move(value);
    emit(this->*changed)();
  }
  void panelOpened(const QString& panel, const QString& via);
  void noteViewThrottled(const QString& control, const QString& value, const QString& key,
                         double intervalSeconds);

  ZoetraEventSink* sink_;
  std::shared_ptr<DefaultsStore> defaults_;
  std::function<Clock::time_point()> now_;

  Phase phase_;
  std::optional<ProjectSnapshot> snapshot_;
  std::vector<OutputFrameSummary> outputFrames_;
  std::int64_t staleFrameEdits_ = 0;
  std::optional<QString> captionEditRequest_;
  bool maskEditing_ = false;
  double brushRadius_ = 0.05;
  std::optional<QString> eyedropperFilter_;
  std::optional<QImage> evidenceCanvas_;
};

}  // namespace zoetra
