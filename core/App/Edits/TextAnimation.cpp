// Caption animation presets: tables of names and lengths, the keyframe table and recognition.
#include "App/Edits/TextAnimation.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "App/Edits/KeyframeLists.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"

namespace zoetra {

namespace {

using KP = ProjectSnapshot::KeyProperty;
using Interp = ProjectSnapshot::Interp;
using Keyframe = ProjectSnapshot::Keyframe;

// Turns a caption preset into keyframes and reveal fields, and infers the preset again from what a
// clip holds. The presets that type or reveal letters all write the same keyframes, so `setReveal`
// has to go with `keyframes` for `recognise` to tell them apart. `recognise` goes by which
// properties are animated, and `options` builds on it to read back length and direction. A change
// to the properties a preset writes therefore needs a matching change in `recognise`.
struct Names {
  const char* raw;
  const char* title;
  const char* group;
};

// Indexed by the value of TextAnimation, so the rows must follow its order. A null group means the
// preset belongs to no menu group.
constexpr std::array<Names, 13> kNames = {{
    {"none", "None", nullptr},
    {"fadeIn", "Fade In", "Whole caption"},
    {"pop", "Pop", "Whole caption"},
    {"zoomIn", "Zoom In", "Whole caption"},
    {"spinIn", "Spin In", "Whole caption"},
    {"slideIn", "Slide In", "Whole caption"},
    {"bounce", "Bounce", "Whole caption"},
    {"typewriter", "Typewriter", "Typing"},
    {"fadeWords", "Word by Word", "Typing"},
    {"lettersDrop", "Letters Drop In", "Letter by letter"},
    {"lettersRise", "Letters Rise", "Letter by letter"},
    {"lettersPop", "Letters Pop", "Letter by letter"},
    {"lettersFade", "Letters Fade In", "Letter by letter"},
}};

// Indexed by the value of AnimationDirection, in the same order.
constexpr std::array<const char*, 4> kDirections = {"left", "right", "top", "bottom"};

const Names& names(TextAnimation animation) { return kNames[static_cast<std::size_t>(animation)]; }

// Counts what a reader sees as one character: a letter followed by a combining accent counts once,
// where the string's size would count two.
qsizetype graphemes(const QString& string) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
  // The finder starts at 0 and returns -1 past the end, so an empty string counts 0.
  qsizetype count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

// Counts each change from space to non-space, so repeated, leading or trailing spaces add nothing:
// "  two  words " gives 2. Whole code points are tested, so a surrogate pair is not split.
qsizetype words(const QString& string) {
  qsizetype count = 0;
  bool inWord = false;
  for (const char32_t code : string.toUcs4()) {
    const bool space = QChar::isSpace(code);
    if (!space && !inWord) ++count;
    inWord = !space;
  }
  return count;
}

// Goes through keyframes::make to keep the default curve, and replaces only the interpolation.
Keyframe key(KP property, std::int64_t t, double value, Interp interp) {
  Keyframe made = keyframes::make(property, t, value);
  made.interp = interp;
  return made;
}

}  // namespace

QString rawValue(TextAnimation animation) { return QString::fromLatin1(names(animation).raw); }

std::optional<TextAnimation> textAnimationFromRaw(const QString& raw) {
  for (const TextAnimation each : allTextAnimations) {
    // The match is exact and case-sensitive: "fadein" finds nothing.
    if (raw == QLatin1String(names(each).raw)) return each;
  }
  return std::nullopt;
}

QString title(TextAnimation animation) { return QString::fromLatin1(names(animation).title); }

std::optional<QString> group(TextAnimation animation) {
  const char* name = names(animation).group;
  return name ? std::optional<QString>(QString::fromLatin1(name)) : std::nullopt;
}

QString rawValue(AnimationDirection direction) {
  return QString::fromLatin1(kDirections[static_cast<std::size_t>(direction)]);
}

QString title(AnimationDirection direction) {
  const QString raw = rawValue(direction);
  return raw.left(1).toUpper() + raw.mid(1);
}

namespace textanimation {

double defaultSeconds(TextAnimation animation, const ProjectSnapshot::Text& text) {
  const double characters = static_cast<double>(std::max<qsizetype>(graphemes(text.string), 1));
  switch (animation) {
    case TextAnimation::none:
      return 0;
    case TextAnimation::fadeIn:
    case TextAnimation::pop:
      return 0.4;
    case TextAnimation::zoomIn:
    case TextAnimation::slideIn:
      return 0.5;
    case TextAnimation::spinIn:
      return 0.6;
    case TextAnimation::bounce:
      return 0.8;
    case TextAnimation::typewriter:
      // 20 characters take 1 second; 8 or fewer take the floor of 0.4.
      return std::max(0.05 * characters, 0.4);
    case TextAnimation::fadeWords:
      // Four words take 1 second, and a caption without words counts as one and takes 0.25.
      return 0.25 * static_cast<double>(std::max<qsizetype>(words(text.string), 1));
    case TextAnimation::lettersDrop:
    case TextAnimation::lettersRise:
    case TextAnimation::lettersPop:
    case TextAnimation::lettersFade:
      // Held between 0.6 and 3 seconds: 10 characters or fewer take 0.6, 20 take 1.2, and 50 or
      // more take 3.
      return std::min(std::max(0.06 * characters, 0.6), 3.0);
  }
  return 0;
}

std::vector<Keyframe> keyframes(TextAnimation animation, const ProjectSnapshot::Transform& transform,
                                std::int64_t length, double seconds, AnimationDirection direction) {
  // The clip's length is applied last, so it beats the 0.1 second floor: 2 seconds asked of a
  // half-second clip gives 0.5, and a clip shorter than 0.1 seconds is filled whole.
  const double span =
      std::min(std::max(seconds, 0.1), static_cast<double>(length) / static_cast<double>(Flicks::perSecond));
  // The last time still inside the clip; a keyframe at `length` itself would count as offscreen in
  // keyframes::splitAt. An empty clip gives 0.
  const std::int64_t last = std::max<std::int64_t>(length - 1, 0);
  // Clip-local time of a fraction of the preset, never past the clip's last flick.
  auto at = [&](double fraction) -> std::int64_t {
    const double flicks = std::trunc(fraction * span * static_cast<double>(Flicks::perSecond));
    // Compared as doubles before converting, so a value too large for 64 bits never reaches the
    // cast. A preset as long as the clip ends on `last`, one flick before the clip's end.
    return flicks >= static_cast<double>(last) ? last : static_cast<std::int64_t>(std::max(flicks, 0.0));
  };
  const std::int64_t end = at(1);
  std::vector<Keyframe> keys;
  // Adds an opacity rise from 0 to 100 over the first part of the preset. It also marks the preset
  // for `recognise`, which needs opacity beside scale or position to name pop, zoomIn or slideIn.
  auto fade = [&](double fraction) {
    keys.push_back(key(KP::opacity, 0, 0, Interp::linear));
    keys.push_back(key(KP::opacity, at(fraction), 100, Interp::linear));
  };
  const double scale = transform.scale;
  switch (animation) {
    case TextAnimation::none:
      break;
    case TextAnimation::fadeIn:
      keys.push_back(key(KP::opacity, 0, 0, Interp::easeInOut));
      keys.push_back(key(KP::opacity, end, 100, Interp::linear));
      break;
    case TextAnimation::pop:
      // Values are multiples of the clip's own scale, so the caption settles at the size it was
      // given. At scale 1 it grows from 0.2 past the target to 1.12, then returns to 1.
      keys.push_back(key(KP::scale, 0, 0.2 * scale, Interp::easeOut));
      keys.push_back(key(KP::scale, at(0.625), 1.12 * scale, Interp::easeInOut));
      keys.push_back(key(KP::scale, end, scale, Interp::linear));
      fade(0.3);
      break;
    case TextAnimation::zoomIn:
      // Starting above the clip's scale is what separates this from pop when the preset is
      // recognised.
      keys.push_back(key(KP::scale, 0, 2.5 * scale, Interp::easeOut));
      keys.push_back(key(KP::scale, end, scale, Interp::linear));
      fade(0.4);
      break;
    case TextAnimation::spinIn:
      // Starts 180 below the clip's own rotation and ends on it. Rotation and scale together
      // identify this preset, so both are needed.
      keys.push_back(key(KP::rotation, 0, transform.rotation - 180, Interp::easeOut));
      keys.push_back(key(KP::rotation, end, transform.rotation, Interp::linear));
      keys.push_back(key(KP::scale, 0, 0.3 * scale, Interp::easeOut));
      keys.push_back(key(KP::scale, end, scale, Interp::linear));
      fade(0.3);
      break;
    case TextAnimation::slideIn: {
      const bool horizontal = direction == AnimationDirection::left || direction == AnimationDirection::right;
      const KP property = horizontal ? KP::x : KP::y;
      // The dereference holds because `property` is x or y here, and transformValue has a value
      // for both.
      const double v = *keyframes::transformValue(transform, property);
      const bool before = direction == AnimationDirection::left || direction == AnimationDirection::top;
      // Left and top start below the resting value, right and bottom above it: resting at 0.5, the
      // caption starts at -0.1 or at 1.1. `options` reads the direction back from this sign.
      keys.push_back(key(property, 0, before ? v - 0.6 : v + 0.6, Interp::easeOut));
      keys.push_back(key(property, end, v, Interp::linear));
      fade(0.4);
      break;
    }
    case TextAnimation::bounce: {
      const double y = transform.y;
      // Falls from 0.45 on the top side, reaches the resting place at 0.45 of the span, then
      // rebounds by 0.08 and by 0.02 before it settles. There is no fade, because `recognise`
      // expects y to be the only animated property.
      keys.push_back(key(KP::y, 0, y - 0.45, Interp::easeIn));
      keys.push_back(key(KP::y, at(0.45), y, Interp::easeOut));
      keys.push_back(key(KP::y, at(0.64), y - 0.08, Interp::easeIn));
      keys.push_back(key(KP::y, at(0.79), y, Interp::easeOut));
      keys.push_back(key(KP::y, at(0.9), y - 0.02, Interp::easeIn));
      keys.push_back(key(KP::y, end, y, Interp::linear));
      break;
    }
    case TextAnimation::typewriter:
    case TextAnimation::fadeWords:
    case TextAnimation::lettersDrop:
    case TextAnimation::lettersRise:
    case TextAnimation::lettersPop:
    case TextAnimation::lettersFade:
      // The same two keyframes serve all six presets: the share revealed runs from 0 to 1, and the
      // text's reveal fields decide how it looks.
      keys.push_back(key(KP::reveal, 0, 0, Interp::linear));
      keys.push_back(key(KP::reveal, end, 1, Interp::linear));
      break;
  }
  // The branches append in the order they are easiest to read, with the fade after scale or
  // position, so the list is put in written order here.
  return keyframes::sorted(std::move(keys));
}

void setReveal(TextAnimation animation, ProjectSnapshot::Text& text) {
  using RevealStyle = ProjectSnapshot::RevealStyle;
  // Assigned for every preset, so changing from fadeWords to another one clears the flag.
  text.revealByWords = animation == TextAnimation::fadeWords;
  switch (animation) {
    case TextAnimation::lettersDrop:
      text.revealStyle = RevealStyle::drop;
      break;
    case TextAnimation::lettersRise:
      text.revealStyle = RevealStyle::rise;
      break;
    case TextAnimation::lettersPop:
      text.revealStyle = RevealStyle::pop;
      break;
    case TextAnimation::lettersFade:
      text.revealStyle = RevealStyle::fade;
      break;
    // Typewriter and fadeWords both use typing and differ only in revealByWords. Presets without a
    // reveal get it too, which clears a letter style left by an earlier preset.
    default:
      text.revealStyle = RevealStyle::typing;
      break;
  }
}

TextAnimation recognise(const ProjectSnapshot::Clip& clip) {
  std::set<KP> used;
  for (const Keyframe& each : clip.keyframes) used.insert(each.property);
  // Reveal is tested first and settles the answer whatever else is animated.
  if (used.contains(KP::reveal)) {
    if (!clip.text) return TextAnimation::typewriter;
    switch (clip.text->revealStyle) {
      case ProjectSnapshot::RevealStyle::typing:
        return clip.text->revealByWords ? TextAnimation::fadeWords : TextAnimation::typewriter;
      case ProjectSnapshot::RevealStyle::drop:
        return TextAnimation::lettersDrop;
      case ProjectSnapshot::RevealStyle::rise:
        return TextAnimation::lettersRise;
      case ProjectSnapshot::RevealStyle::pop:
        return TextAnimation::lettersPop;
      case ProjectSnapshot::RevealStyle::fade:
        return TextAnimation::lettersFade;
    }
  }
  // Must come before the scale and opacity test, because spinIn writes those two as well and would
  // be taken for zoomIn or pop.
  if (used.contains(KP::rotation) && used.contains(KP::scale)) return TextAnimation::spinIn;
  if (used.contains(KP::scale) && used.contains(KP::opacity)) {
    const Keyframe* earliest = nullptr;
    for (const Keyframe& each : clip.keyframes) {
      // Searches by time, so the list need not be sorted. `used` contains scale, so a keyframe is
      // found before the pointer is read below.
      if (each.property == KP::scale && (!earliest || each.t < earliest->t)) earliest = &each;
    }
    // At scale 1, zoomIn starts at 2.5 and pop at 0.2. A start equal to the clip's scale counts as
    // pop.
    return clip.transform.scale < earliest->value ? TextAnimation::zoomIn : TextAnimation::pop;
  }
  if ((used.contains(KP::x) || used.contains(KP::y)) && used.contains(KP::opacity))
    return TextAnimation::slideIn;
  // The whole set has to match here and for fadeIn, so one keyframe of another property rules the
  // preset out.
  if (used == std::set<KP>{KP::y}) return TextAnimation::bounce;
  if (used == std::set<KP>{KP::opacity}) return TextAnimation::fadeIn;
  return TextAnimation::none;
}

std::optional<TextAnimationOptions> options(const ProjectSnapshot::Clip& clip) {
  const TextAnimation animation = recognise(clip);
  if (animation == TextAnimation::none) return std::nullopt;
  // The length is the time of the last keyframe of any property, since every preset ends on its
  // final keyframe.
  std::int64_t latest = clip.keyframes.empty() ? 0 : clip.keyframes.front().t;
  for (const Keyframe& each : clip.keyframes) latest = std::max(latest, each.t);
  TextAnimationOptions read;
  // Rounding to hundredths hides the flick lost when a preset fills its clip: 0.4999 seconds
  // becomes 49.99, then 50, and reads 0.5.
  read.seconds =
      roundHalfAway(static_cast<double>(latest) / static_cast<double>(Flicks::perSecond) * 100) / 100;
  if (animation != TextAnimation::slideIn) return read;
  // Sorted by time alone, so that the search below finds each property's starting keyframe.
  std::vector<Keyframe> byTime = clip.keyframes;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
  // x is tried before y, so a clip that animates both takes its direction from x.
  for (const auto& [property, lower, higher] :
       {std::tuple{KP::x, AnimationDirection::left, AnimationDirection::right},
        std::tuple{KP::y, AnimationDirection::top, AnimationDirection::bottom}}) {
    const auto first = std::find_if(byTime.begin(), byTime.end(),
                                    [p = property](const Keyframe& each) { return each.property == p; });
    if (first == byTime.end()) continue;
    // Reverses the offset slideIn wrote: a start below the clip's resting value means left or top.
    // A start equal to it counts as right or bottom.
    read.direction = first->value < *keyframes::transformValue(clip.transform, property) ? lower : higher;
    return read;
  }
  return read;
}

}  // namespace textanimation
}  // namespace zoetra
