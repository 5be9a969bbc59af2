// ZoetraMotion: the design system's animation timings, the reduce-motion switch and the frame-rate
// policy of continuously animated decoration.
#pragma once

#include <optional>

class QWindow;

namespace zoetra {
class SystemAppearance;
}

namespace zoetra::ZoetraMotion {

// A damped spring that settles on its target: `response` is the period of the undamped spring in
// seconds, `damping` the damping fraction (1 is critical).
struct SpringSpec {
  double response = 0;
  double damping = 0;

  friend constexpr bool operator==(const SpringSpec&, const SpringSpec&) = default;

  // Seconds until the oscillation's envelope has fallen to a thousandth: ln(1000) · response /
  // (2π · damping); 0 for a spring that is not a spring (a response or damping not above 0).
  // Made for springs that oscillate (damping below 1), as every token does: a critically damped or
  // stiffer spring is still short of its target at that time, and the final snap to 1 shows.
  double settlingDuration() const;
  // The spring's position at `seconds` when released at 0 towards 1 from rest: unit mass,
  // stiffness (2π / response)², damping coefficient 4π · damping / response. 1 at and after the
  // settling duration, so every run ends exactly on its target.
  double progress(double seconds) const;
};

// An animation as a value: how progress runs from 0 to 1 over `duration` seconds.
struct Animation {
  enum class Curve { spring, easeOut, linear };

  Curve curve = Curve::linear;
  double duration = 0;  // seconds; a spring's is its settling duration
  SpringSpec spring;    // only for Curve::spring

  friend constexpr bool operator==(const Animation&, const Animation&) = default;

  static Animation springWith(SpringSpec spring);
  // cubic-bezier(0, 0, 0.58, 1)
  static Animation easeOut(double seconds);
  static Animation linear(double seconds);

  // Progress at `seconds` after the start, within 0...1 for the eased curves.
  double progress(double seconds) const;
};

namespace Duration {
inline constexpr double instant = 0.1;
inline constexpr double fast = 0.15;
inline constexpr double normal = 0.2;
inline constexpr double slow = 0.3;
inline constexpr double spray = 0.9;
}  // namespace Duration

namespace Spring {
inline constexpr SpringSpec interaction{0.3, 0.7};
inline constexpr SpringSpec item{0.6, 0.9};
inline constexpr SpringSpec panel{0.5, 0.8};
inline constexpr SpringSpec success{0.4, 0.6};
}  // namespace Spring

// The launch splash's timing: times in seconds, scales as factors, the tilt in radians.
namespace Splash {
inline constexpr double popScale = 0.86;
inline constexpr double wallScale = 0.97;
inline constexpr double popTilt = -0.06;
inline constexpr SpringSpec popSpring{0.38, 0.62};
inline constexpr double sprayStart = 0.1;
inline constexpr double sprayDuration = 0.48;
inline constexpr double glossStart = 0.52;
inline constexpr double glossDuration = 0.18;
inline constexpr double glintStart = 0.6;
inline constexpr double glintDuration = 0.45;
inline constexpr double hold = 1.12;
inline constexpr double fadeOut = 0.24;
inline constexpr double reducedHold = 0.55;
inline constexpr double ceiling = 2.5;
inline constexpr double grow = 0.6;
inline constexpr double cardsStart = 0.3;
inline constexpr double cardStagger = 0.07;
}  // namespace Splash

// Forces reduced (true) or full (false) motion for everything here; nothing follows the system.
// Safe from any thread.
std::optional<bool> overrideReduceMotion();
void setOverrideReduceMotion(std::optional<bool> value);

// The override when set, else `system`'s setting, read at each call. Any thread.
bool reduceMotion(const SystemAppearance& system);
// The same with SystemAppearance::shared().
bool reduceMotion();
bool decorativeEffectsEnabled();

// Nothing while motion is reduced: the change happens at once.
std::optional<Animation> interaction();
std::optional<Animation> item();
std::optional<Animation> panel();
std::optional<Animation> success();
std::optional<Animation> hover();
// Never nothing: a fade is how a change stays legible, so reduced motion only shortens it.
Animation fade();

// The same with the reduce-motion flag given by the caller.
std::optional<Animation> interaction(bool reduceMotion);
std::optional<Animation> item(bool reduceMotion);
std::optional<Animation> panel(bool reduceMotion);
std::optional<Animation> success(bool reduceMotion);
std::optional<Animation> hover(bool reduceMotion);
Animation fade(bool reduceMotion);

// Frames per second for continuous decoration: 0 when occluded, 30 in low power or reduced
// motion, else 60.
double continuousRate(bool occluded, bool lowPower, bool reduceMotion);
// For decoration in `window`: 60 whenever ZOETRA_MEASURE_FORCE_RENDER is "1"; otherwise a null,
// unexposed or minimised window counts as occluded, and low power and reduced motion come from
// `system` (and the override). Main thread.
double continuousRate(const QWindow* window, const SystemAppearance& system);
double continuousRate(const QWindow* window);

}  // namespace zoetra::ZoetraMotion
