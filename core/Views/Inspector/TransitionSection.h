// TransitionSection: the selected transition's kind, duration, dip colour and removal.
#pragma once

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class TimelineSlice;

// Made for one run of the clip panel, above the clip's sections. Main thread only.
class TransitionSection {
 public:
  TransitionSection(TimelineSlice& timeline, const ProjectSnapshot::Transition& transition);
  void build(PanelBuilder& builder) const;

  // The duration slider's maximum in seconds: the shorter of the two clips the transition joins
  // (a clip that is gone counts as 0), held within 0.2 to 4 s.
  static double upperBound(const std::vector<ProjectSnapshot::Clip>& clips,
                           const ProjectSnapshot::Transition& transition);

 private:
  TimelineSlice& timeline_;
  const ProjectSnapshot::Transition& transition_;
};

}  // namespace zoetra
