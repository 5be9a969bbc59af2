// The catalogue of animation and light kinds the animate inspector offers, and the settings of a
// new animation of each kind.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

struct AnimationTraits {
  using Kind = ProjectSnapshot::AnimationKind;
  using Phase = ProjectSnapshot::AnimationPhase;

  QString title;
  QString detail;             // one line for the picker
  QString icon;               // file name in the application's icon set
  std::vector<Phase> phases;  // what the picker offers; empty where the kind has one way to run
  Phase defaultPhase = Phase::enter;
  QString amountTitle;     // the amount slider's label
  double amountLower = 0;  // the amount slider's closed range
  double amountUpper = 0;
  std::optional<QString> widthTitle;  // none: the kind has no width setting
  bool soft = false;                  // the kind offers its softness setting

  static const AnimationTraits& of(Kind kind);
  // A new animation of the kind with a fresh "n" id, in `phase` or else the kind's default phase:
  // the record's own defaults with the kind's settings over them.
  static ProjectSnapshot::Animation make(Kind kind, std::optional<Phase> phase);
};

}  // namespace zoetra
