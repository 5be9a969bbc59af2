// Tests of the motion values, the reduce-motion switch, the frame-rate policy and the spring
// animation on a stepped animation clock.
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/SystemAppearance.h"

namespace zoetra {
namespace {

using ZoetraMotion::Animation;

// Every test leaves the override as it found it: unset.
class Motion : public ::testing::Test {
 protected:
  // The override and the environment variable belong to the process, not to the fixture. gtest
  // runs this even after a failed ASSERT, so a test that stops halfway leaves neither behind for
  // the next one.
  void TearDown() override {
    ZoetraMotion::setOverrideReduceMotion(std::nullopt);
    qunsetenv("ZOETRA_MEASURE_FORCE_RENDER");
  }
  SystemAppearance system;
};

TEST_F(Motion, OverrideDecidesAloneWhenSetAndTheSystemOtherwise) {
  struct Case {
    std::optional<bool> override;
    bool system;
    bool reduced;
  };
  // The six rows are all pairs of the three override states and the two system values.
  const Case cases[] = {
      {std::nullopt, false, false}, {std::nullopt, true, true}, {false, true, false},
      {true, false, true},          {true, true, true},         {false, false, false},
  };
  for (const Case& c : cases) {
    ZoetraMotion::setOverrideReduceMotion(c.override);
    system.setReduceMotion(c.system);
    EXPECT_EQ(ZoetraMotion::overrideReduceMotion(), c.override);
    EXPECT_EQ(ZoetraMotion::reduceMotion(system), c.reduced)
        << "override " << (c.override ? int(*c.override) : -1) << " system " << c.system;
  }
  // Without a system value to ask, the forced value still decides everything.
  ZoetraMotion::setOverrideReduceMotion(true);
  EXPECT_EQ(ZoetraMotion::interaction(), std::nullopt);
  EXPECT_EQ(ZoetraMotion::hover(), std::nullopt);
  EXPECT_EQ(ZoetraMotion::fade().duration, 0.1);
  EXPECT_FALSE(ZoetraMotion::decorativeEffectsEnabled());
  ZoetraMotion::setOverrideReduceMotion(false);
  EXPECT_EQ(ZoetraMotion::interaction(), Animation::springWith(ZoetraMotion::Spring::interaction));
  EXPECT_EQ(ZoetraMotion::fade().duration, 0.2);
  EXPECT_TRUE(ZoetraMotion::decorativeEffectsEnabled());
}

TEST_F(Motion, ReducedMotionDropsSpringsAndHoverButOnlyShortensTheFade) {
  using Maker = std::optional<Animation> (*)(bool);
  // The makers also exist without an argument, so the conversion to Maker picks the overload that
  // takes the flag and leaves the override and the system out of it.
  for (Maker make :
       {Maker(&ZoetraMotion::interaction), Maker(&ZoetraMotion::item), Maker(&ZoetraMotion::panel),
        Maker(&ZoetraMotion::success), Maker(&ZoetraMotion::hover)}) {
    EXPECT_EQ(make(true), std::nullopt);
    EXPECT_TRUE(make(false).has_value());
  }
  EXPECT_EQ(ZoetraMotion::fade(true), Animation::linear(0.1));
  EXPECT_EQ(ZoetraMotion::fade(false), Animation::linear(0.2));
  // Linear progress is elapsed time over duration: 0.05 / 0.2 = 0.25.
  EXPECT_DOUBLE_EQ(ZoetraMotion::fade(false).progress(0.05), 0.25);

  const Animation hover = *ZoetraMotion::hover(false);
  EXPECT_EQ(hover.curve, Animation::Curve::easeOut);
  EXPECT_EQ(hover.duration, 0.15);
  // Ease-out covers most of the way early and lands softly.
  EXPECT_GT(hover.progress(0.075), 0.6);
  EXPECT_LT(hover.progress(0.075), 0.75);
  EXPECT_GT(hover.progress(0.145), 0.99);
  EXPECT_EQ(hover.progress(0.15), 1);
}

TEST_F(Motion, SpringsLastUntilTheirEnvelopeIsAThousandth) {
  const Animation interaction = *ZoetraMotion::interaction(false);
  // The envelope e^(-ζωt), with ω = 2π / response and damping ζ, reaches 1/1000 at t = ln(1000) ·
  // response / (2π · ζ). For the item spring, with response 0.6 and damping 0.9, that is about
  // 4.145 / 5.655 = 0.733 s.
  EXPECT_NEAR(interaction.duration, 0.4712, 1e-4);
  EXPECT_NEAR(Animation::springWith(ZoetraMotion::Spring::item).duration,
              std::log(1000) * 0.6 / (2 * M_PI * 0.9), 1e-12);
  // The snap to exactly 1 at the end is invisible: the spring is already within the envelope.
  for (ZoetraMotion::SpringSpec spring :
       {ZoetraMotion::Spring::interaction, ZoetraMotion::Spring::item, ZoetraMotion::Spring::panel,
        ZoetraMotion::Spring::success, ZoetraMotion::Splash::popSpring}) {
    const double end = spring.settlingDuration();
    EXPECT_EQ(spring.progress(0), 0);
    // The tolerance is twice a thousandth because the swing can exceed the bare envelope by the
    // factor 1/√(1−ζ²), which is 1.4 at a damping of 0.7.
    EXPECT_NEAR(spring.progress(end - 1e-9), 1, 0.002) << spring.response << "/" << spring.damping;
    EXPECT_EQ(spring.progress(end), 1);
  }
  // Degenerate springs: no response settles at once, and no damping, whose envelope would never
  // shrink, counts as already at its end instead of swinging forever.
  EXPECT_EQ((ZoetraMotion::SpringSpec{0, 0.7}).settlingDuration(), 0);
  EXPECT_EQ((ZoetraMotion::SpringSpec{0.3, 0}).progress(0.1), 1);
}

TEST_F(Motion, ContinuousRateCases) {
  struct Case {
    bool occluded, lowPower, reduce;
    double rate;
  };
  // Occlusion outranks the rest and gives 0. Otherwise low power or reduced motion halves 60 to
  // 30, and both together do not halve it again.
  const Case cases[] = {
      {false, false, false, 60}, {false, true, false, 30}, {false, false, true, 30},
      {false, true, true, 30},   {true, false, false, 0},  {true, true, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoetraMotion::continuousRate(c.occluded, c.lowPower, c.reduce), c.rate)
        << c.occluded << c.lowPower << c.reduce;
  }
}

TEST_F(Motion, WindowRateFollowsExposureMinimisingAndTheMeasuringSwitch) {
  EXPECT_EQ(ZoetraMotion::continuousRate(nullptr, system), 0);
  // The switch takes the exact value "1"; "true" leaves it off. When on, it gives the full rate
  // even without a window.
  qputenv("ZOETRA_MEASURE_FORCE_RENDER", "true");
  EXPECT_EQ(ZoetraMotion::continuousRate(nullptr, system), 0);
  qputenv("ZOETRA_MEASURE_FORCE_RENDER", "1");
  EXPECT_EQ(ZoetraMotion::continuousRate(nullptr, system), 60);
  qunsetenv("ZOETRA_MEASURE_FORCE_RENDER");

  QWindow window;
  window.resize(200, 100);
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 0) << "never shown";
  window.show();
  // Exposure arrives through the event loop after show(), so events are run until it does. The
  // limit of 50 turns makes a platform that never exposes the window fail the ASSERT instead of
  // hanging.
  for (int i = 0; i < 50 && !window.isExposed(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(window.isExposed());
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 60);
  system.setLowPower(true);
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 30);
  system.setLowPower(false);
  system.setReduceMotion(true);
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 30);
  // The override outranks the system's reduced motion, which is still on, so the rate returns to
  // 60.
  ZoetraMotion::setOverrideReduceMotion(false);
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 60);

  system.setLowPower(true);
  window.setWindowStates(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 0) << "minimised";
  // The minimised state is cleared as well, so that the 0 below comes from the window being
  // hidden.
  window.hide();
  window.setWindowStates(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_EQ(ZoetraMotion::continuousRate(&window, system), 0) << "hidden";
}

// An animation clock that moves only when told to.
class SteppedDriver : public QAnimationDriver {
 public:
  qint64 elapsed() const override { return now_; }
  void step(qint64 milliseconds) {
    // The time must move before advance(), which makes the running animations read elapsed().
    now_ += milliseconds;
    advance();
  }

 private:
  qint64 now_ = 0;
};

TEST_F(Motion, SpringAnimationOvershootsThenEndsExactlyOnOne) {
  SteppedDriver driver;
  // Installed before the animation starts, so that it runs on this clock from its first tick.
  driver.install();
  MotionAnimation animation(*ZoetraMotion::interaction(false));
  // 0.4712 s is rounded up to whole milliseconds, so the animation does not stop short of the
  // settling time.
  EXPECT_EQ(animation.duration(), 472);
  std::vector<double> seen;
  QObject::connect(&animation, &MotionAnimation::progressChanged, [&seen](double p) { seen.push_back(p); });
  bool finished = false;
  QObject::connect(&animation, &QAbstractAnimation::finished, [&finished] { finished = true; });

  animation.start();
  // Qt registers the animation and starts its clock over two queued turns.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  int steps = 0;
  // The cap on steps ends the loop if the animation never stops; the checks below then fail.
  while (animation.state() == QAbstractAnimation::Running && steps < 1000) {
    driver.step(16);
    ++steps;
  }
  driver.uninstall();

  EXPECT_TRUE(finished);
  // After 29 steps the clock is at 464 ms, still short of 472; the 30th takes it to 480.
  EXPECT_EQ(steps, 30);  // ceil(472 / 16)
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1);
  EXPECT_EQ(animation.progress(), 1);
  // A damping fraction of 0.7 overshoots by e^(-π·0.7/√(1−0.49)) ≈ 4.6 %, at about 0.21 s.
  const double peak = *std::max_element(seen.begin(), seen.end());
  EXPECT_NEAR(peak, 1.046, 0.005);
  // The first value counts as step 1, so a peak at index 12 lies at 13 · 16 = 208 ms. The
  // tolerance below is one step.
  const auto peakStep = std::max_element(seen.begin(), seen.end()) - seen.begin() + 1;
  EXPECT_NEAR(peakStep * 16, 210, 16);
}

TEST_F(Motion, AnimationWithoutDurationJumpsToTheEnd) {
  MotionAnimation animation(Animation::linear(0));
  // Starts at a value that progress does not take here, so the final 1 proves a signal came. It
  // comes from within start(): no events are run and no clock is stepped.
  double last = -1;
  QObject::connect(&animation, &MotionAnimation::progressChanged, [&last](double p) { last = p; });
  animation.start();
  EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(last, 1);
}

}  // namespace
}  // namespace zoetra
