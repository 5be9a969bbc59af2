// The animation catalogue and the per-kind settings of new animations, each one table in the order
// of the kinds.
#include "App/Edits/AnimationTraits.h"

#include <array>

#include "Base/NewID.h"

namespace zoetra {

namespace {

using Kind = ProjectSnapshot::AnimationKind;
using Phase = ProjectSnapshot::AnimationPhase;
using Blend = ProjectSnapshot::Blend;
using Ease = ProjectSnapshot::Ease;
using Direction = ProjectSnapshot::Direction;

// Both tables take their length from the enum, so one row too many fails to compile. One row too
// few does compile: the last element is filled from the member defaults, leaving an empty title in
// the catalogue or a zero duration in the settings. Add the rows for a new kind to both tables
// together.
constexpr std::size_t kKinds = snapshot::caseCount<Kind>();
// Copied into the rows when the catalogue is first built, so the first call must come after this
// file's globals are initialised, not from another file's static initialiser.
const std::vector<Phase> kAllPhases = {Phase::enter, Phase::loop, Phase::exit};

// Builds the row of a kind that has neither a width nor a softness setting. With `phased` false
// the list of phases is empty but `phase` is still stored: Ken Burns offers no choice, and `make`
// still gives it the loop phase.
AnimationTraits motion(const char* title, const char* detail, const char* icon, Phase phase,
                       const char* amount, double upper, bool phased = true) {
  // The values are matched to the struct's fields by position, so they must follow the declaration
  // order in the header. The range's two ends sit side by side with the same type, and swapping
  // them would still compile.
  return {QString::fromUtf8(title),
          QString::fromUtf8(detail),
          QString::fromLatin1(icon),
          phased ? kAllPhases : std::vector<Phase>{},
          phase,
          QString::fromLatin1(amount),
          0,
          upper,
          std::nullopt,
          false};
}

// Builds the row of a light kind, which loops by default and has an intensity from 0 to 2. A null
// `width` means that the kind has no width setting, as for Glow Pulse and Flicker.
AnimationTraits light(const char* title, const char* detail, const char* width, bool soft) {
  // `width` is tested before the conversion so that a null label becomes an absent title rather
  // than an empty one.
  return {QString::fromUtf8(title),
          QString::fromUtf8(detail),
          QStringLiteral("sparkle"),
          kAllPhases,
          Phase::loop,
          QStringLiteral("Intensity"),
          0,
          2,
          width ? std::optional<QString>(QString::fromLatin1(width)) : std::nullopt,
          soft};
}

// Built once, on the first call, and kept until the program ends, so references into it can be
// held.
const std::array<AnimationTraits, kKinds>& catalogue() {
  // A row is found by the numeric value of its kind and carries no kind of its own. Reordering the
  // rows, or the enum without them, would silently give kinds each other's titles and ranges.
  static const std::array<AnimationTraits, kKinds> table = {
      motion("Fade", "Fades in or out; a loop breathes", "circle-half", Phase::enter, "Amount", 3),
      motion("Slide", "Slides in from an edge; a loop sways", "arrow-fat-right", Phase::enter, "Distance", 3),
      motion("Pop", "Pops up with a bounce; a loop beats like a heart", "arrows-out-simple", Phase::enter,
             "Size", 3),
      motion("Zoom", "Zooms down into place; a loop pulses", "magnifying-glass-plus", Phase::enter, "Zoom",
             3),
      motion("Drop", "Drops in and bounces; a loop hops", "arrow-line-down", Phase::enter, "Height", 3),
      motion("Spin", "Spins in; a loop keeps turning", "arrows-clockwise", Phase::enter, "Turns", 5),
      motion("Swing", "Swings into place; a loop rocks", "arrow-u-up-left", Phase::enter, "Amount", 3),
      motion("Shake", "Wiggles the whole time; shakes as it lands", "hand-waving", Phase::loop, "Amount", 3),
      motion("Float", "Bobs gently; floats up as it enters", "arrow-line-up", Phase::loop, "Amount", 3),
      motion("Ken Burns", "A slow push in and drift across the whole clip", "film-slate", Phase::loop,
             "Amount", 3, false),
      light("Shimmer", "A soft band of light rolls across", "Band Width", true),
      light("Glint", "A thin, bright flash every so often", "Band Width", true),
      light("Sheen", "A broad, glossy highlight glides over", "Band Width", false),
      light("Twin Shimmer", "Two bands, one chasing the other", "Band Width", true),
      light("Holo Foil", "Rainbow foil that shifts as it catches the light", "Band Width", false),
      light("Spotlight", "A soft spot of light travels across", "Spot Size", true),
      light("Glow Pulse", "The whole picture brightens and fades", nullptr, false),
      light("Sparkle", "Little stars twinkle on and off", "Star Size", false),
      light("Flicker", "Unsteady light, like neon or old film", nullptr, false),
      light("Light Stripes", "Repeating stripes roll by", "Spacing", true),
  };
  return table;
}

// What a kind sets over the record's defaults; absent fields keep them.
struct Settings {
  // The one field without an "absent" state: `make` copies it unconditionally, so a row that left
  // it out would produce a duration of zero instead of the record's default. Designated
  // initialisers must follow declaration order, so moving a field here can stop the rows below
  // from compiling.
  std::int64_t duration = 0;
  // Optional, so that a row can tell "leave the default" from "set zero".
  std::optional<std::int64_t> gap = std::nullopt;
  std::optional<double> amount = std::nullopt;
  std::optional<double> width = std::nullopt;
  std::optional<double> softness = std::nullopt;
  std::optional<double> angle = std::nullopt;
  // Points at a string literal, which outlives the table; the QString is made only when an
  // animation is created.
  std::optional<const char*> color = std::nullopt;
  std::optional<Blend> blend = std::nullopt;
  std::optional<Ease> ease = std::nullopt;
  std::optional<Direction> direction = std::nullopt;
};

const std::array<Settings, kKinds>& settings() {
  // Indexed by the kind's numeric value like the catalogue, so row n of both tables must describe
  // the same kind. The trailing names are only comments, and the compiler does not check them
  // against the enum.
  static const std::array<Settings, kKinds> table = {
      Settings{.duration = 352'800'000},                                                          // fade
      Settings{.duration = 423'360'000},                                                          // slide
      Settings{.duration = 352'800'000, .ease = Ease::back},                                      // pop
      Settings{.duration = 423'360'000, .amount = 0.6},                                           // zoom
      Settings{.duration = 564'480'000, .ease = Ease::bounce},                                    // drop
      Settings{.duration = 493'920'000, .direction = Direction::right},                           // spin
      Settings{.duration = 705'600'000, .ease = Ease::elastic},                                   // swing
      Settings{.duration = 705'600'000},                                                          // shake
      Settings{.duration = 1'411'200'000},                                                        // float
      Settings{.duration = 352'800'000, .ease = Ease::easeInOut, .direction = Direction::right},  // kenBurns
      Settings{.duration = 846'720'000, .gap = 423'360'000, .amount = 0.7, .width = 0.3, .softness = 0.8},
      Settings{.duration = 423'360'000,
               .gap = 1'128'960'000,
               .amount = 0.9,
               .width = 0.25,
               .softness = 0.6,
               .blend = Blend::linearDodge},                                                // glint
      Settings{.duration = 1'411'200'000, .amount = 0.5, .width = 0.8},                     // sheen
      Settings{.duration = 705'600'000, .gap = 564'480'000, .amount = 0.7, .width = 0.35},  // twin
      Settings{.duration = 2'116'800'000, .amount = 0.5, .width = 0.9, .angle = 35},        // holo
      Settings{.duration = 1'411'200'000, .amount = 0.6, .width = 0.5, .softness = 1.0, .color = "#FFF2CCFF"},
      Settings{.duration = 1'058'400'000, .amount = 0.35},                              // glow
      Settings{.duration = 1'058'400'000, .width = 0.45, .blend = Blend::linearDodge},  // sparkle
      Settings{.duration = 705'600'000, .amount = 0.5, .color = "#202020FF", .blend = Blend::multiply},
      Settings{
          .duration = 705'600'000, .amount = 0.35, .width = 0.25, .softness = 0.5, .angle = 45},  // stripes
  };
  return table;
}

}  // namespace

// The index is not range-checked, so `kind` must be a real enumerator; a value cast from unchecked
// input could read past the table.
const AnimationTraits& AnimationTraits::of(Kind kind) { return catalogue()[static_cast<std::size_t>(kind)]; }

// Starts from a default record and lays the kind's row over it. A given phase is taken as it is,
// without a check against the phases the picker offers, so Ken Burns asked for `exit` gets `exit`.
ProjectSnapshot::Animation AnimationTraits::make(Kind kind, std::optional<Phase> phase) {
  ProjectSnapshot::Animation animation;
  animation.id = newID(u"n");
  animation.kind = kind;
  // With no phase given, Fade starts as `enter` and Shake as `loop`.
  animation.phase = phase.value_or(of(kind).defaultPhase);
  const Settings& s = settings()[static_cast<std::size_t>(kind)];
  animation.duration = s.duration;
  // Each test asks whether the row names the field, not whether its value is nonzero, so a row can
  // set a zero on purpose. Shimmer replaces the gap with 423'360'000, while Sheen names none and
  // keeps the record's own.
  if (s.gap) animation.gap = *s.gap;
  if (s.amount) animation.amount = *s.amount;
  if (s.width) animation.width = *s.width;
  if (s.softness) animation.softness = *s.softness;
  if (s.angle) animation.angle = *s.angle;
  if (s.color) animation.color = QString::fromLatin1(*s.color);
  if (s.blend) animation.blend = *s.blend;
  if (s.ease) animation.ease = *s.ease;
  if (s.direction) animation.direction = *s.direction;
  return animation;
}

}  // namespace zoetra
