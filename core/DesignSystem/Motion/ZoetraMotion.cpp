// Motion values, the closed-form spring and the frame-rate policy.
#include "DesignSystem/Motion/ZoetraMotion.h"

#include <QEasingCurve>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "Base/Environment.h"
#include "DesignSystem/Theme/SystemAppearance.h"

namespace zoetra::ZoetraMotion {
namespace {

// Read from animation code on any thread while the automation harness may set it: a tri-state in
// one atomic instead of an optional that could be read half-written.
constexpr signed char kFollowSystem = -1;
// Holds -1 to follow the system, 0 for full motion and 1 for reduced motion.
std::atomic<signed char> overrideState{kFollowSystem};

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

// Solves exp(-damping · 2π / response · t) = 1/1000 for t. Response 0.3 with damping 0.7 settles
// after about 0.47 s.
double SpringSpec::settlingDuration() const {
  if (!(response > 0) || !(damping > 0)) return 0;
  return std::log(1000.0) * response / (kTwoPi * damping);
}

double SpringSpec::progress(double seconds) const {
  const double end = settlingDuration();
  // Tested before anything is divided by response: an invalid spring has an end of 0, so it is
  // already at 1 at time 0.
  if (seconds >= end) return 1;
  if (seconds <= 0) return 0;
  const double omega = kTwoPi / response;  // undamped angular frequency, sqrt(stiffness)
  const double t = seconds;
  // Oscillating case: a decaying cosine and sine around 1. With response 0.3 and damping 0.7 it
  // peaks at about 1.046 after 0.21 s, so callers must accept values above 1.
  if (damping < 1) {
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega * t) *
                   (std::cos(omegaD * t) + damping * omega / omegaD * std::sin(omegaD * t));
  }
  // The critical case needs its own formula, because the other two would divide by zero when
  // damping is exactly 1.
  if (damping == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
  // Above 1 both rates r1 and r2 are negative, so the position creeps towards 1 without passing
  // it.
  const double root = omega * std::sqrt(damping * damping - 1);
  const double r1 = -damping * omega + root;
  const double r2 = -damping * omega - root;
  return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

// The duration is the moment at which SpringSpec::progress() returns 1, so whoever runs the
// animation for `duration` ends on the target.
Animation Animation::springWith(SpringSpec spring) {
  return {Curve::spring, spring.settlingDuration(), spring};
}

Animation Animation::easeOut(double seconds) { return {Curve::easeOut, seconds, {}}; }

Animation Animation::linear(double seconds) { return {Curve::linear, seconds, {}}; }

double Animation::progress(double seconds) const {
  // A spring takes its end from its own fields and ignores `duration`; changing `duration` alone
  // does not stretch it.
  if (curve == Curve::spring) return spring.progress(seconds);
  // A duration that is not above 0 counts as finished at once, which also keeps the division below
  // valid.
  if (!(duration > 0) || seconds >= duration) return 1;
  const double t = std::clamp(seconds / duration, 0.0, 1.0);
  if (curve == Curve::linear) return t;
  // Built on the first eased call and reused after that. valueForProgress() takes the time
  // fraction and returns the height of the curve there.
  static const QEasingCurve easeOutCurve = [] {
    QEasingCurve bezier(QEasingCurve::BezierSpline);
    bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return bezier;
  }();
  return easeOutCurve.valueForProgress(t);
}

std::optional<bool> overrideReduceMotion() {
  const signed char state = overrideState.load(std::memory_order_acquire);
  if (state == kFollowSystem) return std::nullopt;
  return state != 0;
}

// A single store replaces the whole state, so a reader on another thread sees either the old
// choice or the new one.
void setOverrideReduceMotion(std::optional<bool> value) {
  overrideState.store(value ? static_cast<signed char>(*value) : kFollowSystem, std::memory_order_release);
}

bool reduceMotion(const SystemAppearance& system) {
  return overrideReduceMotion().value_or(system.reduceMotion());
}

// Asks SystemAppearance::shared() only when no override is set, while the overload above reads
// `system` in either case.
bool reduceMotion() {
  if (const auto forced = overrideReduceMotion()) return *forced;
  return SystemAppearance::shared().reduceMotion();
}

bool decorativeEffectsEnabled() { return !reduceMotion(); }

std::optional<Animation> interaction(bool reduce) {
  if (reduce) return std::nullopt;
  return Animation::springWith(Spring::interaction);
}

// The response is not the running time: this token's 0.6 s response with damping 0.9 settles after
// about 0.73 s.
std::optional<Animation> item(bool reduce) {
  if (reduce) return std::nullopt;
  return Animation::springWith(Spring::item);
}

std::optional<Animation> panel(bool reduce) {
  if (reduce) return std::nullopt;
  return Animation::springWith(Spring::panel);
}

std::optional<Animation> success(bool reduce) {
  if (reduce) return std::nullopt;
  return Animation::springWith(Spring::success);
}

// Eased instead of sprung, so hover progress stays within 0...1 and ends after 0.15 s.
std::optional<Animation> hover(bool reduce) {
  if (reduce) return std::nullopt;
  return Animation::easeOut(Duration::fast);
}

Animation fade(bool reduce) { return Animation::linear(reduce ? Duration::instant : Duration::normal); }

// These forms read the flag at each call. An animation already handed out keeps its timing when
// the setting changes later.
std::optional<Animation> interaction() { return interaction(reduceMotion()); }
std::optional<Animation> item() { return item(reduceMotion()); }
std::optional<Animation> panel() { return panel(reduceMotion()); }
std::optional<Animation> success() { return success(reduceMotion()); }
std::optional<Animation> hover() { return hover(reduceMotion()); }
Animation fade() { return fade(reduceMotion()); }

// Occlusion is tested first, so a hidden window gets 0 whatever the other flags say.
double continuousRate(bool occluded, bool lowPower, bool reduce) {
  if (occluded) return 0;
  return lowPower || reduce ? 30 : 60;
}

double continuousRate(const QWindow* window, const SystemAppearance& system) {
  // Comes before the window is looked at, so the forced rate applies even to a null window.
  if (processValue(QStringLiteral("ZOETRA_MEASURE_FORCE_RENDER")) == QLatin1String("1")) return 60;
  // The null test must stay first, as the other two dereference the window.
  const bool occluded =
      !window || !window->isExposed() || window->windowStates().testFlag(Qt::WindowMinimized);
  return continuousRate(occluded, system.lowPower(), reduceMotion(system));
}

double continuousRate(const QWindow* window) { return continuousRate(window, SystemAppearance::shared()); }

}  // namespace zoetra::ZoetraMotion
