// The executable as a screen reader meets it: over the accessibility bus of a session of the test's
// own (dbus-daemon and at-spi-bus-launcher), on the test command's X server, the way a reader's
// client walks the tree and calls a control's action. Skips without DISPLAY or the bus launcher.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsOf;
using testing::xdotool;

// Hangs only. A sanitized build with a reader attached, on a machine busy with other builds, has
// taken over a minute to open its first window; a call that gets no answer in this time gets none.
constexpr int hangBoundMs = 300000;
const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// One node of an application's tree: the bus name that serves it and its object path.
struct Node {
  QString service;
  QString path;
};

// A reader's view of one application's tree over the accessibility bus.
class Reader {
 public:
  explicit Reader(QDBusConnection bus) : bus_(std::move(bus)) {}

  QDBusMessage call(const Node& node, const QString& interface, const QString& method,
                    const QList<QVariant>& arguments = {}) const {
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, hangBoundMs);
  }

  std::vector<Node> children(const Node& node) const {
    std::vector<Node> found;
    const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return found;
    const auto array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
      Node child;
      QDBusObjectPath path;
      array.beginStructure();
      array >> child.service >> path;
      array.endStructure();
      child.path = path.path();
      found.push_back(child);
    }
    array.endArray();
    return found;
  }

  QString role(const Node& node) const {
    const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
  }

  QString name(const Node& node) const {
    const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {accessibleInterface, QStringLiteral("Name")});
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments().first().value<QDBusVariant>().variant().toString();
  }

  // AT-SPI's role number (AtspiRole).
  uint roleNumber(const Node& node) const {
    const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetRole"));
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
  }

  // AT-SPI's state set: two words of bits (AtspiStateType), the first 32 in the first word.
  uint states(const Node& node) const {
    const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetState"));
    if (reply.arguments().isEmpty()) return 0;
    const auto words = reply.arguments().first().value<QDBusArgument>();
    std::vector<uint> bits;
    words.beginArray();
    while (!words.atEnd()) {
      uint word = 0;
      words >> word;
      bits.push_back(word);
    }
    words.endArray();
    return bits.empty() ? 0 : bits[0];
  }
  static constexpr uint focusableBit = 1u << 11, focusedBit = 1u << 12, selectedBit = 1u << 23,
                        showingBit = 1u << 25;
  bool showing(const Node& node) const { return (states(node) & showingBit) != 0; }

  // What the node's text interface holds; empty without one.
  QString text(const Node& node) const {
    const QDBusMessage reply =
        call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString()
               : QString();
  }

  // Every showing node under `root`, `root` included, depth first.
  void walk(const Node& root, const std::function<void(const Node&)>& visit) const {
    visit(root);
    for (const Node& child : children(root))
      if (showing(child)) walk(child, visit);
  }

  // The index of the action named `wanted`, as the reader's action list shows it.
  std::optional<int> action(const Node& node, const QString& wanted) const {
    const QDBusMessage reply =
        call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (reply.arguments().isEmpty()) return std::nullopt;
    const auto list = reply.arguments().first().value<QDBusArgument>();
    std::optional<int> found;
    int index = 0;
    list.beginArray();
    while (!list.atEnd()) {
      QString actionName, description, keys;
      list.beginStructure();
      list >> actionName >> description >> keys;
      list.endStructure();
      if (actionName == wanted && !found) found = index;
      ++index;
    }
    list.endArray();
    return found;
  }

  // The first showing node under `root` that `matches`, depth first from the last child, as a
  // reader meets what is drawn on top (a sheet over its window) first; hidden branches are not read.
  // Every node costs a few calls into the application, which a sanitized build on a busy machine
  // answers slowly: the whole window's tree would take minutes.
  std::optional<Node> find(const Node& root, const std::function<bool(const Node&)>& matches) const {
    if (matches(root)) return root;
    const std::vector<Node> under = children(root);
    for (auto child = under.rbegin(); child != under.rend(); ++child) {
      if (!showing(*child)) continue;
      if (auto found = find(*child, matches)) return found;
    }
    return std::nullopt;
  }

  const QDBusConnection& bus() const { return bus_; }

 private:
  QDBusConnection bus_;
};

class ScreenReaderExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!QFileInfo(launcher).isExecutable())
      GTEST_SKIP()
          << "no accessibility bus: at-spi2-core is not installed (scripts/install-deps.sh installs it)";
    ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
    ASSERT_TRUE(testing::writeStill(home.filePath("still.png")));
    ASSERT_NO_FATAL_FAILURE(startSession());
  }

  void TearDown() override {
    for (QProcess* process : {&zoetra, &busLauncher, &session}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
    QDBusConnection::disconnectFromBus(readerName);
    QDBusConnection::disconnectFromBus(sessionName);
  }

  // A session bus and, on it, the accessibility bus, as a desktop session starts them. The launcher
  // is given no display, so it leaves the shared X server's root window alone; the application asks
  // the session bus for the accessibility bus instead.
  void startSession() {
    sessionAddress = testing::startSessionBus(session);
    ASSERT_FALSE(sessionAddress.isEmpty());

    QProcessEnvironment launcherEnvironment = QProcessEnvironment::systemEnvironment();
    launcherEnvironment.remove("DISPLAY");
    launcherEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
    launcherEnvironment.insert("XDG_RUNTIME_DIR", runtime.path());
    busLauncher.setProcessEnvironment(launcherEnvironment);
    busLauncher.start(launcher, {"--launch-immediately"});
    ASSERT_TRUE(busLauncher.waitForStarted(10000));

    QDBusConnection sessionBus = QDBusConnection::connectToBus(sessionAddress, sessionName);
    ASSERT_TRUE(sessionBus.isConnected());
    ASSERT_TRUE(waitForX(
        [&] {
          QDBusMessage ask =
              QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
          const QDBusReply<QString> reply = sessionBus.call(ask, QDBus::Block, 5000);
          if (reply.isValid()) accessibilityAddress = reply.value();
          return !accessibilityAddress.isEmpty();
        },
        hangBoundMs))
        << "the accessibility bus never came";
    reader.emplace(QDBusConnection::connectToBus(accessibilityAddress, readerName));
    ASSERT_TRUE(reader->bus().isConnected());
  }

  // A person's launch with a reader running: the executable on the session, its accessibility on.
  void launch(const QStringList& arguments) {
    QProcessEnvironment environment = testing::personEnvironment(home.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    taken.logIn(environment);
    zoetra.setProcessEnvironment(environment);
    zoetra.setProcessChannelMode(QProcess::ForwardedChannels);
    zoetra.start(ZT_ZOETRA_EXECUTABLE, arguments);
    ASSERT_TRUE(zoetra.waitForStarted(10000));
  }

  // The executable's application node, as the registry lists it.
  std::optional<Node> application() const {
    const Node desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    std::optional<Node> found;
    waitForX(
        [&] {
          for (const Node& child : reader->children(desktop)) {
            if (reader->name(child) == "Zoetra") found = child;
          }
          return found.has_value();
        },
        hangBoundMs);
    return found;
  }

  QTemporaryDir home;
  QTemporaryDir runtime;
  testing::TakenInput taken{home.filePath("taken.log")};
  QProcess session;
  QProcess busLauncher;
  QProcess zoetra;
  QString sessionAddress;
  QString accessibilityAddress;
  std::optional<Reader> reader;
  static constexpr const char* sessionName = "zoetra-test-session";
  static constexpr const char* readerName = "zoetra-test-reader";
};

// A reader's Press on the export sheet's "Export…" is answered at once, while the save panel it
// opens stays open: a reader waiting on its call would go silent for as long as the panel is up.
TEST_F(ScreenReaderExecutable, PressOnTheExportSheetsButtonIsAnsweredWhileTheSavePanelItOpensIsUp) {
  ASSERT_NO_FATAL_FAILURE(launch({home.filePath("still.png")}));
  const QString window = taken.focusedWindow("still", hangBoundMs);
  ASSERT_FALSE(window.isEmpty());
  xdotool({"key", "ctrl+alt+e"});
  ASSERT_TRUE(taken.waitFor({"key-release E"}));

  const std::optional<Node> app = application();
  ASSERT_TRUE(app) << "the executable never showed on the accessibility bus";
  std::optional<Node> button;
  ASSERT_TRUE(waitForX(
      [&] {
        button = reader->find(*app, [&](const Node& node) {
          return reader->role(node) == "push button" && reader->name(node) == QStringLiteral("Export\u2026");
        });
        return button.has_value();
      },
      hangBoundMs))
      << "no showing \"Export…\" button on the bus";
  const std::optional<int> press = reader->action(*button, "Press");
  ASSERT_TRUE(press) << "the button has no Press action";

  QDBusMessage doAction =
      QDBusMessage::createMethodCall(button->service, button->path, "org.a11y.atspi.Action", "DoAction");
  doAction.setArguments({*press});
  const QDBusMessage reply = reader->bus().call(doAction, QDBus::Block, hangBoundMs);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
      << "no answer to Press: " << reply.errorMessage().toStdString();
  EXPECT_TRUE(reply.arguments().value(0).toBool());
  EXPECT_TRUE(waitForX([&] { return !windowsOf(zoetra.processId(), "Export").isEmpty(); }, hangBoundMs))
      << "the press did not open the save panel";
}

// A reader's walk through a document window with a clip on its timeline: nothing it can focus is a
// picture, every push button can be pressed (a timeline clip too, and its press selects it), spin
// buttons take the focus, the playhead's label reads its time, and what holds the focus says what
// it is, the caption being typed included.
TEST_F(ScreenReaderExecutable, TheDocumentWindowsTreeSaysWhatEachControlIsAndDoes) {
  constexpr uint image = 27, pushButton = 43, spinButton = 52, text = 61, filler = 20;
  ASSERT_NO_FATAL_FAILURE(launch({home.filePath("still.png")}));
  ASSERT_FALSE(taken.focusedWindow("still", hangBoundMs).isEmpty());
  const std::optional<Node> app = application();
  ASSERT_TRUE(app) << "the executable never showed on the accessibility bus";

  QStringList focusableImages, pressless, unnamedFocus, unfocusableSpins;
  std::optional<Node> clip, playhead;
  int spins = 0;
  reader->walk(*app, [&](const Node& node) {
    const uint role = reader->roleNumber(node);
    const uint states = reader->states(node);
    const QString name = reader->name(node);
    const QString said = name + QStringLiteral(" (") + reader->role(node) + QLatin1Char(')');
    if (role == image && (states & Reader::focusableBit)) focusableImages << said;
    if (role == pushButton && !reader->action(node, "Press")) pressless << said;
    if ((states & Reader::focusedBit) && (name.isEmpty() || role == filler)) unnamedFocus << said;
    if (role == spinButton) {
      ++spins;
      if (!(states & Reader::focusableBit)) unfocusableSpins << said;
    }
    if (role == pushButton && name.startsWith(QStringLiteral("Image clip"))) clip = node;
    if (name == QStringLiteral("Playhead")) playhead = node;
  });
  EXPECT_TRUE(focusableImages.isEmpty())
      << "focusable pictures: " << focusableImages.join(", ").toStdString();
  EXPECT_TRUE(pressless.isEmpty()) << "push buttons without Press: " << pressless.join(", ").toStdString();
  EXPECT_TRUE(unnamedFocus.isEmpty()) << "focused without a name: " << unnamedFocus.join(", ").toStdString();
  EXPECT_GT(spins, 0);
  EXPECT_TRUE(unfocusableSpins.isEmpty()) << "spin buttons Tab reaches but that say they take no focus: "
                                          << unfocusableSpins.join(", ").toStdString();
  ASSERT_TRUE(playhead) << "no \"Playhead\" label";
  EXPECT_EQ(reader->text(*playhead), QStringLiteral("00:00.00")) << "the playhead's label has no time";

  // The clip's Press selects it, as a click does.
  ASSERT_TRUE(clip) << "no timeline clip on the bus";
  const std::optional<int> press = reader->action(*clip, "Press");
  ASSERT_TRUE(press);
  QDBusMessage doAction =
      QDBusMessage::createMethodCall(clip->service, clip->path, "org.a11y.atspi.Action", "DoAction");
  doAction.setArguments({*press});
  const QDBusMessage reply = reader->bus().call(doAction, QDBus::Block, hangBoundMs);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(waitForX([&] { return (reader->states(*clip) & Reader::selectedBit) != 0; }, hangBoundMs))
      << "the press did not select the clip";

  // Add Text opens the caption's editor on the canvas with the keys in it.
  xdotool({"key", "ctrl+alt+t"});
  ASSERT_TRUE(taken.waitFor({"key-release T"}));
  std::optional<Node> typing;
  ASSERT_TRUE(waitForX(
      [&] {
        typing = reader->find(*app, [&](const Node& node) {
          return (reader->states(node) & Reader::focusedBit) && reader->roleNumber(node) != 23;
        });
        return typing && reader->roleNumber(*typing) != filler && !reader->name(*typing).isEmpty();
      },
      hangBoundMs))
      << "the caption being typed is "
      << (typing ? (reader->name(*typing) + " (" + reader->role(*typing) + ")").toStdString()
                 : "not focused");
  EXPECT_EQ(reader->roleNumber(*typing), text) << reader->role(*typing).toStdString();
}

}  // namespace
}  // namespace zoetra
