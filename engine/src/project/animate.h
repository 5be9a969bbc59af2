// Animation easing curves, loop timing and the poses that animations add to a clip.
#pragma once

#include <optional>

#include "project/model.h"

namespace zt::project::animate {

// What a clip's motion animations add up to at one moment. dx and dy are fractions of the canvas
// (the y axis points down), m a scale factor, dr degrees, f an opacity factor.
struct Pose {
  float dx = 0;
  float dy = 0;
  float m = 1;
  float dr = 0;
  float f = 1;
};

// The easing curve at p; 0 for p ≤ 0 and 1 for p ≥ 1 whatever the curve (back and elastic
// overshoot only in between).
float ease(Ease curve, float p);

// Adds an enter or exit pose with eased progress e (1 at rest, 0 fully out).
void pose(Pose& acc, const Animation& animation, bool exiting, float e);

// Adds a loop pose at phase ph (0 … 1 through one period).
void loopPose(Pose& acc, const Animation& animation, double ph);

// How many loop periods have passed at clip-local time lt: (lt − delay) / P, where the period P is
// max(duration + gap, 1), stretched when seamless so that a whole number of periods fills the clip
// (of timeline duration dur) after the delay. Nothing before the delay.
std::optional<double> loopPosition(const Animation& animation, Time dur, Time lt);

// The pose of every enabled motion animation (kinds fade to ken_burns) of a clip, in list order,
// at clip-local time lt. Lights add nothing. Allocates nothing.
Pose clipPose(const Clip& clip, Time dur, Time lt);

}  // namespace zt::project::animate
