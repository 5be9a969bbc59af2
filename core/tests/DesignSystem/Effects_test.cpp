// Decorative effects: the library's one load and log line, the gate of every effect, the spray's
// burst on a stepped clock, the effects' time, the window rate probe and the themed shadow.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Effects/EffectsGate.h"
#include "DesignSystem/Effects/GWindowRateProbe.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/SystemAppearance.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Render/ZoetraShaders.h"
#include "Support/WidgetKit.h"

using namespace zoetra;

namespace {

// Replaces the overlays' view of the world for one test.
class FakeEnvironment {
 public:
  // The saved copy is made in the initialiser list, before the body overwrites the shared
  // environment. The lambdas capture this, so a test can change a field midway and the next call
  // sees the new value.
  FakeEnvironment() : saved_(GEffectsEnvironment::current()) {
    GEffectsEnvironment& environment = GEffectsEnvironment::current();
    environment.available = [this] { return available; };
    environment.rate = [this] { return rate; };
    environment.unixMs = [this] { return unixMs; };
    environment.steadySeconds = [this] { return seconds; };
  }
  // Puts the whole set back, since the lambdas above would otherwise outlive the object they point
  // to.
  ~FakeEnvironment() { GEffectsEnvironment::current() = saved_; }

  bool available = true;
  double rate = 60;
  qint64 unixMs = 0;
  // The burst test reads differences on this clock, so the starting value of 100 has no meaning of
  // its own.
  double seconds = 100;

 private:
  GEffectsEnvironment saved_;
};

// Joining with quote, comma, quote turns a and b into {"entries": ["a", "b"]}. Entries are not
// escaped, so they must not contain quotes. The file name is the same each time and WriteOnly
// truncates, so a second call in one folder replaces the first manifest.
QString writeManifest(const QTemporaryDir& folder, const QStringList& entries) {
  const QString path = folder.filePath(QStringLiteral("effects.json"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(QStringLiteral("{\"entries\": [\"%1\"]}").arg(entries.join(QStringLiteral("\", \""))).toUtf8());
  return path;
}

}  // namespace

// Each case gets a fresh loader and asks it twice, which shows both the answer and that the answer
// is kept.
TEST(ShaderLibrary, loadsOnceAndLogsAMissOnce) {
  QTemporaryDir folder;
  const QStringList all = {QStringLiteral("zoetraCheckerboard"), QStringLiteral("zoetraScan"),
                           QStringLiteral("zoetraSpray"), QStringLiteral("zoetraDropGlow")};
  struct Case {
    const char* name;
    std::optional<QStringList> entries;  // none: no file
    bool disabled;
    bool available;
  };
  for (const Case& c :
       {Case{"complete", all, false, true},
        Case{"missing an entry", QStringList(all.mid(0, 3)), false, false},
        Case{"no file", std::nullopt, false, false}, Case{"disabled for testing", all, true, false}}) {
    SCOPED_TRACE(c.name);
    // With no entries the loader is handed no path at all; the manifest of an earlier case may
    // still lie in the folder.
    const std::optional<QString> path =
        c.entries ? std::optional(writeManifest(folder, *c.entries)) : std::nullopt;
    int pathCalls = 0;
    QStringList lines;
    // The comma operator counts the call and then returns the path. Both lambdas hold references
    // to locals, which are declared before the loader and so outlive it.
    ZoetraShaders::LibraryLoader loader([&] { return ++pathCalls, path; },
                                        [&](const char* line) { lines << QString::fromUtf8(line); });
    // Set before the first library() call, because that call settles the outcome.
    loader.setDisabledForTesting(c.disabled);
    // The same question twice: the second answer must match the first without another path lookup
    // or a second log line. The count below is at most 1 rather than exactly 1, so a loader that
    // never asks for the path passes too.
    EXPECT_EQ(loader.library().has_value(), c.available);
    EXPECT_EQ(loader.library().has_value(), c.available);
    EXPECT_LE(pathCalls, 1);
    if (c.available)
      EXPECT_TRUE(lines.isEmpty());
    else
      EXPECT_EQ(lines,
                QStringList{QStringLiteral("Zoetra shaders: library unavailable; using Qt fallbacks")});
  }
}

// Draws the pattern both ways, once as a painter fill and once as a ready image, and compares them
// pixel by pixel.
TEST(Effects, theCheckerboardImageIsThePatternTheFillDraws) {
  FakeEnvironment environment;
  environment.available = true;
  struct Case {
    QSize pixels;
    qreal ratio;
    QColor a, b;
  };
  // Sizes that end inside a cell; a second ratio doubles the cells; translucent colours.
  for (const Case& c :
       {Case{{37, 21}, 1, QColor(58, 58, 58), QColor(212, 212, 212)}, Case{{70, 40}, 2, Qt::red, Qt::blue},
        Case{{20, 19}, 1, QColor(255, 0, 0, 128), QColor(0, 0, 255, 64)}}) {
    SCOPED_TRACE(testing::Message() << c.pixels.width() << "x" << c.pixels.height() << " at " << c.ratio);
    QImage filled(c.pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that it works in logical units. At ratio 2 the 70 by 40
    // image is 35 by 20 logical, and a cell of 8 covers 16 pixels.
    filled.setDevicePixelRatio(c.ratio);
    filled.fill(Qt::transparent);
    QPainter painter(&filled);
    QPainterPath shape;
    shape.addRect(QRectF(QPointF(0, 0), filled.deviceIndependentSize()));
    // A refused fill would leave the image clear and the comparison without meaning, so the test
    // stops here.
    ASSERT_TRUE(G::paintCheckerboard(painter, shape, 8, c.a, c.b));
    painter.end();
    const QImage image = G::checkerboardImage(c.pixels, 8, c.ratio, c.a, c.b);
    EXPECT_EQ(image.devicePixelRatio(), c.ratio);
    // Both images are brought to one format first, so that translucent colours go through the same
    // premultiplied rounding on each side.
    const QImage same = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(same.size(), filled.size());
    // Counting gives one failure with a number instead of one for each of, say, 37 x 21 = 777
    // pixels.
    int differ = 0;
    for (int y = 0; y < same.height(); ++y)
      for (int x = 0; x < same.width(); ++x) differ += same.pixel(x, y) != filled.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels unlike the fill's";
  }
}

// Uses the real environment, without the fake: effects need the library and also that motion is
// not reduced. The override is process-wide, and the test leaves it on true.
TEST(ShaderLibrary, theBuildsBundleHasTheEffects) {
  EXPECT_TRUE(ZoetraShaders::isAvailable());
  ZoetraMotion::setOverrideReduceMotion(false);
  EXPECT_TRUE(ZoetraShaders::effectsEnabled());
  ZoetraMotion::setOverrideReduceMotion(true);
  EXPECT_FALSE(ZoetraShaders::effectsEnabled());
}

// One set of overlays serves every case, so drawn() has to follow the gate as it stands at the
// time of the call, not as it was when the overlay was made.
TEST(Effects, gateDecidesWhatEachEffectDraws) {
  FakeEnvironment environment;
  QWidget host;
  host.resize(200, 100);
  auto* target = new QWidget(&host);
  target->setGeometry(50, 20, 100, 60);
  // The overlays are declared after the host and so are destroyed first. They leave their parents
  // before the host deletes its children, which keeps these stack objects from being deleted
  // twice.
  GScanOverlay scan(*target);
  GDropGlowOverlay glow(*target);
  GSprayOverlay spray(*target, 0);
  // All three effects are asked for up front, so the differences below come from the gate alone.
  // The fake clock stands still, which keeps the spray's burst from running out during the loop.
  scan.setActive(true);
  glow.setActive(true);
  spray.setTrigger(1);
  using D = GEffectDrawn;
  struct Case {
    bool library, reduce;
    double rate;
    D scan, spray, glow;
    bool checkerboard;
  };
  // The animated effects need the library, full motion and a rate above 0. When one of these is
  // missing, the scan and spray draw nothing and the glow falls back. The checkerboard depends on
  // the library alone.
  for (const Case& c : {Case{true, false, 60, D::effect, D::effect, D::effect, true},
                        Case{true, false, 30, D::effect, D::effect, D::effect, true},
                        Case{true, true, 60, D::nothing, D::nothing, D::fallback, true},
                        Case{true, false, 0, D::nothing, D::nothing, D::fallback, true},
                        Case{false, false, 60, D::nothing, D::nothing, D::fallback, false},
                        Case{false, true, 0, D::nothing, D::nothing, D::fallback, false}}) {
    SCOPED_TRACE(testing::Message() << c.library << c.reduce << c.rate);
    environment.available = c.library;
    environment.rate = c.rate;
    ZoetraMotion::setOverrideReduceMotion(c.reduce);
    EXPECT_EQ(scan.drawn(), c.scan);
    EXPECT_EQ(spray.drawn(), c.spray);
    EXPECT_EQ(glow.drawn(), c.glow);
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath shape;
    shape.addRect(0, 0, 16, 16);
    EXPECT_EQ(G::paintCheckerboard(painter, shape, 8, Qt::red, Qt::blue), c.checkerboard);
    painter.end();
    // With cells of 8, (2, 2) lies in the first cell and takes the first colour, (10, 2) in the
    // next one takes the second, and (10, 10) on the diagonal takes the first again. A refused
    // fill must leave the image untouched.
    EXPECT_EQ(image.pixelColor(2, 2), c.checkerboard ? QColor(Qt::red) : QColor(Qt::transparent));
    if (c.checkerboard) {
      EXPECT_EQ(image.pixelColor(10, 2), QColor(Qt::blue));
      EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
    }
    // The image form leaves out the second colour just as the fill leaves out the pattern.
    const QImage cells = G::checkerboardImage(QSize(16, 16), 8, 1, Qt::red, Qt::blue);
    EXPECT_EQ(cells.pixelColor(10, 2), c.checkerboard ? QColor(Qt::blue) : QColor(Qt::red));
  }
  ZoetraMotion::setOverrideReduceMotion(true);
  // The last case left the glow on its fallback, so this shows that switching it off removes the
  // fallback too.
  glow.setActive(false);
  scan.setActive(false);
  EXPECT_EQ(glow.drawn(), D::nothing);
  EXPECT_EQ(scan.drawn(), D::nothing);
}

TEST(Effects, overlaysAreMouseTransparentAndFollowTheirTarget) {
  FakeEnvironment environment;
  QWidget host;
  host.resize(400, 400);
  auto* target = new QWidget(&host);
  target->setGeometry(100, 100, 80, 30);
  // Made on the heap, because the overlays' parents own them: the spray belongs to the host, the
  // glow to the target.
  auto* spray = new GSprayOverlay(*target);
  auto* glow = new GDropGlowOverlay(*target);
  host.show();
  EXPECT_TRUE(spray->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(glow->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(spray->isAccessibleElement());
  // The spray is a 320 square centred on the target, beside it in the target's parent.
  EXPECT_EQ(spray->parentWidget(), &host);
  EXPECT_EQ(spray->geometry().size(), QSize(320, 320));
  // The target's centre is (139, 114), which puts the spray at (-20, -45), reaching past the
  // host's edges. As a sibling it can also be larger than the target, where a child would be
  // clipped.
  EXPECT_EQ(spray->geometry().center(), target->geometry().center());
  // The overlays get no call of their own here; the spray has to notice that its target moved.
  target->setGeometry(150, 120, 60, 40);
  EXPECT_EQ(spray->geometry().center(), target->geometry().center());
  EXPECT_EQ(glow->geometry(), target->rect());
  // The host owns the spray, so deleting the target does not delete it by parenthood. It must go
  // by itself, and sending the deferred deletes below covers an overlay that uses deleteLater.
  QPointer<GSprayOverlay> gone(spray);
  delete target;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

// Time moves only when the test adds to the fake's seconds, and frames come from calling tick() by
// hand.
TEST(Effects, sprayBurstRestartsAndEndsOnTheClock) {
  FakeEnvironment environment;
  ZoetraMotion::setOverrideReduceMotion(false);
  QWidget host;
  auto* target = new QWidget(&host);
  GSprayOverlay spray(*target, 7);
  spray.tick();
  EXPECT_FALSE(spray.elapsed()) << "the first trigger value starts nothing";
  EXPECT_FALSE(spray.timerRunning());

  spray.setTrigger(8);
  EXPECT_EQ(spray.elapsed(), 0.0);
  EXPECT_TRUE(spray.timerRunning());
  // 1000 / 60 is 16.67 ms, rounded to 17; the rate of 30 further down gives 33.3, rounded to 33.
  EXPECT_EQ(spray.timerInterval(), 17);
  environment.seconds += 0.7;
  spray.tick();
  EXPECT_NEAR(*spray.elapsed(), 0.7, 1e-9);
  // The burst now starts at 100.7, so one second later it reads 1.0 and not 1.7, which would
  // already be past its end.
  spray.setTrigger(9);  // restarts the running burst
  environment.seconds += 1.0;
  spray.tick();
  EXPECT_NEAR(*spray.elapsed(), 1.0, 1e-9);
  environment.seconds += 0.2;
  spray.tick();
  EXPECT_FALSE(spray.elapsed()) << "a frame at 1.2 s ends the burst";
  EXPECT_FALSE(spray.timerRunning());
  EXPECT_EQ(spray.drawn(), GEffectDrawn::nothing);

  // Slower windows pace the timer; a rate of 0 stops it.
  environment.rate = 30;
  spray.setTrigger(10);
  EXPECT_EQ(spray.timerInterval(), 33);
  // The running timer picks up the new rate at the next tick, with no new trigger.
  environment.rate = 0;
  spray.tick();
  EXPECT_FALSE(spray.timerRunning());
  ZoetraMotion::setOverrideReduceMotion(true);
}

TEST(Effects, timeCountsFrom2001AndWrapsAt1000) {
  // Milliseconds from the Unix epoch to the start of 2001 in UTC.
  constexpr qint64 reference = 978307200000LL;
  EXPECT_DOUBLE_EQ(ZoetraShaders::effectTime(reference), 0);
  EXPECT_DOUBLE_EQ(ZoetraShaders::effectTime(reference + 999'500), 999.5);
  EXPECT_DOUBLE_EQ(ZoetraShaders::effectTime(reference + 1'000'250), 0.25);
  // A time before the reference still lands in 0 to 1000: -0.25 s becomes 999.75, where a plain
  // remainder would stay negative.
  EXPECT_DOUBLE_EQ(ZoetraShaders::effectTime(reference - 250), 999.75);
  // Now: 800 million seconds after the reference is well within a double's exact range.
  EXPECT_LT(ZoetraShaders::effectTime(QDateTime::currentMSecsSinceEpoch()), 1000);
}

TEST(RateProbe, followsTheKeyWindowAndThePowerState) {
  testkit::FullMotion motion;
  // The probe is shared by the process, so whatever state this test leaves in it carries over to
  // later ones.
  GWindowRateProbe& probe = GWindowRateProbe::shared();
  QWidget window;
  window.resize(200, 100);
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.rate(), 60) << "refreshed by the show without being asked";

  SystemAppearance::shared().setLowPower(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.rate(), 30);
  SystemAppearance::shared().setLowPower(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.rate(), 60);

  window.showMinimized();
  QCoreApplication::processEvents();
  // After minimising and restoring, the test asks for a refresh; the show, the hide and the power
  // changes must be noticed through the event loop alone.
  probe.refresh();
  EXPECT_EQ(probe.rate(), 0);
  window.showNormal();
  QCoreApplication::processEvents();
  probe.refresh();
  EXPECT_EQ(probe.rate(), 60);

  window.hide();
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.rate(), 0);

  // With this variable set the probe reports 60 although the window is hidden.
  qputenv("ZOETRA_MEASURE_FORCE_RENDER", "1");
  QSignalSpy published(&probe, &GWindowRateProbe::rateChanged);
  probe.refresh();
  probe.refresh();
  EXPECT_EQ(probe.rate(), 60);
  EXPECT_EQ(published.count(), 2) << "published on every refresh";
  // Unset before the last refresh, so that the shared probe does not keep the forced rate.
  qunsetenv("ZOETRA_MEASURE_FORCE_RENDER");
  probe.refresh();
}

TEST(Shadow, opacityIsThreeTimesTheTokenAtMostOne) {
  using namespace ZoetraDesign;
  EXPECT_NEAR(ZoetraShadow::effectiveOpacity(Shadow::dialog), 0.84, 1e-12);
  EXPECT_NEAR(ZoetraShadow::effectiveOpacity(Shadow::menu), 0.54, 1e-12);
  EXPECT_NEAR(ZoetraShadow::effectiveOpacity(Shadow::toast), 0.54, 1e-12);
  EXPECT_NEAR(ZoetraShadow::effectiveOpacity(Shadow::tile), 0.24, 1e-12);
  EXPECT_EQ(ZoetraShadow::effectiveOpacity(Shadow::none), 0);
  // A third is the exact limit, and 0.9 would give 2.7 without the cap. A NaN needs its own
  // answer, because comparisons with it are false and a simple clamp may let it through.
  EXPECT_EQ(ZoetraShadow::effectiveOpacity({4, 1.0 / 3, 0}), 1);
  EXPECT_EQ(ZoetraShadow::effectiveOpacity({4, 0.9, 0}), 1);
  EXPECT_EQ(ZoetraShadow::effectiveOpacity({4, std::nan(""), 0}), 0);
}

TEST(Shadow, drawsBelowTheShapeAndRecoloursWithoutBlurringAgain) {
  ZoetraShadow::MaskCache& cache = ZoetraShadow::sharedCache();
  // Masks kept from earlier tests would make the blur counts below depend on the test order.
  cache.clear();
  const auto draw = [](const QColor& colour) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ZoetraShadow::paint(painter, QRectF(50, 50, 100, 60), 8, ZoetraDesign::Shadow::dialog, colour);
    return image;
  };
  const QImage black = draw(Qt::black);
  // Offset 12 down: more shadow under the shape than above it, none far away, the middle nearly
  // the full 0.84.
  EXPECT_GT(black.pixelColor(100, 118).alpha(), black.pixelColor(100, 42).alpha());
  EXPECT_NEAR(black.pixelColor(100, 90).alphaF(), 0.84, 0.03);
  EXPECT_EQ(black.pixelColor(5, 5).alpha(), 0);
  EXPECT_EQ(cache.blurs(), 1);

  const QImage red = draw(Qt::red);
  EXPECT_EQ(cache.blurs(), 1) << "a new colour tints the kept mask";
  // Same alpha, other colour: the mask holds the coverage and the colour is applied afterwards.
  // The red value is read unpremultiplied, so it stays high at 0.84 opacity.
  EXPECT_EQ(red.pixelColor(100, 118).alpha(), black.pixelColor(100, 118).alpha());
  EXPECT_GT(red.pixelColor(100, 90).red(), 200);
  draw(Qt::black);
  EXPECT_EQ(cache.blurs(), 1);

  QImage nothing(20, 20, QImage::Format_ARGB32_Premultiplied);
  nothing.fill(Qt::transparent);
  QPainter painter(&nothing);
  // A token without a shadow and a shape without width both leave the image clear, and neither may
  // add a blur.
  ZoetraShadow::paint(painter, QRectF(2, 2, 10, 10), 2, ZoetraDesign::Shadow::none, Qt::black);
  ZoetraShadow::paint(painter, QRectF(2, 2, 0, 10), 2, ZoetraDesign::Shadow::dialog, Qt::black);
  painter.end();
  EXPECT_EQ(nothing, [] {
    QImage clear(20, 20, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    return clear;
  }());
  EXPECT_EQ(cache.blurs(), 1);
}
