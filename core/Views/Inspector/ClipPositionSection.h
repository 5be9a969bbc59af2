// ClipPositionSection: the clip's place, size and turn at the playhead, each with its keyframe
// toggle, the two resets and the keyframes the clip's end left behind; and the keyframable value
// row's reading and toggle, which the look section's opacity shares.
#pragma once

#include <QString>
#include <cstddef>

#include "DesignSystem/Components/GKeyframeButton.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class InspectorSlice;

// Described on every run of the clip panel, play-head moves included: each row reads the model's
// value at the playhead once per run (one engine call), so the numbers follow the playhead without
// an edit. Every write goes through the model's auto-key entry point. Made for one run: holds
// references into it. Main thread only.
class ClipPositionSection {
 public:
  ClipPositionSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // A row's integer: the stored value in the row's units, halves away from zero.
  static qint64 shown(double value, double factor);
  // Keyed when a keyframe of the property lies at the playhead, animated when it has any.
  static GKeyframeButton::State keyState(const InspectorSlice& inspector, const ProjectSnapshot::Clip& clip,
                                         ProjectSnapshot::KeyProperty property);
  // The keyframe toggle beside a keyframable value, under `key`; a click adds or removes the
  // keyframe at the playhead.
  static PanelBuilder::Control diamond(PanelBuilder& builder, const QString& key, InspectorSlice& inspector,
                                       const ProjectSnapshot::Clip& clip,
                                       ProjectSnapshot::KeyProperty property, const QString& label);
  // "1 keyframe is past the clip's end." / "3 keyframes are …".
  static QString offscreenText(std::size_t count);

 private:
  struct Row {
    const char* key;
    QString label;
    ProjectSnapshot::KeyProperty property;
    double factor;
    qint64 lower;
    qint64 upper;
    qint64 step;
    QString unit;
    QString undoName;
  };
  void buildRow(PanelBuilder& builder, const Row& row) const;
  void buildResets(PanelBuilder& builder) const;
  void buildOffscreen(PanelBuilder& builder) const;

  InspectorSlice& inspector_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
