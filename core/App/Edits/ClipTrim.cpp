// Trimming a clip's edge: the new start and source edge, kept within the media.
#include "App/Edits/ClipTrim.h"

#include <algorithm>

#include "App/Edits/ClipEdits.h"
#include "Base/Rounding.h"

namespace zoetra {

namespace {

// a × b / c in 128 bits, truncating toward zero, saturated to 64 bits.
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  return saturateTo64(static_cast<__int128>(a) * b / c);
}

std::int64_t add(std::int64_t a, std::int64_t b) { return saturateTo64(static_cast<__int128>(a) + b); }
// Never add(a, -b): negating the smallest 64-bit value overflows.
std::int64_t sub(std::int64_t a, std::int64_t b) { return saturateTo64(static_cast<__int128>(a) - b); }

// The clip's end is the fixed point: the start moves, and the source edge shown there moves with
// it.
nlohmann::json leadingEdge(const ProjectSnapshot::Clip& clip, std::int64_t to, std::int64_t speed,
                           std::optional<std::int64_t> videoDuration) {
  const std::int64_t end = clipEnd(clip);
  // The length limit is applied after the floor at zero, so it wins when the two conflict.
  const std::int64_t start = std::min(sub(end, kShortestTrim), std::max<std::int64_t>(to, 0));
  const std::int64_t d = sub(start, clip.start);
  // Converts timeline distance to source distance: 100 later at 200 percent skips 200 of source.
  const std::int64_t e = mulDiv(d, speed, 100);
  if (videoDuration && !clip.reverse) {
    // The source cannot begin before the media does.
    if (add(clip.sourceIn, e) < 0) {
      // The start is worked back from the source that is left. With start 1000, source in 300 and
      // speed 200, it can go no earlier than 1000 - 150 = 850.
      return {{"start", sub(clip.start, mulDiv(clip.sourceIn, 100, speed))}, {"source_in", 0}};
    }
    return {{"start", start}, {"source_in", add(clip.sourceIn, e)}};
  }
  // A reversed clip begins at its source out, so a later start lowers that edge.
  if (videoDuration)
    return {{"start", start}, {"source_out", std::min(sub(clip.sourceOut, e), *videoDuration)}};
  return {{"start", start}, {"source_out", std::max(sub(clip.sourceOut, e), kShortestTrim)}};
}

nlohmann::json trailingEdge(const ProjectSnapshot::Clip& clip, std::int64_t to, std::int64_t speed,
                            std::optional<std::int64_t> videoDuration) {
  // A target at or before the start gives the shortest length, not a negative one.
  const std::int64_t length = std::max(sub(to, clip.start), kShortestTrim);
  const std::int64_t span = mulDiv(speed, length, 100);
  if (videoDuration && !clip.reverse) {
    return {{"source_out", std::min(add(clip.sourceIn, span), *videoDuration)}};
  }
  // Reversed, the trailing edge shows the source in, which stops at the media's beginning.
  if (videoDuration) return {{"source_in", std::max<std::int64_t>(sub(clip.sourceOut, span), 0)}};
  return {{"source_out", add(clip.sourceIn, span)}};
}

}  // namespace

nlohmann::json trimFields(const ProjectSnapshot::Clip& clip, bool leading, std::int64_t to,
                          std::optional<std::int64_t> videoDuration) {
  // The same floor as in `clipLength`; the leading edge also divides by this value.
  const std::int64_t speed = std::max<std::int64_t>(clip.speedPct, 1);
  return leading ? leadingEdge(clip, to, speed, videoDuration) : trailingEdge(clip, to, speed, videoDuration);
}

}  // namespace zoetra
