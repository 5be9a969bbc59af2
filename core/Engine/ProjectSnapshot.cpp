// Decoding of a whole ProjectSnapshot, its project-level records and its derived values.
#include "Engine/ProjectSnapshot.h"

#include <algorithm>
#include <limits>

#include "Engine/SnapshotReader.h"

namespace zoetra {

namespace snapshot {

// Decodes the JSON of a saved project into a ProjectSnapshot and answers simple questions about
// the result. decode parses the bytes, wraps the root object in an ObjectReader and hands the
// functions of the reading namespace to record and list, one for each kind of nested record;
// tracks reach their clips through readClip. After that, duration and clip only walk the decoded
// vectors. The two switches over TransitionKind stand apart from decoding and supply display text
// and icon names.
QString title(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::crossfade:
      return QStringLiteral("Crossfade");
    case TransitionKind::dip:
      return QStringLiteral("Dip to Color");
    case TransitionKind::wipeLeft:
      return QStringLiteral("Wipe Left");
    case TransitionKind::wipeRight:
      return QStringLiteral("Wipe Right");
    case TransitionKind::wipeUp:
      return QStringLiteral("Wipe Up");
    case TransitionKind::wipeDown:
      return QStringLiteral("Wipe Down");
    case TransitionKind::slideLeft:
      return QStringLiteral("Slide Left");
    case TransitionKind::slideRight:
      return QStringLiteral("Slide Right");
    case TransitionKind::pushLeft:
      return QStringLiteral("Push Left");
    case TransitionKind::pushRight:
      return QStringLiteral("Push Right");
    case TransitionKind::zoom:
      return QStringLiteral("Zoom");
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point at a newly added kind.
  return {};
}

// A new kind needs a case here as well as in title; without one it gets an empty name, not an
// error.
QString systemImage(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::crossfade:
      return QStringLiteral("circle.lefthalf.filled");
    case TransitionKind::dip:
      return QStringLiteral("circle.fill");
    case TransitionKind::wipeLeft:
      return QStringLiteral("arrow.left.to.line");
    case TransitionKind::wipeRight:
      return QStringLiteral("arrow.right.to.line");
    case TransitionKind::wipeUp:
      return QStringLiteral("arrow.up.to.line");
    case TransitionKind::wipeDown:
      return QStringLiteral("arrow.down.to.line");
    case TransitionKind::slideLeft:
      return QStringLiteral("rectangle.lefthalf.inset.filled.arrow.left");
    case TransitionKind::slideRight:
      return QStringLiteral("rectangle.righthalf.inset.filled.arrow.right");
    case TransitionKind::pushLeft:
      return QStringLiteral("arrow.left.square");
    case TransitionKind::pushRight:
      return QStringLiteral("arrow.right.square");
    case TransitionKind::zoom:
      return QStringLiteral("arrow.up.left.and.arrow.down.right");
  }
  return {};
}

bool Canvas::isTransparent() const {
  // The length test makes sure the last two digits are alpha: "#12345600" is transparent, but
  // "#123400" has seven characters and its final 00 is blue.
  return background.size() == 9 && background.endsWith(QStringLiteral("00"));
}

namespace reading {

// Braced initialisers are evaluated in the order written, so the order of these lines decides
// which fault is reported when several keys are bad.
Canvas readCanvas(const ObjectReader& in) {
  return Canvas{
      .width = in.integer("width"),
      .height = in.integer("height"),
      .background = in.text("background"),
      .matte = in.text("matte"),
  };
}

// The template argument of token selects the EnumTable. A table ties tokens to enumerators by
// position alone: "per_frame" at index 1 belongs to PaletteMode::perFrame, so both lists must
// change together.
Output readOutput(const ObjectReader& in) {
  return Output{
      .fpsNum = in.integer("fps_num"),
      .fpsDen = in.integer("fps_den"),
      .calculate = in.boolean("calculate"),
      .frameCount = in.integer("frame_count"),
      .frameDelayCs = in.integer("frame_delay_cs"),
      .speedPct = in.integer("speed_pct"),
      .loopType = in.token<LoopType>("loop_type"),
      .loopCount = in.integer("loop_count"),
      .loopDelayCs = in.integer("loop_delay_cs"),
      .colors = in.integer("colors"),
      .dither = in.token<Dither>("dither"),
      .ditherStrength = in.integer("dither_strength"),
      .paletteMode = in.token<PaletteMode>("palette_mode"),
      .quantizer = in.token<Quantizer>("quantizer"),
      .enhanced = in.boolean("enhanced"),
      .optimize = in.boolean("optimize"),
      .lossy = in.integer("lossy"),
      .temporal = in.integer("temporal"),
      .rangeStart = in.integer("range_start"),
      .rangeEnd = in.integer("range_end"),
  };
}

// The same twelve keys are read whatever the kind, so an image must carry duration, fps_num and
// fps_den too.
Asset readAsset(const ObjectReader& in) {
  return Asset{
      .id = in.text("id"),
      .kind = in.token<AssetKind>("kind"),
      .name = in.text("name"),
      .path = in.text("path"),
      .bookmark = in.text("bookmark"),
      .fingerprint = in.text("fingerprint"),
      .width = in.integer("width"),
      .height = in.integer("height"),
      .duration = in.integer("duration"),
      .fpsNum = in.integer("fps_num"),
      .fpsDen = in.integer("fps_den"),
      .hasAlpha = in.boolean("has_alpha"),
  };
}

// A clip's position in this list matters: ProjectSnapshot::clip finds it by index, so skipping or
// sorting entries here would make layers point at the wrong clip.
Track readTrack(const ObjectReader& in) {
  return Track{
      .id = in.text("id"),
      .name = in.text("name"),
      .hidden = in.boolean("hidden"),
      .locked = in.boolean("locked"),
      .clips = in.list("clips", readClip),
  };
}

// An absent delay_cs leaves delayCs empty, which is distinct from a stored delay of 0.
FrameOverride readFrameOverride(const ObjectReader& in) {
  return FrameOverride{
      .time = in.integer("time"),
      .drop = in.boolean("drop"),
      .delayCs = in.optionalInteger("delay_cs"),
      .holdCs = in.integer("hold_cs"),
  };
}

// color is read for every kind, so a wipe must have the key although only a dip shows the colour.
Transition readTransition(const ObjectReader& in) {
  return Transition{
      .id = in.text("id"),
      .track = in.text("track"),
      .left = in.text("left"),
      .right = in.text("right"),
      .kind = in.token<TransitionKind>("kind"),
      .duration = in.integer("duration"),
      .color = in.text("color"),
  };
}

}  // namespace reading
}  // namespace snapshot

namespace {

// A fault at the root has an empty path; its detail then stands alone instead of following a bare
// colon.
std::string describe(const std::string& path, const std::string& detail) {
  return path.empty() ? detail : path + ": " + detail;
}

// The end of a clip on the timeline, truncating toward zero. The sum and product are taken in
// 128 bits and clamped to the 64-bit range: validation bounds no clip of an image or GIF asset
// by a media length, so a valid project may hold times whose 64-bit product would overflow.
std::int64_t clipEnd(const snapshot::Clip& clip) {
  // One operand is widened before the subtraction, so the difference itself cannot overflow, even
  // with a sourceIn far below zero.
  const __int128 span = static_cast<__int128>(clip.sourceOut) - clip.sourceIn;
  // Multiplying first keeps precision: a span of 50 at 200 percent gives 50 * 100 / 200 = 25,
  // while 100 / 200 taken first would give 0. A speed of 0 or less counts as 1, which avoids
  // dividing by zero.
  const __int128 end = clip.start + span * 100 / std::max<std::int64_t>(clip.speedPct, 1);
  // Both limits are __int128 because std::clamp deduces one type from its three arguments.
  const __int128 lowest = std::numeric_limits<std::int64_t>::min();
  const __int128 highest = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp(end, lowest, highest));
}

}  // namespace

// The base class is initialised before the members, so describe reads path before it is moved into
// path_.
SnapshotDecodeError::SnapshotDecodeError(Kind kind, std::string path, const std::string& detail)
    : std::runtime_error(describe(path, detail)), kind_(kind), path_(std::move(path)) {}

ProjectSnapshot ProjectSnapshot::decode(std::string_view json) {
  using namespace snapshot::reading;
  // Declared before the reader built on it, so it is destroyed after the reader.
  const nlohmann::json document = parseDocument(json);
  const ObjectReader in(document, nullptr);
  // A fault in any reader throws out of this expression, so the caller gets a complete snapshot or
  // none.
  return ProjectSnapshot{
      .schemaVersion = in.integer("schema_version"),
      .canvas = in.record("canvas", readCanvas),
      .output = in.record("output", readOutput),
      .assets = in.list("assets", readAsset),
      .tracks = in.list("tracks", readTrack),
      .frameOverrides = in.list("frame_overrides", readFrameOverride),
      .transitions = in.list("transitions", readTransition),
  };
}

ProjectSnapshot ProjectSnapshot::decode(const QByteArray& json) {
  // The view borrows the array's bytes for the length of the call, and the explicit size keeps a
  // zero byte from ending it early.
  return decode(std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
}

std::int64_t ProjectSnapshot::duration() const {
  // Starting at 0 also gives 0 when every clip ends before time zero.
  std::int64_t longest = 0;
  for (const Track& track : tracks) {
    for (const Clip& clip : track.clips) longest = std::max(longest, clipEnd(clip));
  }
  return longest;
}

const snapshot::Clip* ProjectSnapshot::clip(const ZtLayer& layer) const {
  // The track index is checked before it is used, and the clip index after, since its limit is the
  // size of that track. With two tracks, a track_index of 2 gives null.
  if (layer.track_index >= tracks.size()) return nullptr;
  const Track& track = tracks[layer.track_index];
  if (layer.clip_index >= track.clips.size()) return nullptr;
  // Points into this snapshot's own vector; a copy of the snapshot holds its clips at other
  // addresses.
  return &track.clips[layer.clip_index];
}

}  // namespace zoetra
