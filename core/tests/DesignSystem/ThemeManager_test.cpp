// Tests of the theme manager with a temporary settings store, a settable system appearance and a
// sink that keeps what it is given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>
#include <vector>

#include "DesignSystem/Theme/SystemAppearance.h"
#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

using Family = ZoetraThemeFamily;
using Mode = ZoetraThemeMode;

// Each test makes its managers through make(), and they work on the fixture's store, system
// appearance and sink. The managers are locals of the test body, so they are gone before these
// members are destroyed.
class ThemeManager : public ::testing::Test {
 protected:
  // The sink gets a file of its own beside the theme's, so what it stores cannot mix with the keys
  // the tests read back.
  ThemeManager()
      : store(std::make_shared<DefaultsStore>(dir.path() + "/defaults.json")),
        sink({}, std::make_shared<DefaultsStore>(dir.path() + "/sink.json")) {}

  // The application palette is global to the process and a manager may have forced it. Setting a
  // palette whose resolve mask is 0 clears Qt::AA_SetPalette again, so the next test starts with
  // nothing forced.
  ~ThemeManager() override {
    QGuiApplication::setPalette([] {
      QPalette cleared;
      cleared.setResolveMask(0);
      return cleared;
    }());
  }

  // By default the manager is told that the system is light; std::nullopt makes it read the system
  // member instead. The counter is connected to each manager made here, so two managers in one
  // test add to the same number.
  std::unique_ptr<ZoetraThemeManager> make(std::optional<bool> systemIsDark = false) {
    auto manager = std::make_unique<ZoetraThemeManager>(store, system, sink, systemIsDark);
    QObject::connect(manager.get(), &ZoetraThemeManager::themeDidChange, [this] { ++activations; });
    return manager;
  }

  // The "theme.chosen" events noted so far, as (family, mode, from).
  std::vector<std::vector<QString>> chosen() const {
    // Events with other names are skipped, and the order of delivery is kept. An event that lacks
    // one of the three keys, or holds something other than text there, throws from at() or
    // std::get and so fails the test.
    std::vector<std::vector<QString>> out;
    for (const ZoetraEvent& event : sink.delivered()) {
      if (event.name() != "theme.chosen") continue;
      std::vector<QString> row;
      for (const char* key : {"family", "mode", "from"}) {
        row.push_back(std::get<QString>(event.properties().at(QString::fromLatin1(key))));
      }
      out.push_back(row);
    }
    return out;
  }

  // Qt sets this attribute while an application palette with entries of its own is in force, so it
  // tells a forced appearance from one left to the system.
  static bool applicationPaletteForced() { return QCoreApplication::testAttribute(Qt::AA_SetPalette); }

  // Several passes are made so that work posted while an earlier event is being handled also gets
  // its chance to run.
  static void nextTurn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Must stay the first member: the store and the sink build their file paths from it, and being
  // destroyed last it removes the folder only after they are gone.
  QTemporaryDir dir;
  std::shared_ptr<DefaultsStore> store;
  SystemAppearance system;
  ZoetraEventSink sink;
  int activations = 0;
};

// make() reports a light system here, so the dark result can only come from the stored mode. The
// palette is resolved at once, but nothing is announced and the application palette is left alone.
TEST_F(ThemeManager, StoredChoiceIsResolvedAtCreationWithoutActivating) {
  store->setString("zoetra.themeFamily", "quillfern");
  store->setString("zoetra.themeMode", "dark");
  const auto manager = make();
  EXPECT_EQ(manager->family(), Family::quillfern);
  EXPECT_EQ(manager->mode(), Mode::dark);
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::quillfern, true}));
  EXPECT_EQ(manager->palette().accent(), ZoetraHex::color("#1FCC00"));
  EXPECT_TRUE(manager->isDark());
  EXPECT_EQ(activations, 0);
  EXPECT_FALSE(applicationPaletteForced());
}

// "Dark" fails because of its capital letter alone, and the mode falls back to system. Since the
// system appearance is dark, the family fallback then resolves to zoetra-dark. The store keeps
// both texts, so falling back must not write.
TEST_F(ThemeManager, UnknownStoredTextsFallBackAndStayStored) {
  store->setString("zoetra.themeFamily", "solarized");
  store->setString("zoetra.themeMode", "Dark");
  system.setDark(true);
  const auto manager = make(std::nullopt);  // the system appearance is asked
  EXPECT_EQ(manager->family(), Family::zoetra);
  EXPECT_EQ(manager->mode(), Mode::system);
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::zoetra, true}));
  EXPECT_EQ(store->string("zoetra.themeFamily"), "solarized");
  EXPECT_EQ(store->string("zoetra.themeMode"), "Dark");
}

// Each event carries the whole choice after the call, not just the part that changed: picking
// dracula also notes the mode "light" that was read from the store. Three calls make three events
// and three activations.
TEST_F(ThemeManager, ChoosingFamilyThenModeNotesWhereEachCameFrom) {
  store->setString("zoetra.themeMode", "light");
  const auto manager = make();
  manager->selectFamily(Family::dracula);
  manager->selectMode(Mode::dark);
  manager->selectMode(Mode::system);
  EXPECT_EQ(chosen(),
            (std::vector<std::vector<QString>>{
                {"dracula", "light", "picker"}, {"dracula", "dark", "mode"}, {"dracula", "system", "mode"}}));
  EXPECT_EQ(store->string("zoetra.themeFamily"), "dracula");
  EXPECT_EQ(store->string("zoetra.themeMode"), "system");
  EXPECT_EQ(activations, 3);

  // The choice survives a restart through the store.
  store->setString("zoetra.themeMode", "dark");
  // A second store opened on the same path can only find the family if the first one wrote it to
  // disk.
  const DefaultsStore reread(store->filePath());
  EXPECT_EQ(reread.string("zoetra.themeFamily"), "dracula");
}

TEST_F(ThemeManager, ChoosingTheSameFamilyNotesNothingButStillWritesClearsAndActivates) {
  const auto manager = make();
  // A transient theme does not change the chosen family, which is still zoetra. That is why
  // selecting zoetra below counts as choosing the same family although gruvbox is on show.
  manager->selectTransient({Family::gruvbox, true});
  ASSERT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::gruvbox, true}));
  // The transient theme has activated once already, so the count restarts to measure the
  // selections alone.
  activations = 0;
  int paletteSignals = 0;
  QObject::connect(manager.get(), &ZoetraThemeManager::paletteChanged, [&] { ++paletteSignals; });

  // No event is noted because the choice is unchanged, yet the key is written for the first time
  // and the transient theme is dropped. With the mode on system and a light system, that brings
  // back zoetra-light.
  manager->selectFamily(Family::zoetra);
  EXPECT_TRUE(chosen().empty());
  EXPECT_EQ(store->string("zoetra.themeFamily"), "zoetra");
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::zoetra, false}));
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(paletteSignals, 1);

  manager->selectMode(Mode::system);
  EXPECT_TRUE(chosen().empty());
  EXPECT_EQ(store->string("zoetra.themeMode"), "system");
  EXPECT_EQ(activations, 2);
}

TEST_F(ThemeManager, TransientThemeForcesItsAppearanceUntilTheNextChoice) {
  // The system is reported as light, so darkness in the checks below can come only from the
  // transient theme.
  const auto manager = make(false);
  manager->selectTransient({Family::greyscale, true});
  EXPECT_EQ(manager->mode(), Mode::system);
  EXPECT_TRUE(manager->isDark());
  EXPECT_TRUE(applicationPaletteForced());
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), ZoetraHex::color("#262626"));
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Text), ZoetraHex::color("#E6E6E6"));
  // A transient theme leaves no trace in the store, so it would not come back after a restart.
  EXPECT_TRUE(store->string("zoetra.themeFamily") == std::nullopt);

  // The mode is system already, but choosing it again still ends the transient theme. System mode
  // forces no appearance, so the application palette is released as well.
  manager->selectMode(Mode::system);
  EXPECT_FALSE(applicationPaletteForced());
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::zoetra, false}));

  // An explicit mode forces the palette even when it agrees with the system, which is light here
  // too.
  manager->selectMode(Mode::light);
  EXPECT_TRUE(applicationPaletteForced());
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), ZoetraHex::color("#E9E9EB"));
}

TEST_F(ThemeManager, ContrastChangesActivateOnceAndOneTurnLater) {
  const auto manager = make();
  manager->startObservingAccessibilityDisplay();
  EXPECT_EQ(activations, 0) << "contrast already matches";

  system.setIncreasedContrast(true);
  EXPECT_FALSE(manager->increasedContrast()) << "handled on a turn of its own";
  nextTurn();
  EXPECT_TRUE(manager->increasedContrast());
  EXPECT_EQ(activations, 1);
  // With increased contrast the border takes the muted text colour; the last check of the test
  // sees it return to its own #BABABE.
  EXPECT_EQ(manager->palette().border(), manager->palette().textMuted());

  // Both the manager and the system hold true already, so neither call may activate and the count
  // stays at 1 even after the events have run.
  manager->setIncreasedContrast(true);
  system.setIncreasedContrast(true);
  nextTurn();
  EXPECT_EQ(activations, 1);

  // A direct call on the manager takes effect at once; only changes that arrive from the system
  // appearance wait for a turn.
  manager->setIncreasedContrast(false);
  EXPECT_EQ(activations, 2);
  EXPECT_EQ(manager->palette().border(), ZoetraHex::color("#BABABE"));
}

TEST_F(ThemeManager, ObservingTwiceInstallsOneObservation) {
  const auto manager = make(false);
  // The manager was told light when it was made, so the first start finds a difference and
  // activates once. The second start must neither activate nor add another observation.
  system.setDark(true);
  manager->startObservingSystemAppearance();
  manager->startObservingSystemAppearance();
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::zoetra, true})) << "read when observing starts";

  // The change is handled through the event loop, so the manager is still dark on the next line.
  // One change then adds one activation, from 1 to 2.
  system.setDark(false);
  EXPECT_TRUE(manager->isDark());
  nextTurn();
  EXPECT_EQ(activations, 2);
  EXPECT_FALSE(manager->isDark());

  // While the mode forces an appearance the system is still tracked, and used once system mode
  // is chosen again.
  manager->selectMode(Mode::dark);
  system.setDark(true);
  nextTurn();
  manager->selectMode(Mode::system);
  EXPECT_EQ(manager->resolvedID(), (ZoetraThemeID{Family::zoetra, true}));
}

TEST_F(ThemeManager, WindowsGetTheBaseColourBeforeTheChangeIsAnnounced) {
  const auto manager = make();
  // Neither window is passed to the manager, so it has to find them on its own for the callback to
  // receive them.
  QWindow first;
  QWindow second;
  std::vector<std::pair<QWindow*, QColor>> painted;
  manager->setWindowBackground(
      [&painted](QWindow& window, const QColor& base) { painted.emplace_back(&window, base); });
  // Keeps how many paint calls had been made when the change was announced. If that equals the
  // final count, no window was painted after the signal.
  std::size_t paintedWhenAnnounced = 0;
  QObject::connect(manager.get(), &ZoetraThemeManager::themeDidChange,
                   [&] { paintedWhenAnnounced = painted.size(); });

  manager->selectTransient({Family::catppuccin, true});
  EXPECT_EQ(manager->palette().base(), ZoetraHex::color("#181825"));
  // A lower bound rather than an exact count, since the process may hold other windows besides
  // these two.
  ASSERT_GE(painted.size(), 2u);
  EXPECT_EQ(paintedWhenAnnounced, painted.size());
  for (const auto& [window, base] : painted) EXPECT_EQ(base, ZoetraHex::color("#181825"));
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const auto& p) { return p.first == &first; }));
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const auto& p) { return p.first == &second; }));
}

// Both managers observe the same system appearance and share the fixture's counter, so one change
// leaves a turn due for each of them.
TEST_F(ThemeManager, AManagerGoneBeforeItsTurnIsNotCalled) {
  auto gone = make();
  gone->startObservingSystemAppearance();
  const auto kept = make();
  kept->startObservingSystemAppearance();
  // Starting to observe may itself activate, so the check below counts from here instead of from
  // zero.
  const int started = activations;
  // The order matters: the change queues the turns, and only then is one manager destroyed, so its
  // turn is still waiting when it goes.
  system.setDark(true);
  gone.reset();
  nextTurn();  // the gone manager's turn would touch freed memory under the sanitizer
  EXPECT_EQ(activations, started + 1) << "the turn that was due ran for the manager that is left";
  EXPECT_TRUE(kept->isDark());
}

}  // namespace
}  // namespace zoetra
