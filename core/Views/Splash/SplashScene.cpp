// SplashScene: the timing curves and the evaluation of rows over model values.
#include "Views/Splash/SplashScene.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointF>
#include <algorithm>
#include <utility>

#include "DesignSystem/Motion/ZoetraMotion.h"

namespace zoetra {

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

}  // namespace

double splashTimingProgress(SplashTiming timing, double fraction) {
  if (timing == SplashTiming::spring) {
    const auto& spring = ZoetraMotion::Splash::popSpring;
    return spring.progress(fraction * spring.settlingDuration());
  }
  const double t = std::clamp(fraction, 0.0, 1.0);
  static const QEasingCurve easeOut = bezier(0, 0, 0.58, 1);
  static const QEasingCurve easeInEaseOut = bezier(0.42, 0, 0.58, 1);
  static const QEasingCurve grow = bezier(0.3, 0, 0.1, 1);
  switch (timing) {
    case SplashTiming::easeOut:
      return easeOut.valueForProgress(t);
    case SplashTiming::easeInEaseOut:
      return easeInEaseOut.valueForProgress(t);
    case SplashTiming::grow:
      return grow.valueForProgress(t);
    case SplashTiming::linear:
    case SplashTiming::spring:
      break;
  }
  return t;
}

SplashScene::SplashScene() {
  for (auto& layer : model_.values) {
    layer.fill(0);
    layer[static_cast<std::size_t>(SplashProperty::opacity)] = 1;
    layer[static_cast<std::size_t>(SplashProperty::scale)] = 1;
  }
}

void SplashScene::setModel(SplashLayer layer, SplashProperty property, double value) {
  model_(layer, property) = value;
  changed();
}

void SplashScene::add(SplashRow row) {
  rows_.push_back(std::move(row));
  changed();
}

void SplashScene::remove(SplashLayer layer, const QString& key) {
  std::erase_if(rows_, [&](const SplashRow& row) { return row.layer == layer && row.key == key; });
  changed();
}

void SplashScene::removeAll(SplashLayer layer) {
  std::erase_if(rows_, [&](const SplashRow& row) { return row.layer == layer; });
  changed();
}

SplashScene::State SplashScene::stateAt(double time) const {
  State state = model_;
  for (const SplashRow& row : rows_) {
    const double local = time - row.begin;
    double value;
    if (local < 0) {
      if (row.fill != SplashFill::backwards) continue;
      value = row.from;
    } else if (local >= row.duration) {
      continue;
    } else {
      const double p = splashTimingProgress(row.timing, local / row.duration);
      value = row.from + (row.to - row.from) * p;
    }
    state(row.layer, row.property) = value;
  }
  return state;
}

bool SplashScene::animating(double time) const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [time](const SplashRow& row) { return time < row.begin + row.duration; });
}

namespace {

std::function<double()>& monotonicSource() {
  static std::function<double()> source = [] {
    static QElapsedTimer timer = [] {
      QElapsedTimer started;
      started.start();
      return started;
    }();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
  };
  return source;
}

}  // namespace

double SplashScene::monotonicNow() { return monotonicSource()(); }

std::function<double()> SplashScene::setMonotonicSource(std::function<double()> source) {
  return std::exchange(monotonicSource(), std::move(source));
}

void SplashScene::changed() const {
  if (onChange_) onChange_();
}

}  // namespace zoetra
