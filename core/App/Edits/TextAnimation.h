// Caption animation presets: the preset kinds with their titles, their default lengths, the
// keyframes each one writes, and recognising a preset again from a clip's keyframes.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

enum class TextAnimation {
  none,
  fadeIn,
  pop,
  zoomIn,
  spinIn,
  slideIn,
  bounce,
  typewriter,
  fadeWords,
  lettersDrop,
  lettersRise,
  lettersPop,
  lettersFade
};
inline constexpr std::array<TextAnimation, 13> allTextAnimations = {
    TextAnimation::none,        TextAnimation::fadeIn,      TextAnimation::pop,
    TextAnimation::zoomIn,      TextAnimation::spinIn,      TextAnimation::slideIn,
    TextAnimation::bounce,      TextAnimation::typewriter,  TextAnimation::fadeWords,
    TextAnimation::lettersDrop, TextAnimation::lettersRise, TextAnimation::lettersPop,
    TextAnimation::lettersFade};

// The case name ("fadeWords"), and the case of exactly such a name.
QString rawValue(TextAnimation animation);
std::optional<TextAnimation> textAnimationFromRaw(const QString& raw);
QString title(TextAnimation animation);
// The menu group ("Whole caption", "Typing", "Letter by letter"); none for `none`.
std::optional<QString> group(TextAnimation animation);
constexpr bool hasDirection(TextAnimation animation) { return animation == TextAnimation::slideIn; }

// The side a sliding caption comes from.
enum class AnimationDirection { left, right, top, bottom };
inline constexpr std::array<AnimationDirection, 4> allAnimationDirections = {
    AnimationDirection::left, AnimationDirection::right, AnimationDirection::top, AnimationDirection::bottom};
QString rawValue(AnimationDirection direction);
QString title(AnimationDirection direction);

struct TextAnimationOptions {
  double seconds = 0;
  AnimationDirection direction = AnimationDirection::left;
  bool operator==(const TextAnimationOptions&) const = default;
};

namespace textanimation {

// Seconds a preset lasts by default: by grapheme clusters for typing and letters, by the
// whitespace-separated words for word-by-word.
double defaultSeconds(TextAnimation animation, const ProjectSnapshot::Text& text);
// The preset's keyframes for a clip of `length` flicks at `transform`, lasting `seconds` (kept
// within 0.1 s and the clip), in the application's list order.
std::vector<ProjectSnapshot::Keyframe> keyframes(TextAnimation animation,
                                                 const ProjectSnapshot::Transform& transform,
                                                 std::int64_t length, double seconds,
                                                 AnimationDirection direction);
// The caption's reveal fields for the preset.
void setReveal(TextAnimation animation, ProjectSnapshot::Text& text);
// The preset a clip's keyframes and reveal fields show, `none` when none is recognised.
TextAnimation recognise(const ProjectSnapshot::Clip& clip);
// The recognised preset's length and direction; none for `none`.
std::optional<TextAnimationOptions> options(const ProjectSnapshot::Clip& clip);

}  // namespace textanimation
}  // namespace zoetra
