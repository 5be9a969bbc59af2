// The launch splash's policy on a stepped clock: whether it shows, freeze mode and its record, the
// finish timers, skipping by key and click, deferred work and documents, and the start window it
// grows into or opens, with its Escape, recording and theme watchers.
#include "Views/Splash/ZoetraSplash.h"

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <map>
#include <vector>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/LaunchWindowHooks.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"
#include "Support/WidgetKit.h"
#include "Views/Splash/SplashWindow.h"
#include "Views/ZoetraCommands.h"

using namespace zoetra;

namespace {

using L = SplashLayer;
using P = SplashProperty;

// Sets variables for one test and puts back what was there.
class EnvironmentScope {
 public:
  void set(const char* name, const QString& value) {
    remember(name);
    qputenv(name, value.toUtf8());
  }
  void unset(const char* name) {
    remember(name);
    qunsetenv(name);
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        qputenv(name.c_str(), *value);
      else
        qunsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    if (saved_.count(name)) return;
    saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  }
  std::map<std::string, std::optional<QByteArray>> saved_;
};

// Animations advance only through step(); the clock starts again from 0 whenever animations start
// after none ran, as the application's timer does, so a fade that starts later starts at its
// beginning.
class FadeDriver : public QAnimationDriver {
 public:
  FadeDriver() { install(); }
  ~FadeDriver() override { uninstall(); }
  void step(int milliseconds) {
    elapsed_ += milliseconds;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 protected:
  void start() override {
    elapsed_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 elapsed_ = 0;
};

struct StartRequest {
  QSizeF size;
  double entranceDelay = -1;
  std::function<void()> close;
};

// A stepped clock for the scenes and the finish timers, a stepping animation driver for the fades,
// a fixed answer about open documents and the start screens asked for.
class SplashPolicy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoetraEventSink::shared(); }

  void SetUp() override {
    saved_ = ZoetraSplash::hooks();
    environment.unset("ZOETRA_SPLASH_WINDOW");
    environment.set("ZOETRA_SPLASH", QString());
    ZoetraSplash::hooks().schedule = [this](int milliseconds, std::function<void()> run) {
      timers.push_back({now + milliseconds / 1000.0, std::move(run)});
    };
    ZoetraSplash::hooks().documentsOpen = [this] { return documentsOpen; };
    ZoetraSplash::hooks().makeStartContent = [this](QSizeF size, double delay, std::function<void()> close,
                                                    QWidget* parent) {
      starts.push_back({size, delay, std::move(close)});
      auto* content = new QWidget(parent);
      content->setObjectName(QStringLiteral("start content"));
      return content;
    };
    savedClock_ = SplashScene::setMonotonicSource([this] { return now; });
    ZoetraEventSink::shared().clearDelivered();
  }

  void TearDown() override {
    ZoetraSplash::resetForTests();
    // A splash sent away is deleted when its fade ends, on a timer of this fixture's clock that a
    // test need not run: none outlives its test.
    std::vector<QPointer<SplashWindow>> fading;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* splash = dynamic_cast<SplashWindow*>(window)) fading.emplace_back(splash);
    for (const QPointer<SplashWindow>& window : fading) delete window.data();
    ZoetraSplash::hooks() = saved_;
    SplashScene::setMonotonicSource(savedClock_);
    ZoetraMotion::setOverrideReduceMotion(true);
  }

  // Runs the timers due by `seconds` after the start, in order, and moves the animations along.
  void advanceTo(double seconds) {
    const double target = start + seconds;
    for (;;) {
      auto next = std::min_element(timers.begin(), timers.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == timers.end() || next->first > target) break;
      animate(next->first - now);
      now = next->first;
      std::function<void()> run = std::move(next->second);
      timers.erase(next);
      run();
    }
    animate(target - now);
    now = target;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void animate(double seconds) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (driver.isRunning()) driver.step(static_cast<int>(std::lround(seconds * 1000)));
    QCoreApplication::processEvents();
  }

  std::vector<std::pair<QString, QString>> commands() const {
    std::vector<std::pair<QString, QString>> result;
    for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered()) {
      if (event.name() != QLatin1String("command.used")) continue;
      const auto& p = event.properties();
      result.emplace_back(std::get<QString>(p.at(QStringLiteral("command"))),
                          std::get<QString>(p.at(QStringLiteral("via"))));
    }
    return result;
  }

  // The start window's content as the application makes it, not the fixture's stand-in.
  void useRealStartContent() { ZoetraSplash::hooks().makeStartContent = saved_.makeStartContent; }

  int scheduledAt(double seconds) const {
    return static_cast<int>(std::count_if(timers.begin(), timers.end(), [&](const auto& timer) {
      return std::abs(timer.first - start - seconds) < 1e-9;
    }));
  }

  EnvironmentScope environment;
  FadeDriver driver;
  double start = 50;
  double now = 50;
  std::vector<std::pair<double, std::function<void()>>> timers;
  bool documentsOpen = false;
  std::vector<StartRequest> starts;

 private:
  ZoetraSplash::Hooks saved_;
  std::function<double()> savedClock_;
};

TEST_F(SplashPolicy, shouldShowFollowsTheVariableThenTheHarnessThenThePreference) {
  struct Case {
    const char* name;
    std::optional<QString> splash;
    const char* harness;  // a harness variable set, or null
    bool preference;
    bool shows;
  } cases[] = {
      {"off hides", "off", nullptr, true, false},
      {"empty shows past harness and preference", "", "ZOETRA_MEASURE", false, true},
      {"any text shows", "x", nullptr, false, true},
      {"freeze shows", "freeze:0.6", "ZOETRA_OPEN", false, true},
      {"Off is not off", "Off", nullptr, false, true},
      {"harness hides", std::nullopt, "ZOETRA_OPEN", true, false},
      {"data root is the harness", std::nullopt, "ZOETRA_DATA_ROOT", true, false},
      {"preference off", std::nullopt, nullptr, false, false},
      {"preference on", std::nullopt, nullptr, true, true},
  };
  const bool saved = ZoetraPreferences::shared().showSplash();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentScope scope;
    for (const char* name : {"ZOETRA_MEASURE", "ZOETRA_OPEN", "ZOETRA_DATA_ROOT"}) scope.unset(name);
    if (c.splash)
      scope.set("ZOETRA_SPLASH", *c.splash);
    else
      scope.unset("ZOETRA_SPLASH");
    if (c.harness) scope.set(c.harness, QStringLiteral("/tmp"));
    ZoetraPreferences::shared().setShowSplash(c.preference);
    EXPECT_EQ(ZoetraSplash::shouldShow(), c.shows);
  }
  ZoetraPreferences::shared().setShowSplash(saved);
}

TEST_F(SplashPolicy, freezeTimesAndTheWindowRecord) {
  const std::pair<QString, std::optional<double>> cases[] = {
      {"freeze:0.6", 0.6},          {"freeze:1", 1.0},
      {"freeze:-0.5", -0.5},        {"freeze:abc", std::nullopt},
      {"freeze:", std::nullopt},    {"freeze: 1", std::nullopt},
      {"0.6", std::nullopt},        {"freeze:nan", std::nullopt},
      {"freeze:inf", std::nullopt}, {"freeze:-inf", std::nullopt},
      {"Freeze:1", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.toStdString());
    environment.set("ZOETRA_SPLASH", value);
    EXPECT_EQ(ZoetraSplash::freezeTime(), expected);
  }
  EXPECT_EQ(ZoetraSplash::windowRecord(57, 0.6), QByteArray("57\n0.6\n"));
  EXPECT_EQ(ZoetraSplash::windowRecord(4194311, 1), QByteArray("4194311\n1.0\n"));
  EXPECT_EQ(ZoetraSplash::windowRecord(1, 0.1 + 0.2), QByteArray("1\n0.30000000000000004\n"));
  EXPECT_EQ(ZoetraSplash::windowRecord(1, -2), QByteArray("1\n-2.0\n"));
  EXPECT_EQ(ZoetraSplash::windowRecord(1, 1e21), QByteArray("1\n1e+21\n"));
}

TEST_F(SplashPolicy, frozenSplashWritesItsRecord_ignoresKeys_andEndsOnAClick) {
  QTemporaryDir folder;
  const QString record = folder.filePath(QStringLiteral("splash-window"));
  environment.set("ZOETRA_SPLASH", QStringLiteral("freeze:0.6"));
  environment.set("ZOETRA_SPLASH_WINDOW", record);
  ZoetraSplash::showIfEnabled();
  ASSERT_TRUE(ZoetraSplash::isShowing());
  SplashWindow* window = ZoetraSplash::currentWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Zoetra Splash"));
  EXPECT_TRUE(window->isVisible());
  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray::number(static_cast<qulonglong>(window->winId())) + "\n0.6\n");
  EXPECT_TRUE(timers.empty()) << "no finish timers";
  EXPECT_EQ(window->view().scene().now(), 0.6);

  QLineEdit elsewhere;
  elsewhere.show();
  QTest::keyClick(&elsewhere, Qt::Key_A);
  EXPECT_TRUE(ZoetraSplash::isShowing()) << "keys do nothing";
  EXPECT_EQ(elsewhere.text(), QStringLiteral("a"));

  ZoetraSplash::showIfEnabled();
  EXPECT_EQ(ZoetraSplash::currentWindow(), window) << "never a second splash";
  QTest::mouseClick(&window->view(), Qt::LeftButton, {}, window->rect().center());
  EXPECT_FALSE(ZoetraSplash::isShowing());
  EXPECT_EQ(commands(), (std::vector<std::pair<QString, QString>>{{"splash.skip", "click"}}));
}

TEST_F(SplashPolicy, aFrozenSplashClickedAwayStillGrowsIntoTheStartWindow) {
  testkit::FullMotion motion;
  environment.set("ZOETRA_SPLASH", QStringLiteral("freeze:0.6"));
  ZoetraSplash::showIfEnabled();
  SplashWindow* window = ZoetraSplash::currentWindow();
  ZoetraSplash::showStart();
  SplashScene& scene = window->view().scene();
  const double splashWidth = scene.stateAt(scene.now())(L::body, P::width);
  QTest::mouseClick(&window->view(), Qt::LeftButton, {}, window->rect().center());
  ASSERT_TRUE(ZoetraSplash::isStartShowing());
  EXPECT_FALSE(scene.frozenAt()) << "the clock runs on from 0.6";
  advanceTo(0.3);
  const double midway = scene.stateAt(scene.now())(L::body, P::width);
  EXPECT_GT(midway, splashWidth) << "growing, not stopped at its first frame";
  EXPECT_LT(midway, window->view().wall()->largest().width());
  advanceTo(0.7);
  EXPECT_EQ(scene.stateAt(scene.now())(L::body, P::width), window->view().wall()->largest().width());
}

TEST_F(SplashPolicy, recordsThatCannotBeWrittenOrTimesThatAreNotFiniteGiveATimedSplash) {
  QTemporaryDir folder;
  for (const char* value : {"freeze:abc", "freeze:nan", "freeze:inf"}) {
    SCOPED_TRACE(value);
    const QString record = folder.filePath(QStringLiteral("record"));
    environment.set("ZOETRA_SPLASH", QString::fromLatin1(value));
    environment.set("ZOETRA_SPLASH_WINDOW", record);
    ZoetraSplash::showIfEnabled();
    ASSERT_TRUE(ZoetraSplash::isShowing());
    EXPECT_FALSE(ZoetraSplash::currentWindow()->view().scene().frozenAt());
    EXPECT_EQ(scheduledAt(2.5), 1) << "the finish timers run";
    EXPECT_FALSE(QFile::exists(record)) << "no record without a freeze";
    ZoetraSplash::resetForTests();
    timers.clear();
  }
  environment.set("ZOETRA_SPLASH", QStringLiteral("freeze:0.6"));
  environment.set("ZOETRA_SPLASH_WINDOW", folder.filePath(QStringLiteral("missing/folder/record")));
  ZoetraSplash::showIfEnabled();
  EXPECT_TRUE(ZoetraSplash::isShowing()) << "the frozen splash shows all the same";
}

TEST_F(SplashPolicy, aKeyAtAThirdOfASecondSkipsOnce_andGoesOnToItsWidget) {
  testkit::FullMotion motion;
  QLineEdit field;
  field.show();
  ZoetraSplash::showIfEnabled();
  ASSERT_TRUE(ZoetraSplash::isShowing());
  EXPECT_EQ(scheduledAt(1.12), 1);
  EXPECT_EQ(scheduledAt(2.5), 1);
  QPointer<SplashWindow> window = ZoetraSplash::currentWindow();
  int deferred = 0;
  ZoetraSplash::afterSplash([&deferred] { ++deferred; });
  EXPECT_EQ(deferred, 0);

  advanceTo(0.3);
  QTest::keyClick(&field, Qt::Key_B);
  EXPECT_FALSE(ZoetraSplash::isShowing());
  EXPECT_EQ(deferred, 1) << "deferred work runs when the splash finishes";
  EXPECT_EQ(field.text(), QStringLiteral("b")) << "the key still reaches its widget";
  EXPECT_EQ(commands(), (std::vector<std::pair<QString, QString>>{{"splash.skip", "key"}}));
  EXPECT_EQ(ZoetraSplash::currentWindow(), nullptr) << "torn down at once";

  QTest::keyClick(&field, Qt::Key_C);
  advanceTo(3);
  EXPECT_EQ(commands().size(), 1u) << "later keys and the timers do nothing";
  EXPECT_FALSE(window) << "faded out and gone";
  ZoetraSplash::afterSplash([&deferred] { ++deferred; });
  EXPECT_EQ(deferred, 2) << "without a splash, at once";
}

TEST_F(SplashPolicy, timersEndTheSplash_reducedMotionEarlierWithAShorterFade) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce);
    ZoetraMotion::setOverrideReduceMotion(reduce);
    start = now;
    ZoetraSplash::showIfEnabled();
    QPointer<SplashWindow> window = ZoetraSplash::currentWindow();
    const double end = reduce ? 0.55 : 1.12;
    advanceTo(end - 0.01);
    EXPECT_TRUE(ZoetraSplash::isShowing());
    advanceTo(end);
    EXPECT_FALSE(ZoetraSplash::isShowing());
    ASSERT_TRUE(window);
    const auto* fade = window->findChild<QPropertyAnimation*>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), reduce ? 150 : 240);
    advanceTo(end + (reduce ? 0.16 : 0.25));
    EXPECT_FALSE(window);
    EXPECT_TRUE(commands().empty()) << "timers note nothing";
    advanceTo(3);
    timers.clear();
  }
}

TEST_F(SplashPolicy, aStartRequestGrowsTheSplashIntoTheStartWindow) {
  testkit::FullMotion motion;
  ZoetraSplash::showIfEnabled();
  SplashWindow* window = ZoetraSplash::currentWindow();
  const WId id = window->winId();
  ZoetraSplash::showStart();
  EXPECT_TRUE(ZoetraSplash::isShowing()) << "only marked";
  advanceTo(1.12);
  EXPECT_FALSE(ZoetraSplash::isShowing());
  ASSERT_TRUE(ZoetraSplash::isStartShowing());
  ASSERT_EQ(ZoetraSplash::currentWindow(), window);
  EXPECT_EQ(window->winId(), id) << "the same native window";
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Zoetra"));
  EXPECT_TRUE(window->keyable());
  EXPECT_EQ(window->windowType(), Qt::Window);
  EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_EQ(starts.size(), 1u);
  SplashWall& wall = *window->view().wall();
  EXPECT_EQ(starts[0].size, wall.largest());
  EXPECT_EQ(starts[0].entranceDelay, 0.3);
  const QWidget* content = window->findChild<QWidget*>(QStringLiteral("start content"));
  ASSERT_TRUE(content);
  EXPECT_EQ(QRectF(content->geometry()).center(), QRectF(window->rect()).center()) << "over the wall";

  // The wall grows over 0.6 s; the wordmark ends 280 wide with its top 48 below the wall's top.
  SplashScene& scene = window->view().scene();
  advanceTo(1.12 + 0.3);
  EXPECT_LT(scene.stateAt(scene.now())(L::body, P::width), wall.largest().width());
  advanceTo(1.12 + 0.6);
  const SplashScene::State rest = scene.stateAt(scene.now());
  EXPECT_EQ(rest(L::body, P::height), wall.largest().height());
  const SplashMark& mark = *window->view().mark();
  EXPECT_NEAR(mark.size.width() * rest(L::mark, P::scale), 280, 1e-9);
  const double top = rest(L::mark, P::y) - mark.size.height() * rest(L::mark, P::scale) / 2;
  EXPECT_NEAR(top - (window->height() / 2.0 - wall.largest().height() / 2), 48, 1e-9);

  ZoetraSplash::showStart();
  EXPECT_EQ(ZoetraSplash::currentWindow(), window) << "brought forward, not a second one";
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(SplashPolicy, aGrowBegunMidSpringStartsWhereTheMarkIsShown) {
  testkit::FullMotion motion;
  ZoetraSplash::showIfEnabled();
  SplashWindow* window = ZoetraSplash::currentWindow();
  SplashScene& scene = window->view().scene();
  ZoetraSplash::showStart();
  advanceTo(0.2);
  const SplashScene::State before = scene.stateAt(scene.now());
  ASSERT_GT(before(L::mark, P::scale), 1) << "the spring overshoots at 0.2 s";
  QTest::mouseClick(&window->view(), Qt::LeftButton, {}, window->rect().center());
  const SplashScene::State after = scene.stateAt(scene.now());
  EXPECT_DOUBLE_EQ(after(L::mark, P::scale), before(L::mark, P::scale)) << "no jump";
  EXPECT_DOUBLE_EQ(after(L::mark, P::x), before(L::mark, P::x));
  for (const SplashRow& row : scene.rows()) EXPECT_NE(row.key, QStringLiteral("pop")) << "the spring is gone";
  EXPECT_FALSE(scene.rows().empty()) << "the spray, gloss and glint still play";
  EXPECT_EQ(commands(), (std::vector<std::pair<QString, QString>>{{"splash.skip", "click"}}));
  ASSERT_EQ(starts.size(), 1u);
}

TEST_F(SplashPolicy, reducedMotionGrowsAtOnce_andCardsStartAtOnce) {
  ZoetraSplash::showIfEnabled();
  ZoetraSplash::showStart();
  advanceTo(0.55);
  ASSERT_TRUE(ZoetraSplash::isStartShowing());
  SplashWindow* window = ZoetraSplash::currentWindow();
  SplashScene& scene = window->view().scene();
  EXPECT_EQ(scene.stateAt(scene.now())(L::body, P::width), window->view().wall()->largest().width());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].entranceDelay, 0);
}

TEST_F(SplashPolicy, aDocumentShownDuringTheSplashWaits_andTheSplashFades) {
  ZoetraSplash::installDocumentHooks();
  ZoetraSplash::showIfEnabled();
  ZoetraSplash::showStart();
  QPointer<SplashWindow> window = ZoetraSplash::currentWindow();
  bool shown = false;
  LaunchWindowHooks::afterSplash()([&] {
    shown = true;
    documentsOpen = true;
    LaunchWindowHooks::closeStart()();
  });
  EXPECT_FALSE(shown) << "the document waits";
  advanceTo(0.55);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(ZoetraSplash::isStartShowing()) << "faded instead of growing";
  EXPECT_TRUE(starts.empty());
  advanceTo(1);
  EXPECT_FALSE(window);

  // Without a splash a document shows at once and closes the start window.
  ZoetraSplash::showStart();
  ASSERT_TRUE(ZoetraSplash::isStartShowing());
  LaunchWindowHooks::afterSplash()([] { LaunchWindowHooks::closeStart()(); });
  EXPECT_FALSE(ZoetraSplash::isStartShowing());
  LaunchWindowHooks::afterSplash() = [](std::function<void()> step) { step(); };
  LaunchWindowHooks::closeStart() = [] {};
}

TEST_F(SplashPolicy, showStartDuringAFadeBuildsANewWindow_openedDirectly) {
  ZoetraSplash::showIfEnabled();
  QPointer<SplashWindow> fading = ZoetraSplash::currentWindow();
  advanceTo(0.6);
  ASSERT_TRUE(fading) << "still fading";
  ZoetraSplash::showStart();
  ASSERT_TRUE(ZoetraSplash::isStartShowing());
  SplashWindow* opened = ZoetraSplash::currentWindow();
  EXPECT_NE(opened, fading.data());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].entranceDelay, 0.15);
  EXPECT_EQ(starts[0].size, QSizeF(920, 600)) << "the test screen is 1920 x 1200";
  EXPECT_TRUE(opened->isVisible());
  advanceTo(1);
  EXPECT_FALSE(fading);

  // The start screen's own close action fades it too.
  QPointer<SplashWindow> guarded(opened);
  starts[0].close();
  EXPECT_FALSE(ZoetraSplash::isStartShowing());
  advanceTo(1.2);
  EXPECT_FALSE(guarded);
  ZoetraSplash::closeStart();  // nothing to close
}

TEST_F(SplashPolicy, escapeClosesTheStartWindowOnlyThere) {
  ZoetraSplash::showStart();
  SplashWindow* window = ZoetraSplash::currentWindow();
  ASSERT_TRUE(window);
  QLineEdit other;
  other.show();
  QTest::keyClick(&other, Qt::Key_Escape);
  QTest::keyClick(window, Qt::Key_X);
  EXPECT_TRUE(ZoetraSplash::isStartShowing()) << "Escape elsewhere and other keys do nothing";
  QWidget* content = window->findChild<QWidget*>(QStringLiteral("start content"));
  QTest::keyClick(content, Qt::Key_Escape);
  EXPECT_FALSE(ZoetraSplash::isStartShowing());
  EXPECT_EQ(commands(), (std::vector<std::pair<QString, QString>>{{"start.close", "key"}}));
}

// The start window has no menu bar, yet the application's keys work there as in a document
// window: the open panel, Settings and a new screen recording.
TEST_F(SplashPolicy, theApplicationsKeysWorkInTheStartWindow) {
  useRealStartContent();
  std::vector<std::string> asked;
  ShellCommands& shell = ShellCommands::shared();
  const ShellCommands saved = shell;
  shell.openPanel = [&] { asked.push_back("open panel"); };
  shell.showSettings = [&] { asked.push_back("settings"); };
  shell.newRecording = [&](const QString& source) { asked.push_back("recording " + source.toStdString()); };
  ZoetraSplash::showStart();
  SplashWindow* window = ZoetraSplash::currentWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::string asks;
  };
  for (const Press& press : {Press{Qt::Key_O, Qt::ControlModifier, "open panel"},
                             Press{Qt::Key_Comma, Qt::ControlModifier, "settings"},
                             Press{Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, "recording area"}}) {
    SCOPED_TRACE(press.asks);
    asked.clear();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, press.key, press.modifiers);
    EXPECT_EQ(asked, std::vector<std::string>{press.asks});
  }
  shell = saved;
}

TEST_F(SplashPolicy, aRecordingPublishedLaterClosesTheStartWindow) {
  QObject coordinator;
  std::function<void()> publish;
  ZoetraSplash::hooks().observeRecording = [&](QObject* context, std::function<void()> close) {
    publish = close;
    return QObject::connect(&coordinator, &QObject::objectNameChanged, context, [close] { close(); });
  };
  ZoetraSplash::showStart();
  ASSERT_TRUE(publish);
  EXPECT_TRUE(ZoetraSplash::isStartShowing()) << "nothing for the state current at connection";
  coordinator.setObjectName(QStringLiteral("countdown"));
  EXPECT_FALSE(ZoetraSplash::isStartShowing());
  // The window's watchers ended with it.
  ZoetraSplash::showStart();
  coordinator.setObjectName(QStringLiteral("recording"));
  EXPECT_FALSE(ZoetraSplash::isStartShowing());
}

TEST_F(SplashPolicy, aThemeSwitchRecoloursTheWallAndSwapsTheWordmark) {
  ZoetraSplash::showStart();
  SplashWindow* window = ZoetraSplash::currentWindow();
  const QColor light = window->view().wall()->background();
  {
    testkit::ThemeScope dark({ZoetraThemeFamily::zoetra, true});
    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    EXPECT_EQ(window->view().wall()->background(), palette.basePlatformColor());
    EXPECT_NE(window->view().wall()->background(), light);
    const std::optional<ZoetraWordmark> darkMark = ZoetraWordmark::load(ZoetraWordmark::Variant::dark);
    ASSERT_TRUE(darkMark);
    const SplashMark& mark = *window->view().mark();
    ASSERT_TRUE(mark.shape(L::fill));
    EXPECT_EQ(mark.shape(L::fill)->layer.fill, darkMark->layer(QStringLiteral("fill"))->fill);
    EXPECT_DOUBLE_EQ(mark.size.width(), 280);
  }
  EXPECT_EQ(window->view().wall()->background(), light);
}

}  // namespace
