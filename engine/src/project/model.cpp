// The model's enumeration token tables, id lookups and the numbered name of unnamed tracks.
#include "project/model.h"

#include <charconv>

namespace zt::project {

namespace {

using namespace std::string_view_literals;

// Holds the text side of the model's enumerations, together with the id searches and the naming of
// unnamed tracks. Each table lists document tokens in the order of its enumeration's values,
// because token() indexes the table by value and fromToken() casts the matching position back. The
// macro below the tables publishes each one as a span of fixed size.
constexpr std::string_view kLoopType[] = {"normal"sv, "reverse"sv, "bounce"sv};
// Dither::FloydSteinberg has the value 3, so "floyd_steinberg" must stand at index 3.
constexpr std::string_view kDither[] = {"none"sv,        "ordered"sv, "blue_noise"sv, "floyd_steinberg"sv,
                                        "sierra_lite"sv, "atkinson"sv};
constexpr std::string_view kPaletteMode[] = {"global"sv, "per_frame"sv, "auto"sv};
constexpr std::string_view kQuantizer[] = {"median_cut"sv, "wu"sv};
constexpr std::string_view kAssetKind[] = {"video"sv, "image"sv, "gif"sv};
constexpr std::string_view kFit[] = {"fit"sv, "fill"sv, "stretch"sv};
constexpr std::string_view kTextAlignment[] = {"left"sv, "center"sv, "right"sv};
constexpr std::string_view kTextPreset[] = {"none"sv, "title"sv, "bottom"sv};
// Tokens are unique only within one table: "drop" is 1 here but 4 in kAnimationKind.
constexpr std::string_view kRevealStyle[] = {"typing"sv, "drop"sv, "rise"sv, "pop"sv, "fade"sv};
constexpr std::string_view kKeyProperty[] = {"x"sv, "y"sv, "scale"sv, "rotation"sv, "opacity"sv, "reveal"sv};
// Shares four names with kEase at partly different positions: "ease_in" is 2 here and 1 there.
// Convert between the two by name, not by number.
constexpr std::string_view kInterp[] = {"linear"sv,   "hold"sv,        "ease_in"sv,
                                        "ease_out"sv, "ease_in_out"sv, "bezier"sv};
constexpr std::string_view kMaskKind[] = {"rect"sv, "ellipse"sv, "path"sv, "painted"sv};
constexpr std::string_view kAnimationPhase[] = {"enter"sv, "loop"sv, "exit"sv};
constexpr std::string_view kDirection[] = {"left"sv, "right"sv, "up"sv, "down"sv};
constexpr std::string_view kEase[] = {"linear"sv, "ease_in"sv, "ease_out"sv, "ease_in_out"sv,
                                      "back"sv,   "bounce"sv,  "elastic"sv};
constexpr std::string_view kTransitionKind[] = {
    "crossfade"sv,  "dip"sv,         "wipe_left"sv, "wipe_right"sv, "wipe_up"sv, "wipe_down"sv,
    "slide_left"sv, "slide_right"sv, "push_left"sv, "push_right"sv, "zoom"sv};
// Inserting an entry in the middle, even with the enumeration changed to match, renumbers
// everything after it. That matters wherever a blend is given as a number rather than a token, so
// the end is the place for additions.
constexpr std::string_view kBlend[] = {
    "normal"sv,       "multiply"sv,     "screen"sv,        "overlay"sv,     "darken"sv,       "lighten"sv,
    "color_dodge"sv,  "color_burn"sv,   "soft_light"sv,    "hard_light"sv,  "difference"sv,   "exclusion"sv,
    "hue"sv,          "saturation"sv,   "color"sv,         "luminosity"sv,  "dissolve"sv,     "linear_burn"sv,
    "darker_color"sv, "linear_dodge"sv, "lighter_color"sv, "vivid_light"sv, "linear_light"sv, "pin_light"sv,
    "hard_mix"sv,     "subtract"sv,     "divide"sv};
// The 29 entries occupy 0 to 28, so five bits can also express 29 to 31, which have no token.
constexpr std::string_view kFilterKind[] = {
    "brightness"sv, "contrast"sv,    "saturation"sv,  "exposure"sv, "gamma"sv,     "hue"sv,
    "vibrance"sv,   "temperature"sv, "tint"sv,        "sepia"sv,    "mono"sv,      "noir"sv,
    "chrome"sv,     "fade"sv,        "instant"sv,     "process"sv,  "tonal"sv,     "transfer"sv,
    "blur"sv,       "sharpen"sv,     "vignette"sv,    "pixelate"sv, "posterize"sv, "halftone"sv,
    "dot_screen"sv, "invert"sv,      "false_color"sv, "comic"sv,    "chroma_key"sv};
// "shimmer" sits at index 10 and isLight() accepts everything from there on. A new kind that is
// not a light therefore has to go before it, and a new light after it.
constexpr std::string_view kAnimationKind[] = {
    "fade"sv,  "slide"sv,     "pop"sv,       "zoom"sv,    "drop"sv,    "spin"sv,   "swing"sv,
    "shake"sv, "float"sv,     "ken_burns"sv, "shimmer"sv, "glint"sv,   "sheen"sv,  "twin"sv,
    "holo"sv,  "spotlight"sv, "glow"sv,      "sparkle"sv, "flicker"sv, "stripes"sv};

}  // namespace

// A span of fixed extent can only be built from an array of exactly that length, so a table whose
// size differs from kCount does not compile. Two swapped tokens would compile, so the order has to
// be checked by hand.
#define ZT_ENUM_TOKENS(E, table)                                                 \
  std::span<const std::string_view, EnumInfo<E>::kCount> EnumInfo<E>::tokens() { \
    return std::span<const std::string_view, EnumInfo<E>::kCount>(table);        \
  }
// Each enumeration declared with ZT_ENUM_INFO needs its line here. Without it tokens() stays
// undefined, and code using it fails to link.
ZT_ENUM_TOKENS(LoopType, kLoopType)
ZT_ENUM_TOKENS(Dither, kDither)
ZT_ENUM_TOKENS(PaletteMode, kPaletteMode)
ZT_ENUM_TOKENS(Quantizer, kQuantizer)
ZT_ENUM_TOKENS(AssetKind, kAssetKind)
ZT_ENUM_TOKENS(Fit, kFit)
ZT_ENUM_TOKENS(TextAlignment, kTextAlignment)
ZT_ENUM_TOKENS(TextPreset, kTextPreset)
ZT_ENUM_TOKENS(RevealStyle, kRevealStyle)
ZT_ENUM_TOKENS(KeyProperty, kKeyProperty)
ZT_ENUM_TOKENS(Interp, kInterp)
ZT_ENUM_TOKENS(MaskKind, kMaskKind)
ZT_ENUM_TOKENS(AnimationPhase, kAnimationPhase)
ZT_ENUM_TOKENS(Direction, kDirection)
ZT_ENUM_TOKENS(Ease, kEase)
ZT_ENUM_TOKENS(TransitionKind, kTransitionKind)
ZT_ENUM_TOKENS(Blend, kBlend)
ZT_ENUM_TOKENS(FilterKind, kFilterKind)
ZT_ENUM_TOKENS(AnimationKind, kAnimationKind)
#undef ZT_ENUM_TOKENS

base::Status numberedTrackName(base::Arena& arena, size_t number, Str& out) {
  // The prefix takes 6 bytes and a 64-bit number at most 20 digits, so 26 of the 32 bytes can be
  // used.
  char text[32] = "Track ";
  constexpr size_t kPrefix = 6;
  auto [end, ec] = std::to_chars(text + kPrefix, text + sizeof text, number);
  (void)ec;  // a size_t always fits
  // The length runs from the start of the buffer, prefix included: number 12 gives "Track 12", 8
  // bytes. The copy is needed because text is gone once the function returns.
  const char* copy = arena.copyString(std::string_view(text, static_cast<size_t>(end - text)));
  if (copy == nullptr) return base::Err::OutOfMemory;
  out = Str(std::string_view(copy, static_cast<size_t>(end - text)));
  return {};
}

// The result is an index into the list as passed, so it stops being reliable once elements are
// inserted, removed or reordered.
std::optional<size_t> Model::findAsset(const List<Asset>& assets, std::string_view id) {
  for (size_t i = 0; i < assets.size; ++i)
    if (assets[i].id.view() == id) return i;
  return std::nullopt;
}

std::optional<size_t> Model::findTrack(const List<Track>& tracks, std::string_view id) {
  for (size_t i = 0; i < tracks.size; ++i)
    if (tracks[i].id.view() == id) return i;
  return std::nullopt;
}

// Tracks are searched in order, and each one's clips in order. An id present in tracks 0 and 2
// yields the clip in track 0; tracks without clips are simply passed over.
std::optional<ClipPos> Model::findClip(const List<Track>& tracks, std::string_view id) {
  for (size_t t = 0; t < tracks.size; ++t)
    for (size_t c = 0; c < tracks[t].clips.size; ++c)
      if (tracks[t].clips[c].id.view() == id) return ClipPos{t, c};
  return std::nullopt;
}

}  // namespace zt::project
