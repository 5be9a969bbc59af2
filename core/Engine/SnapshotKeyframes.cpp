// Decoding, edit dictionaries, titles and hashes of the snapshot's keyframes and animations.
#include "Engine/SnapshotKeyframes.h"

#include "Engine/SnapshotDictionaries.h"
#include "Engine/SnapshotHash.h"
#include "Engine/SnapshotReader.h"

namespace zoetra::snapshot {

namespace dict = dictionaries;

// The switch has no default case, so compilers that warn about unhandled enumerators can point out
// a new Interp without a title. The titles are fixed English text and do not pass through
// translation.
QString title(Interp interp) {
  switch (interp) {
    case Interp::linear:
      return QStringLiteral("Linear");
    case Interp::hold:
      return QStringLiteral("Hold");
    case Interp::easeIn:
      return QStringLiteral("Ease In");
    case Interp::easeOut:
      return QStringLiteral("Ease Out");
    case Interp::easeInOut:
      return QStringLiteral("Ease In & Out");
    case Interp::bezier:
      return QStringLiteral("Custom Curve");
  }
  // Reached only by a value outside the enumerators, which yields a null QString.
  return {};
}

// The time t is stored as a 64-bit integer, not through dict::number: a double cannot hold every
// integer above 2^53, and readInteger refuses a float such as 1.0.
nlohmann::json Keyframe::json() const {
  return {{"property", dict::token(property)},
          {"t", t},
          {"value", dict::number(value)},
          {"interp", dict::token(interp)},
          {"bezier", dict::numbers(bezier)}};
}

// duration, delay and gap stay integers, as readAnimation requires; the default duration is
// written as 352800000.
nlohmann::json Animation::json() const {
  return {{"id", dict::text(id)},
          {"kind", dict::token(kind)},
          {"phase", dict::token(phase)},
          {"duration", duration},
          {"delay", delay},
          {"gap", gap},
          {"seamless", seamless},
          {"amount", dict::number(amount)},
          {"direction", dict::token(direction)},
          {"ease", dict::token(ease)},
          {"color", dict::text(color)},
          {"blend", dict::token(blend)},
          {"angle", dict::number(angle)},
          {"width", dict::number(width)},
          {"softness", dict::number(softness)},
          {"enabled", enabled}};
}

// The curve counts even for a linear keyframe, because == compares it too.
std::size_t qHash(const Keyframe& keyframe, std::size_t seed) noexcept {
  return hashing::combine(seed, keyframe.property, keyframe.t, keyframe.value, keyframe.interp,
                          keyframe.bezier);
}

// The id is part of the hash as it is of ==, so two animations with equal settings but different
// ids are distinct keys.
std::size_t qHash(const Animation& a, std::size_t seed) noexcept {
  return hashing::combine(seed, a.id, a.kind, a.phase, a.duration, a.delay, a.gap, a.seamless, a.amount,
                          a.direction, a.ease, a.color, a.blend, a.angle, a.width, a.softness, a.enabled);
}

namespace reading {

Keyframe readKeyframe(const ObjectReader& in) {
  return Keyframe{
      .property = in.token<KeyProperty>("property"),
      .t = in.integer("t"),
      .value = in.number("value"),
      .interp = in.token<Interp>("interp"),
      .bezier = in.numbers("bezier"),
  };
}

// Braced initialisers run in order, so with both duration and angle malformed the error names
// duration. A field added to Animation but not here would silently keep its member initialiser,
// even when the document holds another value.
Animation readAnimation(const ObjectReader& in) {
  return Animation{
      .id = in.text("id"),
      .kind = in.token<AnimationKind>("kind"),
      .phase = in.token<AnimationPhase>("phase"),
      .duration = in.integer("duration"),
      .delay = in.integer("delay"),
      .gap = in.integer("gap"),
      .seamless = in.boolean("seamless"),
      .amount = in.number("amount"),
      .direction = in.token<Direction>("direction"),
      .ease = in.token<Ease>("ease"),
      .color = in.text("color"),
      .blend = in.token<Blend>("blend"),
      .angle = in.number("angle"),
      .width = in.number("width"),
      .softness = in.number("softness"),
      .enabled = in.boolean("enabled"),
  };
}

}  // namespace reading
}  // namespace zoetra::snapshot
