// ClipLookSection and ClipFramingSection: how the clip is composited (opacity at the playhead,
// blend mode, fades) and how its picture fills its frame (fit and crop).
#pragma once

#include <QString>
#include <cstdint>

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class CanvasSlice;
class InspectorSlice;
class MediaFiles;

// Described on every run of the clip panel: the opacity is read at the playhead once per run (one
// engine call), so it follows the playhead. Made for one run: holds references into it. Main
// thread only.
class ClipLookSection {
 public:
  ClipLookSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // The clip's length on the timeline in seconds, from the truncated flick count.
  static double lengthSeconds(const ProjectSnapshot::Clip& clip);
  // The fade sliders' maximum: the length, at most 5 s and at least 0.1 s.
  static double fadeUpper(const ProjectSnapshot::Clip& clip);
  // The flicks a fade slider writes for `seconds`, held so that both fades fit the clip with
  // `otherFade` (flicks). When the other fade alone already exceeds the clip the result is
  // negative, and the engine refuses it: that edit is the one that tells the person why.
  static std::int64_t fadeFlicks(const ProjectSnapshot::Clip& clip, double seconds, std::int64_t otherFade);
  // The opacity's whole part and "%": 37.6 reads "37%".
  static QString opacityText(double value);

 private:
  void buildOpacity(PanelBuilder& builder) const;
  void buildFade(PanelBuilder& builder, bool in) const;

  InspectorSlice& inspector_;
  const ProjectSnapshot::Clip& clip_;
};

// For clips without caption text.
class ClipFramingSection {
 public:
  ClipFramingSection(InspectorSlice& inspector, CanvasSlice& canvas, const MediaFiles& files,
                     const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

 private:
  InspectorSlice& inspector_;
  CanvasSlice& canvas_;
  const MediaFiles& files_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
