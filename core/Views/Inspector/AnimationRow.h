// AnimationRow, MotionSettings and LightSettings: one animation or light of a clip in the animate
// panel, its header line (enable, reorder, reset, remove) over its timing, amount and kind settings.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "App/Edits/AnimationTraits.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class InspectorSlice;

// Every control writes the whole animation, one field changed, through setAnimation under a name
// of its own; the row keeps nothing and shows the next snapshot. Made for one run of the panel:
// it holds references into that run's values, so the actions it hands the builder capture copies.
class AnimationRow {
 public:
  using Animation = ProjectSnapshot::Animation;
  // Copies the row's animation, applies the mutation and writes it under the undo name.
  using Update =
      std::function<void(const QString& actionName, const std::function<void(Animation&)>& mutate)>;

  AnimationRow(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip, const Animation& animation,
               bool isFirst, bool isLast);
  void build(PanelBuilder& builder) const;

  // The key prefix of the row's controls: "animation." + id + ".".
  static QString key(const QString& animationID, const QString& control);
  // The clip's length in seconds for the slider ranges, at least 0.2.
  static double clipSeconds(const ProjectSnapshot::Clip& clip);
  // "13%": the value × 100 rounded half away from zero.
  static QString percent(double value);
  static QString seconds(double value);

 private:
  void buildHeader(PanelBuilder& builder) const;
  void buildSettings(PanelBuilder& builder) const;
  // A slider over a flicks field in seconds; writes below `minimum` store the minimum.
  void secondsSlider(PanelBuilder& builder, const QString& control, const QString& label,
                     std::int64_t Animation::*field, double minimum, double upper,
                     const QString& actionName) const;

  InspectorSlice& inspector_;
  const ProjectSnapshot::Clip& clip_;
  const Animation& animation_;
  bool isFirst_;
  bool isLast_;
  const AnimationTraits& traits_;
  Update update_;
};

// Direction by kind and the curve of a motion.
class MotionSettings {
 public:
  MotionSettings(const ProjectSnapshot::Animation& animation, AnimationRow::Update update);
  void build(PanelBuilder& builder) const;

 private:
  const ProjectSnapshot::Animation& animation_;
  AnimationRow::Update update_;
};

// Colour, blend, angle, width and softness of a light, each where its kind has it.
class LightSettings {
 public:
  LightSettings(const ProjectSnapshot::Animation& animation, const AnimationTraits& traits,
                AnimationRow::Update update);
  void build(PanelBuilder& builder) const;

 private:
  const ProjectSnapshot::Animation& animation_;
  const AnimationTraits& traits_;
  AnimationRow::Update update_;
};

}  // namespace zoetra
