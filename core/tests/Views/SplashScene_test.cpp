// The splash scene: the brick generator, the geometry, the timeline at chosen times, wordmarks
// missing their roles, the wall's growth, the nine-piece shadow, the view's frame ticker and the
// pictures of its frames in both themes.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "Views/Splash/SplashPainter.h"
#include "Views/Splash/SplashWindow.h"
#include "Views/Splash/ZoetraSplash.h"

using namespace zoetra;

namespace {

using L = SplashLayer;
using P = SplashProperty;

// One straight stroke of a path. Path elements carry a single point each, so the tests pair them
// up before they compare coordinates.
struct Segment {
  QPointF from, to;
};

// Walks the elements with the last point in hand: a line element gives a segment from that point
// to its own, while a move only sets where the next line starts. Two joints drawn apart therefore
// never get a segment between them.
std::vector<Segment> segments(const QPainterPath& path) {
  std::vector<Segment> result;
  QPointF at;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isLineTo()) result.push_back({at, QPointF(e.x, e.y)});
    at = QPointF(e.x, e.y);
  }
  return result;
}

// A failed load is reported without ending the test, since the function has to return a value; the
// caller then goes on with a default wordmark.
ZoetraWordmark bundled(ZoetraWordmark::Variant variant = ZoetraWordmark::Variant::light) {
  std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::load(variant);
  if (!wordmark) ADD_FAILURE() << "the bundle's wordmark did not load";
  return wordmark.value_or(ZoetraWordmark());
}

// A stepped monotonic clock for every scene while it lives.
class SteppedClock {
 public:
  // setMonotonicSource hands back the source it replaces, which the destructor puts back. The
  // installed lambda reads this object through its address, so the clock must stay where it was
  // built.
  SteppedClock() : saved_(SplashScene::setMonotonicSource([this] { return now; })) {}
  ~SteppedClock() { SplashScene::setMonotonicSource(saved_); }
  // Declared before saved_ and so initialised before the source is installed. Scenes count from
  // their own start: one started at 100 reads 0 here and 0.5 once this is 100.5.
  double now = 100;

 private:
  std::function<double()> saved_;
};

// A splash as the launch builds it on a 1440 x 875 area, frozen or started at the clock.
struct Splash {
  // With a time the scene stands still there; with nullopt it starts on the monotonic clock. A
  // test that steps time has to make its SteppedClock first, or the scene starts on another clock
  // than the one being moved.
  explicit Splash(std::optional<double> freezeAt, const ZoetraWordmark& wordmark = bundled()) {
    const auto g = ZoetraSplash::Geometry::make(QSizeF(1440, 875), wordmark.viewBox());
    window.reset(ZoetraSplash::makeWindow(QRect(0, 0, 1440, 875), g.splash, true));
    view().makeWall(g.splash, g.largest);
    mark = &ZoetraSplash::build(wordmark, view(), g.markWidth, freezeAt);
  }
  SplashView& view() { return window->view(); }
  // Takes any time, whatever the splash is frozen at, so one frozen splash serves for checks along
  // the whole timeline.
  SplashScene::State at(double t) { return view().scene().stateAt(t); }
  // Paints the view without showing the window. The image starts transparent, so a pixel's alpha
  // tells whether the splash drew there.
  QImage frame() {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view().paintTo(painter);
    return image;
  }

  std::unique_ptr<SplashWindow> window;
  // The address of what build returned by reference; this struct does not delete it.
  SplashMark* mark = nullptr;
};

// Lists the animation keys of a layer, each once and in the order of first appearance. Several
// rows may share a key, so the count of keys is not the count of rows.
std::vector<QString> keysOf(const SplashScene& scene, L layer) {
  std::vector<QString> keys;
  for (const SplashRow& row : scene.rows())
    if (row.layer == layer && std::find(keys.begin(), keys.end(), row.key) == keys.end())
      keys.push_back(row.key);
  return keys;
}

}  // namespace

// Pins the exact sequence of draws, so a change in their number or order shows up as moved joints.
// Head joints stand about 30 times 2.2, or 66, apart, and the second row is shifted by about half
// of that: 31, 98 and 163 against 65, 130 and 198.
TEST(SplashBricks, firstDrawsOfTheGeneratorGiveTheJoints) {
  // Worked out by hand from the generator's first eleven draws: three head joints in the first
  // row (the joints at or left of 0 take one draw each), the bed joint, three in the second row.
  const Segment expected[] = {
      {{65.2555451832039, 0}, {65.12353994656519, 30}},
      {{130.04180857983502, 0}, {129.73876968083846, 30}},
      {{197.90654230928354, 0}, {197.4386002693505, 30}},
      {{0, 29.613018150610394}, {200, 29.169354837350248}},
      {{31.382181395256044, 30}, {31.031662217356107, 60}},
      {{98.06988808609074, 30}, {97.87918731378353, 60}},
      {{163.04596758589426, 30}, {162.83905740028203, 60}},
  };
  const QPainterPath path = brickPath(QRectF(0, 0, 200, 60), 30, 2.2, 2.5);
  const std::vector<Segment> got = segments(path);
  // Fatal, because the loop below runs over got and indexes expected with the same number.
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].from.x(), expected[i].from.x(), 1e-9);
    EXPECT_NEAR(got[i].from.y(), expected[i].from.y(), 1e-9);
    EXPECT_NEAR(got[i].to.x(), expected[i].to.x(), 1e-9);
    EXPECT_NEAR(got[i].to.y(), expected[i].to.y(), 1e-9);
  }
  // Draws carried over from the first call would move the joints, so equal paths show that each
  // call starts the generator afresh.
  EXPECT_EQ(path, brickPath(QRectF(0, 0, 200, 60), 30, 2.2, 2.5)) << "the same joints on every call";
}

// The bed joint lies between two rows, so a height of 30 with rows of 30 has none. A height of 31
// counts as two rows, the second 1 high, and its head joints end at 31 instead of 60.
TEST(SplashBricks, rowsAreCountedUpAndNoneGiveNothing) {
  const std::vector<Segment> one = segments(brickPath(QRectF(0, 0, 200, 30), 30, 2.2, 2.5));
  ASSERT_FALSE(one.empty());
  for (const Segment& s : one)
    EXPECT_TRUE(s.from.y() == 0 && s.to.y() == 30) << "a head joint only, no bed joint";
  // A part row is a row, cut off at the bottom.
  const std::vector<Segment> part = segments(brickPath(QRectF(0, 0, 200, 31), 30, 2.2, 2.5));
  EXPECT_EQ(part.back().to.y(), 31);
  // No height, no row height and no brick ratio each give an empty path, so a caller needs no
  // check of its own before it asks for one.
  EXPECT_TRUE(brickPath(QRectF(0, 0, 200, 0), 30, 2.2, 2.5).isEmpty());
  EXPECT_TRUE(brickPath(QRectF(0, 0, 200, 60), 0, 2.2, 2.5).isEmpty());
  EXPECT_TRUE(brickPath(QRectF(0, 0, 200, 60), 30, 0, 2.5).isEmpty());
}

// The splash is the mark plus 144 on both axes. On the wide screen the mark is 600 wide and 600 *
// 60 / 192 = 187.5 high, which gives 744 by 331.5, the size the window test below passes in.
TEST(SplashGeometry, sizesFollowTheScreen) {
  const QRectF box(0, 0, 192, 60);
  const auto wide = ZoetraSplash::Geometry::make(QSizeF(1440, 875), box);
  EXPECT_EQ(wide.markWidth, 600);
  EXPECT_EQ(wide.splash, QSizeF(744, 600 * 60.0 / 192 + 144));
  EXPECT_GE(wide.largest.width(), 920);
  EXPECT_GE(wide.largest.height(), 600);
  EXPECT_GE(wide.window.width(), 1000);
  EXPECT_GE(wide.window.height(), 680);
  // windowSize must agree with the window that make reports, as makeWindow is given only the area
  // and the splash size and not the whole geometry.
  EXPECT_EQ(ZoetraSplash::windowSize(QSizeF(1440, 875), wide.splash), wide.window);

  // A small screen: the mark takes 45 % of the width, and the wall stays as big as the splash
  // even where the start window would be smaller.
  const auto small = ZoetraSplash::Geometry::make(QSizeF(400, 300), box);
  // 45 % of 400 is 180, so the splash is 180 + 144 = 324 wide and 56.25 + 144 = 200.25 high. The
  // start limit is the screen less 80, 320 by 220. The largest wall takes the greater value on
  // each axis, 324 from the splash and 220 from the limit, and the window adds 80 again: 404 by
  // 300.
  EXPECT_DOUBLE_EQ(small.markWidth, 180);
  EXPECT_EQ(small.startLimit, QSizeF(320, 220));
  EXPECT_EQ(small.largest, QSizeF(324, 220));
  EXPECT_EQ(small.window, QSizeF(404, 300));

  // A view box without width has no ratio to divide out, so the aspect becomes 0 and the splash
  // keeps only its 144 of height.
  const auto flat = ZoetraSplash::Geometry::make(QSizeF(1440, 875), QRectF(0, 0, 0, 60));
  EXPECT_EQ(flat.aspect, 0);
  EXPECT_EQ(flat.splash, QSizeF(744, 144));
}

TEST(SplashWindowSetUp, frameless_onTop_withoutFocus_centred) {
  // The area starts at (100, 50) and not at the origin, so a window centred by size alone, without
  // the area's offset, fails the check of the centres.
  std::unique_ptr<SplashWindow> window(
      ZoetraSplash::makeWindow(QRect(100, 50, 1440, 875), QSizeF(744, 331.5), true));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(window->windowType(), Qt::SplashScreen) << "left out of the taskbar";
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  // The window is bigger than the splash it was made for: it has room for the wall at its largest,
  // 920 by 600, plus 80 on each axis.
  EXPECT_EQ(window->size(), QSize(1000, 680));
  EXPECT_EQ(window->geometry().center(), QRect(100, 50, 1440, 875).center());
  EXPECT_FALSE(window->keyable());
  EXPECT_EQ(window->view().geometry(), QRect(0, 0, 1000, 680));

  std::unique_ptr<SplashWindow> opaque(
      ZoetraSplash::makeWindow(QRect(0, 0, 1440, 875), QSizeF(744, 331.5), false));
  EXPECT_FALSE(opaque->testAttribute(Qt::WA_TranslucentBackground));
}

// The splash is frozen at 0.6, but its states are read at 0, 0.6 and 2.0 through the scene. The
// full timeline is there although the test main reduces motion, because freezing overrides that.
TEST(SplashTimeline, frozenStatesAtZero_midway_andAtRest) {
  Splash splash(0.6);
  const double W = splash.mark->size.width();

  const SplashScene::State start = splash.at(0);
  EXPECT_EQ(start(L::body, P::opacity), 0) << "nothing visible";
  EXPECT_EQ(start(L::clip, P::opacity), 0);
  EXPECT_EQ(start(L::mark, P::opacity), 0);
  EXPECT_DOUBLE_EQ(start(L::mark, P::scale), ZoetraMotion::Splash::popScale);
  // The mask's edge starts 4 % of the width left of the mark and ends 4 % right of it, at 1.04 W,
  // so the fill is wholly hidden before the sweep and wholly uncovered after it.
  EXPECT_DOUBLE_EQ(start(L::sprayMask, P::x), -0.04 * W) << "the fill hidden";
  // A splash of its own, as a frame is painted at the time the scene is frozen at and the one
  // above stands at 0.6.
  const QImage blank = Splash(0.0).frame();
  bool anything = false;
  for (int y = 0; y < blank.height() && !anything; ++y)
    for (int x = 0; x < blank.width() && !anything; ++x) anything = qAlpha(blank.pixel(x, y)) != 0;
  EXPECT_FALSE(anything) << "a frame frozen at 0 draws nothing";

  const SplashScene::State mid = splash.at(0.6);
  EXPECT_DOUBLE_EQ(mid(L::sprayMask, P::x), 1.04 * W) << "the spray ended at 0.58";
  // The fade is 0.08 s into its 0.18 s at this time, so the opacity is about 0.44.
  EXPECT_NEAR(mid(L::highlights, P::opacity), 0.08 / 0.18, 1e-9);
  // Fully opaque already but still left of the mark, which is why both the place and the opacity
  // are checked.
  EXPECT_NEAR(mid(L::glint, P::x), -0.3 * W, 1e-9) << "the glint at the start of its sweep";
  EXPECT_EQ(mid(L::glint, P::opacity), 1);

  const SplashScene::State rest = splash.at(2.0);
  for (L layer : {L::body, L::clip, L::mark, L::fill, L::highlights}) EXPECT_EQ(rest(layer, P::opacity), 1);
  EXPECT_EQ(rest(L::body, P::scale), 1);
  EXPECT_EQ(rest(L::mark, P::scale), 1);
  EXPECT_EQ(rest(L::mark, P::rotation), 0);
  EXPECT_DOUBLE_EQ(rest(L::sprayMask, P::x), 1.04 * W);
  EXPECT_EQ(rest(L::glint, P::opacity), 0) << "the glint gone";
  EXPECT_FALSE(splash.view().scene().animating(2.0));
  EXPECT_TRUE(splash.view().scene().animating(1.0));
}

TEST(SplashTimeline, springAndCurvesAtAFewTimes) {
  Splash splash(0.0);
  const auto& spring = ZoetraMotion::Splash::popSpring;
  EXPECT_NEAR(spring.settlingDuration(), 0.674, 0.001);
  for (double t : {0.05, 0.12, 0.2, 0.35, 0.5}) {
    SCOPED_TRACE(t);
    // The mark's rows start 0.0001 s after the scene, so the spring is asked for its progress that
    // much earlier than the state.
    const double p = spring.progress(t - 0.0001);
    const SplashScene::State s = splash.at(t);
    // The scale runs from 0.86 to 1 with the spring's progress: 0.86 at 0 and 1 at 1. Progress
    // above 1 carries it past full size, which the check at 0.2 s relies on.
    EXPECT_NEAR(s(L::mark, P::scale), 0.86 + 0.14 * p, 1e-9);
    EXPECT_NEAR(s(L::mark, P::rotation), 0.06 * (1 - p), 1e-9) << "tilted clockwise on screen";
  }
  EXPECT_GT(splash.at(0.2)(L::mark, P::scale), 1) << "the spring overshoots";
  // Ease-out of the wall's scale at half its time, ease-in-ease-out of the spray at half its time.
  EXPECT_NEAR(splash.at(0.1501)(L::body, P::scale),
              0.97 + 0.03 * splashTimingProgress(SplashTiming::easeOut, 0.5), 1e-9);
  EXPECT_NEAR(splashTimingProgress(SplashTiming::easeInEaseOut, 0.5), 0.5, 1e-6);
  EXPECT_GT(splashTimingProgress(SplashTiming::easeOut, 0.5), 0.6);
  EXPECT_GT(splashTimingProgress(SplashTiming::grow, 0.5),
            splashTimingProgress(SplashTiming::easeOut, 0.5) + 0.1)
      << "the grow covers most of its way early";
}

// Reduced motion leaves three fades of 0.15 s and no mask or glint. Layers without a row show
// their resting value, so the highlights are opaque as early as 0.01 s.
TEST(SplashTimeline, reducedMotionFadesOnly_unlessFrozen) {
  ASSERT_TRUE(ZoetraMotion::reduceMotion()) << "the test main reduces motion";
  {
    // Made before the splash, so its scene starts on this clock, and destroyed after it at the end
    // of the block.
    SteppedClock clock;
    Splash reduced(std::nullopt);
    const SplashScene& scene = reduced.view().scene();
    ASSERT_EQ(scene.rows().size(), 3u);
    for (const SplashRow& row : scene.rows()) {
      EXPECT_EQ(row.key, QStringLiteral("fade"));
      EXPECT_EQ(row.duration, 0.15);
      EXPECT_EQ(row.property, P::opacity);
    }
    EXPECT_FALSE(reduced.mark->sprayed) << "no mask";
    EXPECT_FALSE(reduced.mark->glint);
    EXPECT_EQ(reduced.at(0.01)(L::highlights, P::opacity), 1);
    EXPECT_NEAR(scene.now(), 0, 1e-12) << "the clock starts with the scene";
    clock.now += 0.5;
    EXPECT_NEAR(scene.now(), 0.5, 1e-12);
  }
  Splash frozen(0.3);
  EXPECT_GT(frozen.view().scene().rows().size(), 10u) << "a freeze shows the full timeline";
  EXPECT_EQ(frozen.view().scene().now(), 0.3);
}

// The timeline is built from the roles the SVG's ids provide. The spray needs the fill, the gloss
// needs the highlights and the glint needs both, while the rows of the mark and the wall stay the
// same without them.
TEST(SplashTimeline, wordmarksWithoutRoles) {
  const QString box = QStringLiteral(R"(<svg viewBox="0 0 100 40">)");
  const QString outline = QStringLiteral(R"(<path id="outline" fill="#111111" d="M0 0H100V40H0Z"/>)");
  const QString fill = QStringLiteral(R"(<path id="fill" fill="#222222" d="M10 10H90V30H10Z"/>)");
  const QString highlights = QStringLiteral(R"(<path id="highlights" fill="#ffffff" d="M20 12H30V14H20Z"/>)");
  const QString other = QStringLiteral(R"(<path id="badge" fill="#333333" d="M0 0H5V5H0Z"/>)");
  struct Case {
    QString name, svg;
    bool spray, gloss, glint;
  } cases[] = {
      {"all", box + other + highlights + fill + outline + "</svg>", true, true, true},
      {"no fill", box + outline + highlights + "</svg>", false, true, false},
      {"no highlights", box + outline + fill + "</svg>", true, false, false},
      {"neither", box + outline + other + "</svg>", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::parse(c.svg);
    ASSERT_TRUE(wordmark);
    // Frozen, so the full timeline is built; under reduced motion the spray and the glint would be
    // missing from every case.
    Splash splash(1.0, *wordmark);
    const SplashScene& scene = splash.view().scene();
    EXPECT_EQ(!keysOf(scene, L::sprayMask).empty(), c.spray);
    EXPECT_EQ(!keysOf(scene, L::highlights).empty(), c.gloss);
    EXPECT_EQ(keysOf(scene, L::glint).size(), c.glint ? 2u : 0u);
    EXPECT_EQ(keysOf(scene, L::mark), (std::vector<QString>{"pop", "appear"})) << "the rest unchanged";
    EXPECT_EQ(keysOf(scene, L::body), (std::vector<QString>{"wallIn", "wallScale"}));
  }
  // Roles first in their own order, then the others in wordmark order.
  const SplashMark mark = SplashMark::make(*ZoetraWordmark::parse(cases[0].svg), 100);
  // The first case lists its paths as badge, highlights, fill, outline, so the expected order
  // cannot come from the SVG's own.
  std::vector<QString> order;
  for (const auto& shape : mark.shapes) order.push_back(shape.layer.id);
  EXPECT_EQ(order, (std::vector<QString>{"outline", "fill", "highlights", "badge"}));
}

TEST(SplashWallGrowth, growsFromTheShownSize_andStrokesTheMortarOnce) {
  SteppedClock clock;
  Splash splash(std::nullopt);
  SplashWall& wall = *splash.view().wall();
  SplashScene& scene = splash.view().scene();
  const QSizeF from = wall.size();
  (void)wall.mortar(1);
  // Past the entrance, so the only rows that still matter for the wall's size are those the resize
  // adds.
  clock.now += 1.2;
  const double t = scene.now();
  // The wall's own size jumps to the target at once while the scene's rows carry the shown size
  // there over 0.6 s. The duration is given outright, so the grow runs although motion is reduced.
  wall.resize(wall.largest(), 0.6, t);
  EXPECT_EQ(wall.size(), wall.largest());
  EXPECT_EQ(scene.stateAt(t)(L::body, P::width), from.width()) << "the grow starts where the wall is";
  const double midway = scene.stateAt(t + 0.3)(L::clip, P::height);
  EXPECT_GT(midway, from.height());
  EXPECT_LT(midway, wall.largest().height());
  EXPECT_EQ(scene.stateAt(t + 0.61)(L::fade, P::width), wall.largest().width());

  // Growing again while the first grow runs starts from the size shown then.
  const double shown = scene.stateAt(t + 0.3)(L::body, P::width);
  wall.resize(QSizeF(800, 500), 0.6, t + 0.3);
  EXPECT_DOUBLE_EQ(scene.stateAt(t + 0.3)(L::body, P::width), shown);
  // Without a duration nothing is animated: the model value of the layer is the new width straight
  // away.
  wall.resize(QSizeF(700, 400), std::nullopt, t + 0.4);
  EXPECT_EQ(scene.model(L::body, P::width), 700);

  testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
  wall.apply(ZoetraThemeManager::shared().palette());
  // The mortar image has the size of the largest wall even though the wall is now 700 by 400, so
  // no size up to that one needs new strokes.
  const QImage& tinted = wall.mortar(1);
  EXPECT_EQ(tinted.size(), wall.largest().toSize());
  EXPECT_EQ(wall.mortarStrokes(), 1) << "growing and recolouring never lay the strokes again";
}

// Compares the shadow put together from nine pieces with one drawn in full for the same shape. The
// two sizes differ in both axes, so stretched edges are tried at different lengths.
TEST(SplashShadow, ninePiecesMatchTheWholeMask) {
  const QColor color = QColor::fromRgbF(0.1f, 0.05f, 0.2f, 0.3f);
  for (QSizeF size : {QSizeF(744, 331), QSizeF(920, 600)}) {
    SCOPED_TRACE(size.width());
    // The shadow reaches this far beyond the shape on each side. The canvas adds another 10 all
    // round, so a piece laid too far out is still caught.
    const int pad = ZoetraShadow::reach(SplashWall::shadowRadius);
    const QSize canvas = (size + QSizeF(2 * pad + 20, 2 * pad + 20)).toSize();
    const QRectF shape(QPointF(pad + 10, pad + 10), size);
    QImage pieces(canvas, QImage::Format_ARGB32_Premultiplied), whole = pieces;
    pieces.fill(Qt::transparent);
    whole.fill(Qt::transparent);
    {
      QPainter painter(&pieces);
      SplashPainter::paintShadow(painter, shape, color);
    }
    {
      QPainter painter(&whole);
      // The cached image includes the reach around the shape, so its corner lies pad up and left
      // of the shape's corner.
      painter.drawImage(shape.topLeft() - QPointF(pad, pad),
                        ZoetraShadow::sharedCache().shadow(size, SplashWall::cornerRadius,
                                                           SplashWall::shadowRadius, 1, color));
    }
    // The largest difference in any byte. Each pixel has four of them in this format, so alpha and
    // the premultiplied colours are all compared; a difference of 1 is allowed for rounding.
    int worst = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      const auto* a = reinterpret_cast<const uchar*>(pieces.constScanLine(y));
      const auto* b = reinterpret_cast<const uchar*>(whole.constScanLine(y));
      for (int x = 0; x < canvas.width() * 4; ++x) worst = std::max(worst, std::abs(a[x] - b[x]));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(SplashViewTicks, whileRowsRun_neverFrozenOrAtRest_andPressesSkip) {
  SteppedClock clock;
  testkit::FullMotion motion;
  Splash running(std::nullopt);
  EXPECT_TRUE(running.view().ticking());
  EXPECT_EQ(running.view().findChild<QTimer*>()->interval(), SplashView::frameInterval);
  // Moving the clock does not stop the ticker by itself. A tick has to read the new time first, so
  // the wait below runs the event loop.
  clock.now += 3;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !running.view().ticking(); })) << "at rest";
  // The scene was at rest and its ticker stopped, so adding rows has to start the ticker again.
  running.view().wall()->resize(QSizeF(900, 600), 0.6, running.view().scene().now());
  EXPECT_TRUE(running.view().ticking()) << "a grow added later runs";

  Splash frozen(0.4);
  EXPECT_FALSE(frozen.view().ticking());

  int skips = 0;
  frozen.view().onSkip = [&skips] { ++skips; };
  // The middle of the 1000 by 680 view. Skipping does not depend on the ticker, as this splash is
  // frozen.
  QTest::mousePress(&frozen.view(), Qt::LeftButton, {}, QPoint(500, 340));
  EXPECT_EQ(skips, 1);
}

TEST(SplashPictures, framesInBothThemes) {
  const auto variantFor = [](bool dark) {
    return dark ? ZoetraWordmark::Variant::dark : ZoetraWordmark::Variant::light;
  };
  for (bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (double t : {0.3, 0.6, 2.0}) {
      Splash splash(t, bundled(variantFor(dark)));
      const QImage frame = splash.frame();
      ASSERT_TRUE(frame.save(testkit::artefactPath(QStringLiteral("splash-%1-%2.png").arg(name).arg(t))));
      // The wall's middle shows its background; its shadow falls below it, not above.
      const QPointF centre = QRectF(frame.rect()).center();
      // The probes lie 12 above and 12 below the wall, in the shadow alone. The shadow is offset
      // downwards, so the lower one has the higher alpha.
      const double halfHeight = splash.view().wall()->size().height() / 2;
      const QColor above = frame.pixelColor(QPoint(int(centre.x()), int(centre.y() - halfHeight - 12)));
      const QColor below = frame.pixelColor(QPoint(int(centre.x()), int(centre.y() + halfHeight + 12)));
      EXPECT_GT(below.alpha(), above.alpha());
      // Only at rest, when the wall is opaque and at full size. The wall is 744 wide, so 300 left
      // of the centre is still 72 inside its edge.
      if (t == 2.0) {
        const QColor base = ZoetraThemeManager::shared().palette().basePlatformColor();
        EXPECT_TRUE(
            testkit::sameColour(frame.pixelColor(QPoint(int(centre.x()) - 300, int(centre.y()) + 100)), base))
            << "the wall's background between mark and edge";
      }
    }
    SteppedClock clock;  // motion is reduced in these tests
    Splash reduced(std::nullopt, bundled(variantFor(dark)));
    // Two thirds into the fades of 0.15 s, so the picture shows the reduced entrance while it is
    // under way.
    clock.now += 0.1;
    ASSERT_TRUE(
        reduced.frame().save(testkit::artefactPath(QStringLiteral("splash-%1-reduced.png").arg(name))));
  }
}
