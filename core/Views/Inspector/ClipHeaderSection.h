// ClipHeaderSection and ClipPlaybackSection: the clip's name, kind and missing file, where it sits
// in time and the two play-head buttons; then how a video or GIF plays.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class DocumentWindowProperties;
class InspectorSlice;
class TimelineSlice;

// Described on every run of the clip panel, play-head moves included, so the play-head buttons'
// state and tooltip always name the current time. Made for one run: holds references into it.
class ClipHeaderSection {
 public:
  ClipHeaderSection(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                    const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // "Adjustment clip" for an adjustment clip; else the caption's first non-empty line ("Text" for
  // none), else the loaded file's name, else the project's record of it, else "Clip".
  static QString title(const ProjectSnapshot::Clip& clip, const MediaAsset* media,
                       const ProjectSnapshot::Asset* asset);
  // The badge's text; empty for an adjustment clip, which shows none.
  static QString kindText(const ProjectSnapshot::Clip& clip, const MediaAsset* media);
  // The source end that makes the clip `seconds` long on the timeline at its speed (at least 1 %).
  static std::int64_t sourceOutFor(const ProjectSnapshot::Clip& clip, double seconds);

 private:
  void buildTitle(PanelBuilder& builder) const;
  void buildTimes(PanelBuilder& builder) const;
  void buildPlayhead(PanelBuilder& builder) const;

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TimelineSlice& timeline_;
  const ProjectSnapshot::Clip& clip_;
  const MediaAsset* media_;                      // the loaded file, if any
  std::optional<ProjectSnapshot::Asset> asset_;  // the project's record of it, if any
};

// For video and GIF clips only.
class ClipPlaybackSection {
 public:
  ClipPlaybackSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip, MediaAsset::Kind kind);
  void build(PanelBuilder& builder) const;

 private:
  InspectorSlice& inspector_;
  const ProjectSnapshot::Clip& clip_;
  MediaAsset::Kind kind_;
};

}  // namespace zoetra
