// Transitions as layers: which transitions of a track run at a time and what they draw.
#include "project/transition_layers.h"

#include <algorithm>
#include <optional>

#include "base/hex.h"
#include "project/keyframes.h"
#include "project/validate_rules.h"

namespace zt::project::eval {

namespace {

// Draws a track's transitions in two steps. activeTransitions collects those whose window contains
// a time, with the progress through each, and transitionLayers turns one such record into altered
// copies of its two clips' layers and pushes them into the sink. A layer pushed later lies over
// the earlier ones, so push order is part of each effect. The records point into the model's
// transition list, which must stay in place while they are used.
void scaleAboutCentre(ZtLayer& layer, float k, float cw, float ch) {
  for (int i = 0; i < 4; ++i) layer.transform[i] *= k;
  // The added term keeps the canvas centre fixed: with cw = 400 and k = 1.5, an offset of 0
  // becomes -100, and the point 200 still lands on 1.5 * 200 - 100 = 200.
  layer.transform[4] = k * layer.transform[4] + (1.0f - k) * cw / 2.0f;
  layer.transform[5] = k * layer.transform[5] + (1.0f - k) * ch / 2.0f;
}

ZtLayer dipSolid(const Model& model, size_t trackIndex, const ActiveTransition& active) {
  const float p = active.progress;
  ZtLayer solid = blankLayer(trackIndex, active.pair.left);
  solid.kind = ZT_LAYER_SOLID;
  solid.transform[0] = static_cast<float>(model.canvas.width);
  solid.transform[3] = static_cast<float>(model.canvas.height);
  std::array<float, 4> color = dipColor(active.transition->color);
  std::copy(color.begin(), color.end(), solid.color);
  // Rises to the colour's alpha at p = 0.5 and falls back to 0: p = 0.25 and p = 0.75 both give
  // half of it.
  solid.opacity = 2.0f * std::min(p, 1.0f - p) * color[3];
  return solid;
}

}  // namespace

std::array<float, 4> dipColor(Str text) {
  std::array<float, 4> color{0, 0, 0, 1};
  std::string_view s = text.view();
  if (!validate::isColour(s)) return color;
  // Seven characters fill three entries and leave alpha at 1; nine fill all four. isColour has
  // already refused non-hex digits, so hexValue is not negative here.
  for (size_t i = 0; i * 2 + 1 < s.size(); ++i)
    color[i] = static_cast<float>(base::hexValue(s[1 + 2 * i]) * 16 + base::hexValue(s[2 + 2 * i])) / 255.0f;
  return color;
}

const ActiveTransition* ActiveTransitions::naming(size_t clipIndex) const {
  for (size_t i = 0; i < size; ++i)
    if (items[i].pair.left == clipIndex || items[i].pair.right == clipIndex) return &items[i];
  return nullptr;
}

ActiveTransitions activeTransitions(const Model& model, size_t trackIndex, Time t) {
  ActiveTransitions active;
  const Track& track = model.tracks[trackIndex];
  for (const Transition& transition : model.transitions) {
    if (active.size == kMaxActiveTransitions) break;
    if (transition.track != track.id) continue;
    std::optional<ClipPair> pair = adjacentPair(track.clips, transition);
    if (!pair) continue;
    const Clip& left = track.clips[pair->left];
    const Clip& right = track.clips[pair->right];
    // The clips may have been trimmed since the duration was stored, so it is limited again; a cut
    // with no spare media gives 0 and is skipped.
    Time d = std::min(transition.duration, maxDuration(model, left, right));
    if (d < 1) continue;
    // The window straddles the cut, its longer half after it when d is odd.
    __int128 into = static_cast<__int128>(t) - (static_cast<__int128>(right.start) - d / 2);
    // The window is half-open: with d = 5 and a cut at 100 it covers 98 to 102, and t = 103 gives
    // into = 5, which is out.
    if (into < 0 || into >= d) continue;
    active.items[active.size++] =
        ActiveTransition{&transition, *pair, static_cast<float>(into) / static_cast<float>(d)};
  }
  return active;
}

void transitionLayers(const Model& model, size_t trackIndex, const ActiveTransition& active, Time t,
                      LayerSink& sink) {
  // The clips only meet at the cut, so t lies outside one of them. Either layer may be missing,
  // hence the test before each change.
  std::optional<ZtLayer> a = clipLayer(model, trackIndex, active.pair.left, t);
  std::optional<ZtLayer> b = clipLayer(model, trackIndex, active.pair.right, t);
  const float p = active.progress;
  // Movement, wipes and scale follow the eased e; opacity follows the raw p.
  const float e = keyframes::cubicBezier(keyframes::kEaseInOut, p);
  const float cw = static_cast<float>(model.canvas.width);
  const float ch = static_cast<float>(model.canvas.height);
  auto emit = [&sink](const std::optional<ZtLayer>& layer) {
    if (layer) sink.push(*layer);
  };

  switch (active.transition->kind) {
    case TransitionKind::Crossfade:
      // The old picture stays at its own opacity underneath; fading both would let the background
      // show through midway.
      if (b) b->opacity *= p;
      break;
    case TransitionKind::Dip:
      // The pictures swap at the halfway point, where the solid above them is strongest.
      emit(p < 0.5f ? a : b);
      sink.push(dipSolid(model, trackIndex, active));
      return;
    case TransitionKind::WipeLeft:
      if (b) b->mask[0] = (1.0f - e) * cw;
      break;
    case TransitionKind::WipeRight:
      if (b) b->mask[2] = e * cw;
      break;
    case TransitionKind::WipeUp:
      if (b) b->mask[1] = (1.0f - e) * ch;
      break;
    case TransitionKind::WipeDown:
      if (b) b->mask[3] = e * ch;
      break;
    case TransitionKind::SlideLeft:
      // At e = 0.25 and cw = 400 the new picture is 300 to the right; it reaches its place at e =
      // 1, while the old one stays still.
      if (b) b->transform[4] += (1.0f - e) * cw;
      break;
    case TransitionKind::SlideRight:
      if (b) b->transform[4] -= (1.0f - e) * cw;
      break;
    case TransitionKind::PushLeft:
      // The two offsets stay one canvas width apart, -100 and +300 in the same example, so both
      // pictures move as one strip.
      if (a) a->transform[4] -= e * cw;
      if (b) b->transform[4] += (1.0f - e) * cw;
      break;
    case TransitionKind::PushRight:
      if (a) a->transform[4] += e * cw;
      if (b) b->transform[4] -= (1.0f - e) * cw;
      break;
    case TransitionKind::Zoom:
      // The old picture grows and fades out over the new one.
      if (a) {
        scaleAboutCentre(*a, 1.0f + 0.5f * e, cw, ch);
        a->opacity *= 1.0f - p;
      }
      emit(b);
      emit(a);
      return;
  }
  emit(a);
  emit(b);
}

}  // namespace zt::project::eval
