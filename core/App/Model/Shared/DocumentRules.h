// DocumentRules: the document model's constants and the rules its operations and views share that
// need no window: lengths, ids, keyframe values, cuts, snapping, default filters and animations,
// caption presets. The window's slices inherit them, so views and the model read each as their own
// name; what needs no window reads DocumentRules::name.
#pragma once

#include <QMimeData>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "App/Edits/AnimationTraits.h"
#include "App/Edits/CaptionStyle.h"
#include "App/Edits/FilterTraits.h"
#include "App/Edits/TextAnimation.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

struct DocumentRules {
  // The largest output width of a project made from a media file, and its longest first range.
  static constexpr int defaultOutputWidth = 480;
  static constexpr double defaultRangeSeconds = 5.0;
  static constexpr std::int64_t minimumRange = 14'112'000;  // 0.02 s, the shortest export range
  static constexpr double defaultTransitionSeconds = 0.5;
  static constexpr std::int64_t defaultTransitionDuration = 352'800'000;
  static constexpr std::int64_t shortestAnimation = 70'560'000;  // 0.1 s
  static constexpr double captionSeconds = 3.0;
  static constexpr std::int64_t captionDuration = 2'116'800'000;
  static constexpr double stickerSeconds = 2.0;
  static constexpr double stickerScale = 0.35;
  // Timeline zoom in points per second.
  static constexpr double timelineZoomMin = 4;
  static constexpr double timelineZoomMax = 2400;

  // The operation's name for usage events: its "op", or for a batch "batch:" with the distinct
  // first-level names sorted and joined by "+"; nothing when "op" is not a text.
  static std::optional<QString> opName(const nlohmann::json& op);
  // The undo-title word of each output field ("colors" → "Color Count").
  static const std::map<std::string, QString>& fieldNames();
  static QString newID(QStringView prefix);
  static std::int64_t length(const ProjectSnapshot::Clip& clip);

  using KeyValues = std::map<ProjectSnapshot::KeyProperty, double>;
  // Opacity as a percentage; reveal 1.
  static double staticValue(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property);
  static bool isAnimated(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property);
  static std::vector<ProjectSnapshot::Keyframe> sorted(std::vector<ProjectSnapshot::Keyframe> keys);

  // Clips of one track where one ends exactly where the next starts, in time order.
  struct Cut {
    ProjectSnapshot::Clip left;
    ProjectSnapshot::Clip right;
  };
  static std::vector<Cut> cuts(const ProjectSnapshot::Track& track);
  static std::optional<std::int64_t> snap(std::int64_t time, const std::vector<std::int64_t>& targets,
                                          std::int64_t tolerance);

  static const FilterTraits& traits(ProjectSnapshot::FilterKind kind) { return FilterTraits::of(kind); }
  static ProjectSnapshot::Filter defaultFilter(ProjectSnapshot::FilterKind kind);
  static const AnimationTraits& animationTraits(ProjectSnapshot::AnimationKind kind) {
    return AnimationTraits::of(kind);
  }
  static ProjectSnapshot::Animation defaultAnimation(
      ProjectSnapshot::AnimationKind kind, std::optional<ProjectSnapshot::AnimationPhase> phase = {});

  static void applyStyle(ProjectSnapshot::TextPreset preset, ProjectSnapshot::Text& text,
                         const ProjectSnapshot::Canvas& canvas,
                         const TextMeasure& measure = rendererTextMeasure()) {
    captions::applyStyle(preset, text, canvas, measure);
  }
  static ProjectSnapshot::Transform presetTransform(ProjectSnapshot::TextPreset preset,
                                                    const ProjectSnapshot::Text& text,
                                                    const ProjectSnapshot::Canvas& canvas,
                                                    const ProjectSnapshot::Transform& keeping) {
    return captions::presetTransform(preset, text, canvas, keeping);
  }
  static double defaultSeconds(TextAnimation animation, const ProjectSnapshot::Text& text) {
    return textanimation::defaultSeconds(animation, text);
  }
  static TextAnimation textAnimation(const ProjectSnapshot::Clip& clip) {
    return textanimation::recognise(clip);
  }
  static std::optional<TextAnimationOptions> textAnimationOptions(const ProjectSnapshot::Clip& clip) {
    return textanimation::options(clip);
  }

  // Whether the clipboard holds an image, or a local file of an image type.
  static bool pasteboardHasImage(const QMimeData* clipboard);
};

}  // namespace zoetra
