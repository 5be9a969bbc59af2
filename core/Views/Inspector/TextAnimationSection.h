// TextAnimationSection: the caption's entrance preset, its length and, for a slide, its side.
#pragma once

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class InspectorSlice;

// Reads the preset back from the clip's keyframes on every run, so the select always names what
// the engine stored. Made for one run: holds references into it. Main thread only.
class TextAnimationSection {
 public:
  static constexpr double minSeconds = 0.2;
  static constexpr double maxSeconds = 4.0;

  TextAnimationSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

 private:
  InspectorSlice& inspector_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
