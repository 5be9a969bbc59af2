// The portal reader against a stand-in portal on a private message bus: the first reads, the
// change signals and a portal that does not know a setting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "../Support/PrivateBus.h"
#include "DesignSystem/Theme/PortalSystemAppearance.h"

namespace zoetra {
namespace {

using testing::eventually;
using testing::PrivateBus;

const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";

// Answers Settings.Read the way older portals do (the value wrapped in a second variant) and the
// power monitor's property; a setting it does not hold gets the portal's not-found error.
class StandInPortal : public QDBusVirtualObject {
 public:
  // Keyed by the setting's namespace and then its key, the order of the two Read arguments. A pair
  // that is absent gets an error reply, so a test leaves a setting out to play a portal that does
  // not know it.
  std::map<std::pair<QString, QString>, QVariant> settings;
  // While this is empty, a Get for the property falls through to the final return and counts as
  // unhandled.
  std::optional<bool> powerSaver;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QVariantList args = message.arguments();
    if (message.interface() == "org.freedesktop.portal.Settings" && message.member() == "Read" &&
        args.size() == 2) {
      const auto found = settings.find({args[0].toString(), args[1].toString()});
      if (found == settings.end()) {
        connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
      } else {
        // The reply carries a variant holding a variant holding the value, so the reader has to
        // unwrap twice here. The change signals in the test below wrap the value only once.
        const QDBusVariant inner(found->second);
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
      }
      return true;
    }
    if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get" &&
        args.size() == 2 && args[0].toString() == "org.freedesktop.portal.PowerProfileMonitor" &&
        args[1].toString() == "power-saver-enabled" && powerSaver) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*powerSaver))));
      return true;
    }
    // False tells Qt that the call was not handled here; the branches above return true because
    // they have already sent their reply.
    return false;
  }
};

TEST(PortalBus, FirstReadsAndChangeSignalsReachTheAppearance) {
  StandInPortal portal;  // outlives the bus it is registered on
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";

  // The portal and the reader get a connection each, under different names, so that calls and
  // signals travel over the bus between them.
  QDBusConnection portalSide = bus.connect("zt-portal");
  portal.settings[{"org.freedesktop.appearance", "color-scheme"}] = QVariant(1u);
  portal.settings[{"org.gnome.desktop.interface", "enable-animations"}] = QVariant(false);
  portal.powerSaver = true;
  // Object and service are registered before the reader is built, since its first reads would
  // otherwise find nobody to answer.
  ASSERT_TRUE(portalSide.registerVirtualObject(kPath, &portal));
  ASSERT_TRUE(portalSide.registerService(kService));

  std::unique_ptr<PortalSystemAppearance> appearance(PortalSystemAppearance::onBus(bus.connect("zt-reader")));
  ASSERT_TRUE(appearance);
  // The three values are awaited together because their replies arrive asynchronously.
  ASSERT_TRUE(
      eventually([&] { return appearance->dark() && appearance->reduceMotion() && appearance->lowPower(); }));
  EXPECT_FALSE(appearance->increasedContrast()) << "the portal does not hold contrast";

  // Connected only after the first reads have arrived, so the count covers what the signals below
  // cause.
  int contrastSignals = 0;
  QObject::connect(appearance.get(), &SystemAppearance::increasedContrastChanged, [&] { ++contrastSignals; });
  QDBusMessage changed =
      QDBusMessage::createSignal(kPath, "org.freedesktop.portal.Settings", "SettingChanged");
  // Contrast is still absent from the portal's settings, so a reader that answered the signal with
  // a new Read would get an error. The value must come from the signal itself.
  changed << QString("org.freedesktop.appearance") << QString("contrast")
          << QVariant::fromValue(QDBusVariant(1u));
  ASSERT_TRUE(portalSide.send(changed));
  EXPECT_TRUE(eventually([&] { return appearance->increasedContrast(); }));

  QDBusMessage light = QDBusMessage::createSignal(kPath, "org.freedesktop.portal.Settings", "SettingChanged");
  light << QString("org.freedesktop.appearance") << QString("color-scheme")
        << QVariant::fromValue(QDBusVariant(0u));
  ASSERT_TRUE(portalSide.send(light));
  EXPECT_TRUE(eventually([&] { return !appearance->dark(); }));

  QDBusMessage power =
      QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
  // The arguments are the interface, its changed properties with their new values, and the names
  // of invalidated properties, here none.
  power << QString("org.freedesktop.portal.PowerProfileMonitor")
        << QVariantMap{{"power-saver-enabled", false}} << QStringList();
  ASSERT_TRUE(portalSide.send(power));
  EXPECT_TRUE(eventually([&] { return !appearance->lowPower(); }));
  // Counted last, so the colour scheme and power changes must not have announced a contrast change
  // either.
  EXPECT_EQ(contrastSignals, 1);
}

}  // namespace
}  // namespace zoetra
