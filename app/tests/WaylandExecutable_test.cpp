// The executable recording on a Wayland desktop, run natively and through Xwayland: its New Recording
// window floats, Return on "Window or Display" records through the desktop's screen sharing while
// this process shows known colours, and the finished movie opens, with the windows open before it
// asking for no attention; natively, Select Area… shows the display it selects on and records what
// is selected there through the same sharing; a document window takes a tile narrower than its
// minimum. Run by scripts/wayland/run-test.sh.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "Base/DefaultsStore.h"
#include "Base/ZoetraDefaults.h"
#include "Capture/CaptureSettings.h"
#include "Support/BandsWindow.h"
#include "Support/MovieReader.h"
#include "ZoetraRun.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using testing::bands;
using testing::BandsWindow;
using testing::ZoetraRun;

// Waits, with the event loop running, until `done` or two minutes (a bound that only catches a hang).
bool waitFor(const std::function<bool()>& done, int milliseconds = 120000) {
  return QTest::qWaitFor(done, milliseconds);
}

// The compositor's windows, each with its name and whether it floats.
json windowTree() {
  QProcess tree;
  tree.start("swaymsg", {"-r", "-t", "get_tree"});
  tree.waitForFinished(10000);
  return json::parse(tree.readAllStandardOutput().toStdString(), nullptr, false);
}

// The first window whose name holds `name` (is `name`, when `exact`), found anywhere in the tree.
json windowNamed(const json& node, const std::string& name, bool exact = false) {
  if (!node.is_object()) return nullptr;
  if (const json title = node.value("name", json()); title.is_string() && node.contains("pid")) {
    const std::string text = title.get<std::string>();
    if (exact ? text == name : text.find(name) != std::string::npos) return node;
  }
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const json& child : node[children])
        if (json found = windowNamed(child, name, exact); !found.is_null()) return found;
  return nullptr;
}

// Whether a window found in the tree (none when it has gone) has the keyboard focus.
bool focused(const json& window) { return window.is_object() && window.value("focused", false); }

// The names of the windows the compositor marks as asking for attention (urgent).
std::vector<std::string> urgentWindows(const json& node) {
  std::vector<std::string> urgent;
  if (!node.is_object()) return urgent;
  if (const json title = node.value("name", json()); node.contains("pid") && node.value("urgent", false))
    urgent.push_back(title.is_string() ? title.get<std::string>() : std::string());
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const json& child : node[children])
        for (std::string& name : urgentWindows(child)) urgent.push_back(std::move(name));
  return urgent;
}

// How often the desktop's chooser was asked in this desktop's life.
int chooserQuestions() {
  QFile log(qEnvironmentVariable("ZOETRA_CHOOSER_LOG"));
  if (!log.open(QIODevice::ReadOnly)) return 0;
  return int(log.readAll().count('\n'));
}

// The calls made to the desktop's screen-sharing portal from the moment this is made, as the session
// bus shows them to a monitor.
class PortalCalls {
 public:
  PortalCalls() {
    monitor_.start("dbus-monitor",
                   {"--session", "type=method_call,interface=org.freedesktop.portal.ScreenCast"});
    // The bus names the monitor as it begins to monitor.
    waitFor([&] { return read().contains("member=NameLost"); }, 30000);
  }
  ~PortalCalls() {
    monitor_.kill();
    monitor_.waitForFinished(10000);
  }
  // The calls of `member` so far, each with its arguments as the monitor prints them.
  QList<QByteArray> calls(const QByteArray& member) {
    QList<QByteArray> found;
    QByteArray message;
    const auto keep = [&] {
      if (message.startsWith("method call ") &&
          message.left(message.indexOf('\n')).endsWith("member=" + member))
        found.append(message);
    };
    for (const QByteArray& line : read().split('\n')) {
      // Each message begins at the start of a line, its arguments indented below it.
      if (!line.startsWith(' ')) {
        keep();
        message.clear();
      }
      message += line + '\n';
    }
    keep();
    return found;
  }

 private:
  const QByteArray& read() {
    seen_ += monitor_.readAllStandardOutput();
    return seen_;
  }
  QProcess monitor_;
  QByteArray seen_;
};

// A window's rectangle on the output, its decorations left out.
QRect contentOf(const json& window) {
  const json& r = window["rect"];
  const json& w = window["window_rect"];
  return QRect(r.value("x", 0) + w.value("x", 0), r.value("y", 0) + w.value("y", 0), w.value("width", 0),
               w.value("height", 0));
}

bool press(const char* key) { return QProcess::execute("wtype", {"-k", key}) == 0; }

// The desktop's output as it shows now; null when it could not be read.
QImage screenshot() {
  QProcess grim;
  grim.start("grim", {"-t", "ppm", "-"});
  if (!grim.waitForFinished(30000) || grim.exitCode() != 0) return {};
  return QImage::fromData(grim.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

struct Recorded {
  QString movie;
  double firstFrameSeconds = -1;  // from Return to the movie's first frame
};

// What a recording through the window does besides pressing Return there.
struct Steps {
  const char* source = "picker";         // the source the window opens on
  std::function<void()> afterReturn;     // once the New Recording window has gone
  std::function<void()> whileRecording;  // once the recording has begun
  bool countdown = false;                // the 3-2-1 before the recording, as a fresh profile has it
  bool movie = true;                     // false: nothing is waited for after afterReturn
  bool pointer = true;                   // "Show the pointer" in the recording
};

// Runs the executable on `platform` with the New Recording window on the source of `steps`
// ("Window or Display" unless it says otherwise), presses Return and waits for the movie of at most
// `seconds` in "Recordings".
Recorded recordThroughTheWindow(ZoetraRun& run, const char* platform, int seconds, const Steps& steps = {}) {
  CaptureSettings settings;
  settings.countdown = steps.countdown;
  settings.maxDuration = seconds;
  settings.highlightsClicks = false;
  settings.showsCursor = steps.pointer;
  QDir().mkpath(run.path("config"));
  DefaultsStore store(ZoetraDefaults::domainFile(run.path("config"), QStringLiteral("capture-wayland")));
  settings.save(store);
  store.flush();
  run.environment.insert("QT_QPA_PLATFORM", platform);
  if (QLatin1String(platform) == QLatin1String("wayland")) run.environment.remove("DISPLAY");
  run.environment.insert("ZOETRA_SPLASH", "off");
  run.environment.insert("ZOETRA_DATA_ROOT", run.path("data"));
  run.environment.insert("ZOETRA_DEFAULTS_SUITE", "capture-wayland");
  run.environment.insert("ZOETRA_CAPTURE_WINDOW", steps.source);
  run.start();

  Recorded recorded;
  json window;
  if (!waitFor([&] { return !(window = windowNamed(windowTree(), "New Recording")).is_null(); })) {
    ADD_FAILURE() << "no New Recording window";
    return recorded;
  }
  EXPECT_EQ(window.value("type", ""), "floating_con") << "the New Recording window floats";
  // A turn after the harness's New Recording another window opens over it and takes the keys: the
  // start window, whose first card a Return presses, or the window of the file handed over. The
  // keys go to New Recording once it is there.
  const bool opensFile = run.environment.contains("ZOETRA_OPEN");
  const std::string other =
      opensFile ? QFileInfo(run.environment.value("ZOETRA_OPEN")).completeBaseName().toStdString() : "Zoetra";
  json start;
  if (!waitFor([&] { return !(start = windowNamed(windowTree(), other, !opensFile)).is_null(); })) {
    ADD_FAILURE() << "no window " << other;
    return recorded;
  }
  if (!opensFile) EXPECT_EQ(start.value("type", ""), "floating_con") << "the start window floats";
  // As a person clicks it. The compositor moves the focus at once, the X server through Xwayland
  // a little later: Return waits for both, or it would go to the start window still.
  const bool x11 = QLatin1String(platform) == QLatin1String("xcb");
  const auto hasTheKeys = [&] {
    if (!focused(windowNamed(windowTree(), "New Recording"))) return false;
    if (!x11) return true;
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "getwindowname"});
    return focus.waitForFinished(10000) && focus.readAllStandardOutput().trimmed() == "New Recording";
  };
  const auto handled = [&] { return windowNamed(windowTree(), "New Recording").is_null(); };
  QElapsedTimer sinceReturn;
  // Pressed again while the window stays with the keys, as a person would: a Return while the
  // start button cannot be pressed yet does nothing, and one more on it starts nothing more.
  for (int attempt = 0; attempt < 6 && !handled(); ++attempt) {
    QProcess::execute("swaymsg", {"[title=\"^New Recording$\"]", "focus"});
    if (!waitFor(hasTheKeys, 10000)) continue;
    sinceReturn.start();
    if (!press("Return")) {
      ADD_FAILURE() << "wtype failed";
      return recorded;
    }
    waitFor(handled, 10000);
  }
  EXPECT_TRUE(handled()) << "Return never reached the New Recording window";
  if (steps.afterReturn) steps.afterReturn();
  if (::testing::Test::HasFatalFailure() || !steps.movie) return recorded;
  const QDir recordings(run.path("data/Application Support/Recordings"));
  // The movie is made, hidden, once the first frame has come.
  if (waitFor([&] {
        return !recordings
                    .entryList({".Screen Recording*", "Screen Recording *.mov"}, QDir::Files | QDir::Hidden)
                    .isEmpty();
      }))
    recorded.firstFrameSeconds = sinceReturn.elapsed() / 1000.0;
  if (steps.whileRecording) steps.whileRecording();
  // Encoding what was queued can take minutes on a machine loaded several times over under the
  // sanitizers: the bound is ZoetraRun's for a whole run.
  waitFor(
      [&] {
        const QStringList found = recordings.entryList({"Screen Recording *.mov"}, QDir::Files);
        if (!found.isEmpty()) recorded.movie = recordings.filePath(found.first());
        return !recorded.movie.isEmpty();
      },
      300000);
  if (recorded.movie.isEmpty()) ADD_FAILURE() << "no recording in " << recordings.path().toStdString();
  return recorded;
}

// A movie recorded of the whole display: its facts, and whether its last frame shows each band in
// its own quarter, low down: below the floating panel, and below the start window's card, which
// may not have closed yet when a short recording ends on a busy machine.
struct DisplayMovie {
  ::zoetra::testing::MovieFacts facts;
  std::array<bool, bands.size()> found{};
  std::array<bool, bands.size()> foundFirst{};  // the same of the first frame
};

DisplayMovie readDisplayMovie(const QString& movie) {
  DisplayMovie read;
  bool first = true;
  read.facts = ::zoetra::testing::readMovie(movie.toStdString(), [&](const auto& frame) {
    const int y = frame.height * 7 / 8, band = frame.width / int(bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
      read.found[i] = testing::shows(frame, band * int(i) + band / 2, y, bands[i]);
    if (std::exchange(first, false)) read.foundFirst = read.found;
  });
  return read;
}

class WaylandExecutable : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
      GTEST_SKIP() << "not a Wayland client: run through scripts/wayland/run-test.sh";
    bandsWindow.setTitle("Bands");
    bandsWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bandsWindow, 60000));
  }
  BandsWindow bandsWindow;
};

// What only the native client is asked: the tray is the same desktop's either way.
class WaylandNative : public WaylandExecutable {};

// Cases that add a second display, which stays for the rest of the desktop's life (sway cannot
// remove an output, and one turned off leaves its workspace moved): each runs on a desktop of its
// own, a ctest test of its own (app/tests/CMakeLists.txt), and skips where the desktop is shared.
class WaylandTwoDisplays : public WaylandExecutable {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZT_DESKTOP_OF_ITS_OWN") != QLatin1String("1"))
      GTEST_SKIP() << "adds a display to the desktop for good: run alone on a desktop of its own "
                      "(ctest -R wayland_two_displays)";
    WaylandExecutable::SetUp();
  }
};

TEST_P(WaylandExecutable, TheRecordingWindowRecordsTheDisplayThroughTheDesktopAndOpensTheMovie) {
  ZoetraRun run;
  run.errorLog = run.path("stderr.log");
  const Recorded recorded = recordThroughTheWindow(run, GetParam(), 3);
  ASSERT_FALSE(recorded.movie.isEmpty());

  const DisplayMovie read = readDisplayMovie(recorded.movie);
  const auto& [facts, found] = std::tie(read.facts, read.found);
  EXPECT_EQ(facts.width, 1920);
  EXPECT_EQ(facts.height, 1080);
  ASSERT_GE(facts.framePts.size(), 2u);
  const double last = double(facts.framePts.back()) * facts.timeBase.num / facts.timeBase.den;
  EXPECT_NEAR(last, 3.0 - 1.0 / 30, 1e-3) << "the stored length, to its last frame";
  for (size_t i = 0; i < bands.size(); ++i) EXPECT_TRUE(found[i]) << "band " << i << " not in the last frame";
  std::cout << GetParam() << ": " << facts.framePts.size() << " frames, last at " << last << " s, "
            << facts.width << "x" << facts.height << ", first frame " << recorded.firstFrameSeconds
            << " s after Return\n";

  // The finished movie opens as a project.
  const QString name = QFileInfo(recorded.movie).completeBaseName();
  EXPECT_TRUE(waitFor([&] { return !windowNamed(windowTree(), name.toStdString()).is_null(); }))
      << "no window for " << name.toStdString();
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
  // The start window closed as the recording began, without asking for what the platform lacks.
  QFile errors(run.errorLog);
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  EXPECT_EQ(errors.readAll().count("does not support setting window opacity"), 0);
}

// With the countdown on, the desktop's chooser is asked before anything is counted, and the
// countdown's panel is in no frame of the movie: where it stood, the first frame shows the bands
// under it.
TEST_P(WaylandExecutable, TheChooserComesBeforeTheCountdownWhosePanelIsNotInTheMovie) {
  ZoetraRun run;
  const int asked = chooserQuestions();
  bool chooserFirst = false;
  QRect panel;
  Steps steps;
  steps.countdown = true;
  steps.afterReturn = [&] {
    json shown;
    ASSERT_TRUE(waitFor([&] {
      shown = windowNamed(windowTree(), "Recording", true);
      chooserFirst = chooserQuestions() > asked;
      return !shown.is_null();
    })) << "no countdown panel";
    const json& r = shown["rect"];
    panel = QRect(r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0));
  };
  const Recorded recorded = recordThroughTheWindow(run, GetParam(), 2, steps);
  ASSERT_FALSE(recorded.movie.isEmpty());
  EXPECT_TRUE(chooserFirst) << "the countdown came before the desktop's chooser";
  EXPECT_EQ(chooserQuestions(), asked + 1);
  ASSERT_FALSE(panel.isEmpty());
  const QRect under = contentOf(windowNamed(windowTree(), "Bands", true));
  ASSERT_FALSE(under.isEmpty());

  int looked = 0, clear = 0;
  ::zoetra::testing::readMovie(recorded.movie.toStdString(), [&](const ::zoetra::testing::MovieFrame& frame) {
    if (looked > 0) return;
    const int y = panel.top() + panel.height() * 3 / 4;
    for (const double along : {0.1, 0.5, 0.9}) {
      const int x = panel.left() + int(panel.width() * along);
      if (!under.contains(x, y) || x >= frame.width || y >= frame.height) continue;
      ++looked;
      const auto band = size_t((x - under.left()) * int(bands.size()) / under.width());
      if (testing::shows(frame, x, y, bands[band])) ++clear;
    }
    if (looked == 0) looked = -1;
  });
  ASSERT_GT(looked, 0) << "no point of the panel lies over the bands";
  EXPECT_EQ(clear, looked) << "the first frame shows the countdown's panel";
  std::cout << GetParam() << ": the panel at " << panel.x() << "," << panel.y() << " " << panel.width() << "x"
            << panel.height() << "; " << clear << " of " << looked
            << " points of it show the bands in the first frame\n";
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// The windows open before a recording stay as they were: none is marked as asking for attention
// when the recording's panel takes the focus, nor when the movie opens beside them.
TEST_P(WaylandNative, TheWindowsOpenBeforeARecordingAskForNoAttention) {
  ZoetraRun run;
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  const Recorded recorded = recordThroughTheWindow(run, GetParam(), 2);
  ASSERT_FALSE(recorded.movie.isEmpty());
  const std::string name = QFileInfo(recorded.movie).completeBaseName().toStdString();
  ASSERT_TRUE(waitFor([&] { return focused(windowNamed(windowTree(), name)); }))
      << "the movie's window never had the focus";
  const json tree = windowTree();
  EXPECT_FALSE(windowNamed(tree, "clip").is_null()) << "the window open before the recording is gone";
  EXPECT_EQ(urgentWindows(tree), std::vector<std::string>{});
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// Natively, Select Area… covers the display with a picture of it taken through the desktop's screen
// sharing (not a flat veil), Ctrl+A there selects the whole display, and Return records it at its
// size through the same sharing where the recording hides the pointer as the picture does: the
// desktop is asked once for both, and the token it gave with the picture is never presented for the
// recording. (The test desktop's seat has a keyboard and no pointer: no drag reaches a native window.)
TEST_P(WaylandNative, TheAreaSelectorShowsTheDisplayAndRecordsWhatIsSelected) {
  PortalCalls portal;
  const int asked = chooserQuestions();
  ZoetraRun run;
  run.errorLog = run.path("stderr.log");
  const auto select = [&] {
    json selector;
    ASSERT_TRUE(waitFor([&] {
      return !(selector = windowNamed(windowTree(), "Select Area", true)).is_null();
    })) << "no area selector";
    EXPECT_EQ(selector.value("fullscreen_mode", 0), 1) << "the selector covers the output";
    // Each band shows through the veil in its own colour once the picture is painted; low down,
    // below the start window's card.
    const auto showsTheBands = [&] {
      const QImage shown = screenshot();
      if (shown.isNull()) return false;
      const int y = shown.height() * 7 / 8, band = shown.width() / int(bands.size());
      const QColor red = shown.pixelColor(band / 2, y), green = shown.pixelColor(band + band / 2, y),
                   blue = shown.pixelColor(2 * band + band / 2, y);
      return red.red() > red.green() + 40 && red.red() > red.blue() + 40 &&
             green.green() > green.red() + 40 && green.green() > green.blue() + 40 &&
             blue.blue() > blue.red() + 40 && blue.blue() > blue.green() + 40;
    };
    ASSERT_TRUE(waitFor(showsTheBands)) << "the selector does not show the display under it";
    ASSERT_EQ(QProcess::execute("wtype", {"-M", "ctrl", "a", "-m", "ctrl"}), 0);
    // Return records only a selection: without one the selector stays.
    ASSERT_TRUE(press("Return"));
    EXPECT_TRUE(waitFor([] { return windowNamed(windowTree(), "Select Area", true).is_null(); }))
        << "Ctrl+A and Return did not record";
  };
  const Recorded recorded =
      recordThroughTheWindow(run, GetParam(), 2, {.source = "area", .afterReturn = select, .pointer = false});
  if (recorded.movie.isEmpty()) {
    QFile errors(run.errorLog);
    errors.open(QIODevice::ReadOnly);
    FAIL() << "what the application said:\n" << errors.readAll().toStdString();
  }
  const auto [facts, found, foundFirst] = readDisplayMovie(recorded.movie);
  EXPECT_EQ(facts.width, 1920);
  EXPECT_EQ(facts.height, 1080);
  for (size_t i = 0; i < bands.size(); ++i) EXPECT_TRUE(found[i]) << "band " << i << " not in the last frame";
  // The sharing showed the selector's veil over the bands until it went.
  for (size_t i = 0; i < bands.size(); ++i)
    EXPECT_TRUE(foundFirst[i]) << "band " << i << " not in the first frame, or veiled";
  EXPECT_EQ(chooserQuestions(), asked + 1);
  EXPECT_EQ(portal.calls("Start").size(), 1) << "the recording asked for a sharing of its own";
  for (const QByteArray& select : portal.calls("SelectSources"))
    EXPECT_FALSE(select.contains("\"restore_token\"")) << "a token was presented:\n" << select.toStdString();
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// The compositor's outputs by name, each with its place and size.
std::map<std::string, QRect> outputs() {
  QProcess query;
  query.start("swaymsg", {"-r", "-t", "get_outputs"});
  query.waitForFinished(10000);
  std::map<std::string, QRect> found;
  const json list = json::parse(query.readAllStandardOutput().toStdString(), nullptr, false);
  if (!list.is_array()) return found;
  for (const json& output : list) {
    const json rect = output.value("rect", json::object());
    found[output.value("name", "")] =
        QRect(rect.value("x", 0), rect.value("y", 0), rect.value("width", 0), rect.value("height", 0));
  }
  return found;
}

// A second display beside the first, of its size, for the rest of the desktop's life.
struct SecondOutput {
  std::string name;
  SecondOutput() {
    const auto before = outputs();
    if (QProcess::execute("swaymsg", {"create_output"}) != 0) return;
    for (const auto& [output, rect] : outputs())
      if (!before.count(output)) name = output;
    if (!name.empty())
      QProcess::execute("swaymsg",
                        {"output", QString::fromStdString(name), "mode", "1920x1080", "pos", "1920", "0"});
    QProcess::execute("swaymsg", {"focus", "output", "HEADLESS-1"});
  }
};

// The chooser's answers while it lives, one for each question in turn, the last for every later
// one (none: a refusal); the one display afterwards, as the other cases expect.
struct ChooserAnswers {
  explicit ChooserAnswers(const QStringList& outputs) { write(outputs); }
  ~ChooserAnswers() { write({"HEADLESS-1"}); }
  static void write(const QStringList& outputs) {
    QFile answer(qEnvironmentVariable("ZOETRA_CHOOSER_ANSWER"));
    if (answer.open(QIODevice::WriteOnly | QIODevice::Truncate))
      answer.write((outputs.join('\n') + '\n').toUtf8());
  }
};

// Where two displays of one size stand side by side, an area selected on the first is recorded from
// the first, whatever the desktop shares: the person answers the chooser with the other display,
// is told once why the desktop asks again, answers with the right one, and the movie shows it.
// (Natively the question comes with the picture the selector shows.)
TEST_P(WaylandTwoDisplays, AnAreaIsRecordedFromTheDisplayItWasSelectedOn) {
  const bool native = QLatin1String(GetParam()) == QLatin1String("wayland");
  const SecondOutput second;
  ASSERT_FALSE(second.name.empty()) << "no second output";
  const auto placed = outputs();
  ASSERT_EQ(placed.at(second.name), QRect(1920, 0, 1920, 1080));
  ASSERT_EQ(placed.at("HEADLESS-1"), QRect(0, 0, 1920, 1080));
  const ChooserAnswers answers({QString::fromStdString(second.name), "HEADLESS-1"});
  const int askedBefore = chooserQuestions();
  ZoetraRun run;
  run.errorLog = run.path("stderr.log");
  const auto select = [&] {
    if (native) {
      ASSERT_TRUE(waitFor([&] { return !windowNamed(windowTree(), "Select Area", true).is_null(); }))
          << "no area selector";
      ASSERT_EQ(QProcess::execute("wtype", {"-M", "ctrl", "a", "-m", "ctrl"}), 0);
      ASSERT_TRUE(press("Return"));
      EXPECT_TRUE(waitFor([&] { return windowNamed(windowTree(), "Select Area", true).is_null(); }))
          << "Ctrl+A and Return did not record";
    } else {
      // The overlay covers the first display and takes the X server's keyboard once it shows: the
      // keys again while it stays. Typed on the compositor's keyboard, as a person's are, with an X
      // window of the application focused, so that the X server has the keys (this test's own
      // window, a Wayland one, may hold them). Each wtype brings a keymap of its own, which the X
      // server and the client take up a moment later: both keys come from one keymap, after a
      // pause. (xdotool's keys, read through a keymap the client had not taken up, arrived as
      // Escape; Ctrl+A and Return typed by two wtypes as Ctrl+A twice.)
      const auto overlay = [&] {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(run.zoetra.processId()),
                                 ".*", "getwindowgeometry", "%@"});
        search.waitForFinished(10000);
        return search.readAllStandardOutput().contains("Position: 0,0 (screen: 0)\n  Geometry: 1920x1080");
      };
      ASSERT_TRUE(waitFor(overlay)) << "no area overlay on the first display";
      for (int attempt = 0; attempt < 5 && overlay(); ++attempt) {
        QProcess::execute("swaymsg", {"[title=\"^Zoetra$\"]", "focus"});
        QProcess::execute("wtype",
                          {"-s", "300", "-M", "ctrl", "-k", "a", "-m", "ctrl", "-s", "100", "-k", "Return"});
        waitFor([&] { return !overlay(); }, 5000);
      }
      EXPECT_FALSE(overlay()) << "Ctrl+A and Return did not record";
    }
  };
  // The X server's pointer on the first display: the selector covers the display under it. (A
  // native client is told no place of the pointer outside its windows, and selects on the first.)
  if (!native) QProcess::execute("xdotool", {"mousemove", "960", "540"});
  const Recorded recorded =
      recordThroughTheWindow(run, GetParam(), 2, {.source = "area", .afterReturn = select});
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
  QFile errors(run.errorLog);
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  const QByteArray said = errors.readAll();
  ASSERT_FALSE(recorded.movie.isEmpty()) << "what the application said:\n" << said.toStdString();
  const DisplayMovie read = readDisplayMovie(recorded.movie);
  const auto& [facts, found] = std::tie(read.facts, read.found);
  EXPECT_EQ(facts.width, 1920);
  EXPECT_EQ(facts.height, 1080);
  for (size_t i = 0; i < bands.size(); ++i)
    EXPECT_TRUE(found[i]) << "band " << i << " of the first display not in the last frame";
  EXPECT_EQ(chooserQuestions() - askedBefore, 2) << "asked once, and once again";
  // Through Xwayland the display's name is the X server's own, which the chooser does not show.
  const QByteArray why = native ? "The display shared is not HEADLESS-1, where the area was selected. Choose "
                                  "HEADLESS-1 when the desktop asks again."
                                : "The display shared is not the one the area was selected on. Choose that "
                                  "display when the desktop asks again.";
  EXPECT_EQ(said.count("asking the desktop again: " + why), 1) << said.toStdString();
}

// Started from the start window, a recording the person refuses in the chooser leaves them where
// they began: the start window shows (again, where the countdown closed it), no movie is made, and
// the process goes on.
TEST_P(WaylandExecutable, RefusingTheChooserFromTheStartWindowBringsItBack) {
  const ChooserAnswers answers({});
  const int askedBefore = chooserQuestions();
  ZoetraRun run;
  const auto refuse = [&] {
    ASSERT_TRUE(waitFor([&] { return chooserQuestions() > askedBefore; })) << "the chooser was not asked";
    EXPECT_TRUE(waitFor([&] { return !windowNamed(windowTree(), "Zoetra", true).is_null(); }))
        << "no start window";
    EXPECT_TRUE(windowNamed(windowTree(), "The recording didn't work", true).is_null())
        << "the refusal is told in a window of its own, which leaves none when read";
    EXPECT_EQ(run.zoetra.state(), QProcess::Running);
  };
  recordThroughTheWindow(run, GetParam(), 3, {.afterReturn = refuse, .countdown = true, .movie = false});
  const QDir recordings(run.path("data/Application Support/Recordings"));
  EXPECT_EQ(recordings.entryList({"*Screen Recording*"}, QDir::Files | QDir::Hidden), QStringList());
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// The items of the desktop's tray (the bar's), as its watcher lists them: "service/path" each.
QStringList trayItems() {
  // Plain calls: an interface object would leave its introspected description behind for good.
  QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get.setArguments(
      {QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems")});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().front().value<QDBusVariant>().variant().toStringList();
}

// Whether the item's pictures, as the tray reads them, each hold a light part and a dark one: the
// item then shows on a black bar and on a white one.
bool readsOnDarkAndLight(const QString& service, const QString& path, std::string& seen) {
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
  get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const auto pixmaps = reply.arguments().front().value<QDBusVariant>().variant().value<QDBusArgument>();
  int pictures = 0;
  bool all = true;
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray argb;  // ARGB, a byte each, in that order
    pixmaps.beginStructure();
    pixmaps >> width >> height >> argb;
    pixmaps.endStructure();
    int light = 0, dark = 0;
    for (qsizetype i = 0; i + 3 < argb.size(); i += 4) {
      const auto a = uchar(argb[i]), r = uchar(argb[i + 1]), g = uchar(argb[i + 2]), b = uchar(argb[i + 3]);
      if (a < 200) continue;
      if (r > 200 && g > 200 && b > 200) ++light;
      if (r < 60 && g < 60 && b < 60) ++dark;
    }
    seen += std::to_string(width) + "x" + std::to_string(height) + ": " + std::to_string(light) + " light, " +
            std::to_string(dark) + " dark; ";
    ++pictures;
    all = all && light > 0 && dark > 0;
  }
  pixmaps.endArray();
  return pictures > 0 && all;
}

// The stop item shows in the tray of a desktop that has one while the recording runs, light on dark
// and dark on light, and a click on it (the bar's Activate) ends the recording long before its
// limit; the item goes with it.
TEST_P(WaylandNative, TheStopItemInTheTrayEndsTheRecording) {
  const QStringList before = trayItems();
  ZoetraRun run;
  QStringList during;
  const auto stopFromTheTray = [&] {
    ASSERT_TRUE(waitFor([&] { return (during = trayItems()).size() > before.size(); }))
        << "no item in the tray";
    const QString item = during.back();
    const qsizetype slash = item.indexOf('/');
    std::string seen;
    EXPECT_TRUE(readsOnDarkAndLight(item.left(slash), item.mid(slash), seen)) << seen;
    QDBusMessage activate = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                           "org.kde.StatusNotifierItem", "Activate");
    activate.setArguments({0, 0});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(activate);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  };
  const Recorded recorded = recordThroughTheWindow(run, GetParam(), 120, {.whileRecording = stopFromTheTray});
  ASSERT_FALSE(recorded.movie.isEmpty());
  const auto facts = ::zoetra::testing::readMovie(recorded.movie.toStdString(), [](const auto&) {});
  ASSERT_FALSE(facts.framePts.empty());
  const double last = double(facts.framePts.back()) * facts.timeBase.num / facts.timeBase.den;
  EXPECT_LT(last, 60) << "stopped by the item, not by the limit";
  EXPECT_TRUE(waitFor([&] { return trayItems() == before; })) << "the item outlived the recording";
  std::cout << GetParam() << ": the tray showed " << during.back().toStdString()
            << "; its Stop ended the movie at " << last << " s\n";
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// A process that dies while recording (as it does when the compositor goes) leaves its movie written
// up to its last whole fragment: the next launch opens it and says that its end was lost.
TEST_P(WaylandNative, ARecordingCutShortSaysSoAtTheNextLaunch) {
  ZoetraRun run;
  run.errorLog = run.path("stderr.log");
  const QDir recordings(run.path("data/Application Support/Recordings"));
  const auto dieAndLaunchAgain = [&] {
    // A few fragments written, a second each: a still display's takes some 8 kB.
    const auto written = [&] {
      const QStringList partial = recordings.entryList({".Screen Recording*"}, QDir::Files | QDir::Hidden);
      return !partial.isEmpty() && QFileInfo(recordings.filePath(partial.first())).size() > 20'000;
    };
    ASSERT_TRUE(waitFor(written)) << "no fragment was written";
    run.zoetra.kill();
    run.zoetra.waitForFinished(10000);
    run.environment.remove("ZOETRA_CAPTURE_WINDOW");
    run.start();
  };
  const Recorded recorded =
      recordThroughTheWindow(run, GetParam(), 120, {.whileRecording = dieAndLaunchAgain});
  ASSERT_FALSE(recorded.movie.isEmpty());
  const std::string name = QFileInfo(recorded.movie).completeBaseName().toStdString();
  EXPECT_TRUE(waitFor([&] { return !windowNamed(windowTree(), name).is_null(); }))
      << "the movie did not open";
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
  QFile errors(run.errorLog);
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  const QString said = QString::fromUtf8(errors.readAll());
  EXPECT_TRUE(said.contains("A recording was cut short")) << said.toStdString();
  EXPECT_TRUE(said.contains(
      QStringLiteral("the end of \u201C%1\u201D was lost").arg(QFileInfo(recorded.movie).fileName())))
      << said.toStdString();
}

// Launched as a person launches it (no automation, the splash and all): the start window floats
// at its own size, its card whole, on the compositor that tiles every other window.
TEST_P(WaylandExecutable, TheStartWindowFloatsAsAPersonLaunchesIt) {
  ZoetraRun run;
  // What the first launch asked once is answered, as it is at every later launch.
  run.environment.remove("ZOETRA_ONBOARDING");
  QDir().mkpath(run.path("config"));
  run.write("config/com.virovadivirur.zoetra.json", R"({"zoetra.onboarding.completed": true})");
  run.environment.insert("QT_QPA_PLATFORM", GetParam());
  if (QLatin1String(GetParam()) == QLatin1String("wayland")) run.environment.remove("DISPLAY");
  run.start();
  json start;
  ASSERT_TRUE(waitFor([&] { return !(start = windowNamed(windowTree(), "Zoetra", true)).is_null(); }))
      << "no start window";
  EXPECT_EQ(start.value("type", ""), "floating_con") << "the start window is tiled";
  const json rect = start.value("rect", json::object());
  std::cout << GetParam() << ": the start window is a " << start.value("type", "") << " of "
            << rect.value("width", 0) << "x" << rect.value("height", 0) << "\n";
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

// Whether the screenshot shows a window that ends inside its tile (the tile's content rectangle):
// a window laid out in the tile ends in its own right margin, so the tile's last columns are one
// colour down nearly all its height (its menu and tool bars aside). A wider window cut off at the
// tile's edge runs on through its picture, timeline and panels there instead.
bool endsInsideItsTile(const QImage& shot, const QRect& tile) {
  constexpr int columns = 12;
  if (tile.isEmpty() || !shot.rect().contains(tile)) return false;
  int margin = 0;
  for (int y = tile.top(); y <= tile.bottom(); ++y) {
    const QRgb first = shot.pixel(tile.right() - columns + 1, y);
    bool even = true;
    for (int x = tile.right() - columns + 2; x <= tile.right() && even; ++x) even = shot.pixel(x, y) == first;
    if (even && first == shot.pixel(tile.right(), tile.center().y())) ++margin;
  }
  return margin * 10 >= tile.height() * 9;
}

// The minimum an X11 window asks of its window manager, as xprop reads its WM_NORMAL_HINTS.
QByteArray x11MinimumOf(const json& window) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window.value("window", 0)), "WM_NORMAL_HINTS"});
  if (!xprop.waitForFinished(10000)) return {};
  for (const QByteArray& line : xprop.readAllStandardOutput().split('\n'))
    if (line.contains("minimum size:")) return line.mid(line.indexOf(':') + 1).trimmed();
  return {};
}

// A tiling desktop gives a document window a tile narrower than the window's minimum (here the
// whole of a 480-wide display): the window takes the tile and shows whole inside it, instead of
// drawing past it and being shown cut off at the tile's edge, as the desktop's own screenshot shows.
// The desktop is still told the minimum, for the windows it lets a person size: natively through
// the toplevel, through Xwayland in the X11 window's size hints. (An X11 window takes whatever size
// its window manager gives it, its hints notwithstanding: there the minimum is kept as it is.)
TEST_P(WaylandExecutable, ADocumentWindowTakesATileNarrowerThanItsMinimum) {
  // The display the other cases expect comes back however this one ends.
  struct Display {
    static int set(const char* mode) {
      return QProcess::execute("swaymsg", {"output", "HEADLESS-1", "mode", mode});
    }
    ~Display() { set("1920x1080"); }
  } display;
  ASSERT_EQ(Display::set("480x1080"), 0);
  // The display to itself: beside the bands its tile would be too narrow for even its laid-out
  // content.
  bandsWindow.hide();
  const bool native = QLatin1String(GetParam()) == QLatin1String("wayland");
  ZoetraRun run;
  run.errorLog = run.path("stderr.log");
  run.environment.insert("ZOETRA_OPEN", run.movie("clip.mov"));
  run.environment.insert("QT_QPA_PLATFORM", GetParam());
  if (native) {
    run.environment.remove("DISPLAY");
    run.environment.insert("WAYLAND_DEBUG", "client");
  }
  run.start();
  ASSERT_TRUE(waitFor([&] { return !windowNamed(windowTree(), "clip").is_null(); })) << "no document window";
  // As it stands once the window has taken the tile and drawn itself there.
  json shown;
  QRect tile;
  QImage shot;
  EXPECT_TRUE(waitFor([&] {
    shown = windowNamed(windowTree(), "clip");
    tile = shown.is_object() ? contentOf(shown) : QRect();
    shot = screenshot();
    return endsInsideItsTile(shot, tile);
  })) << "the window is cut off at the edge of its tile of "
      << tile.width() << "x" << tile.height()
      << " (the screen: " << QDir::temp().filePath("narrow-tile.png").toStdString() << ")";
  if (HasFailure()) shot.save(QDir::temp().filePath("narrow-tile.png"));
  EXPECT_LT(tile.width(), 960);
  if (native) {
    QFile errors(run.errorLog);
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errors.readAll().contains("set_min_size(960, 620)"))
        << "the compositor was not told the minimum";
  } else {
    EXPECT_EQ(x11MinimumOf(shown), "960 by 620") << "the window manager was not told the minimum";
  }
  run.zoetra.kill();
  run.zoetra.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(Native, WaylandNative, ::testing::Values("wayland"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Platforms, WaylandExecutable, ::testing::Values("wayland", "xcb"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Platforms, WaylandTwoDisplays, ::testing::Values("wayland", "xcb"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zoetra
