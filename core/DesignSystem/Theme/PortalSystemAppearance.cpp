// Settings-portal reading: color-scheme, contrast, animations and the power-saver flag.
#include "DesignSystem/Theme/PortalSystemAppearance.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zoetra {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kPowerMonitor = QStringLiteral("org.freedesktop.portal.PowerProfileMonitor");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// This and kInterface are settings namespaces, sent as arguments of Read and compared with those
// in SettingChanged. They are not interfaces that calls are addressed to.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kPowerSaver = QStringLiteral("power-saver-enabled");

// Older portals wrap a setting's value in a second variant.
QVariant unwrapped(QVariant value) {
  // Loops so that any depth of wrapping is removed; a plain value comes back unchanged.
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

// The portal's enumerations are unsigned 32-bit integers (any integer is taken); anything else
// means "no preference".
bool isOne(const QVariant& value) {
  // Decided by the stored type, so a string "1" or a boolean true does not count as one. An
  // unsigned 1 gives true; 0, 2 and an invalid variant give false.
  switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
      return value.toLongLong() == 1;
    default:
      return false;
  }
}

}  // namespace

// Returns null without an application object, which QtDBus needs to deliver signals and replies.
PortalSystemAppearance* PortalSystemAppearance::onSessionBus() {
  if (!QCoreApplication::instance()) return nullptr;
  return onBus(QDBusConnection::sessionBus());
}

// The caller owns the returned object. A bus that is not connected gives null, so the constructor
// can count on a connected one.
PortalSystemAppearance* PortalSystemAppearance::onBus(QDBusConnection bus) {
  if (!bus.isConnected()) return nullptr;
  return new PortalSystemAppearance(std::move(bus));
}

// Subscribes before reading, so a change made between the two steps is not missed. The reads are
// asynchronous: their values arrive through the event loop after the constructor has returned, and
// callers see the base class's state until then.
PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus) : bus_(std::move(bus)) {
  // A slot of (QString, QString, QDBusVariant) is refused by QtDBus here, so the change arrives as
  // the whole message.
  bus_.connect(kService, kPath, kSettings, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QDBusMessage)));
  // The signal belongs to the generic properties interface, so propertiesChanged() has to pick out
  // the power monitor itself.
  bus_.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  readSetting(kAppearance, QStringLiteral("color-scheme"));
  readSetting(kAppearance, QStringLiteral("contrast"));
  readSetting(kInterface, QStringLiteral("enable-animations"));
  readPowerSaver();
}

// Both the first reads and later change signals end here, so a value is interpreted in the same
// way whichever route it took. Other namespaces and keys are ignored.
void PortalSystemAppearance::applySetting(SystemAppearance& target, const QString& nameSpace,
                                          const QString& key, const QVariant& value) {
  const QVariant plain = unwrapped(value);
  if (nameSpace == kAppearance && key == QLatin1String("color-scheme")) {
    target.setDark(isOne(plain));
  } else if (nameSpace == kAppearance && key == QLatin1String("contrast")) {
    target.setIncreasedContrast(isOne(plain));
  } else if (nameSpace == kInterface && key == QLatin1String("enable-animations")) {
    // The sense is inverted: animations switched off means reduced motion. A value that is not a
    // boolean leaves motion full, where a bare !toBool() would turn an invalid value into reduced
    // motion.
    target.setReduceMotion(plain.metaType() == QMetaType::fromType<bool>() && !plain.toBool());
  }
}

// Only a real boolean true turns low power on; any other type turns it off.
void PortalSystemAppearance::applyPowerSaver(SystemAppearance& target, const QVariant& value) {
  const QVariant plain = unwrapped(value);
  target.setLowPower(plain.metaType() == QMetaType::fromType<bool>() && plain.toBool());
}

void PortalSystemAppearance::settingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // Guards the indexing below: namespace, key and value must all be there. The subscription does
  // not filter by key, so unrelated settings arrive too and applySetting() drops them.
  if (args.size() != 3) return;
  applySetting(*this, args[0].toString(), args[1].toString(), args[2]);
}

void PortalSystemAppearance::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
  if (interface != kPowerMonitor) return;
  // A value sent with the signal is used directly. A name listed only as invalidated comes without
  // its value, so that has to be fetched again.
  if (const auto found = changed.find(kPowerSaver); found != changed.end()) {
    applyPowerSaver(*this, *found);
  } else if (invalidated.contains(kPowerSaver)) {
    readPowerSaver();
  }
}

// Returns at once, and the reply is handled later. The watcher is a child of this object, which is
// also the connection's context, so no callback runs after the object is destroyed.
void PortalSystemAppearance::readSetting(const QString& nameSpace, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kSettings, QStringLiteral("Read"));
  call << nameSpace << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this, nameSpace, key](QDBusPendingCallWatcher* done) {
                     const QDBusPendingReply<QDBusVariant> reply = *done;
                     // On an error the current state stays as it is, for example when the portal
                     // does not know the key. variant() takes off the reply's own wrapper and
                     // applySetting() removes any further one.
                     if (!reply.isError()) applySetting(*this, nameSpace, key, reply.value().variant());
                     // Deleted later and not at once, because the watcher is still emitting the
                     // signal that runs this lambda.
                     done->deleteLater();
                   });
}

// Used at start and again after an invalidation. It asks through the generic property getter, so
// the interface and the property name travel as arguments.
void PortalSystemAppearance::readPowerSaver() {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
  call << kPowerMonitor << kPowerSaver;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<QDBusVariant> reply = *done;
    // A failed read, such as from a system without the power monitor, keeps the last known flag.
    if (!reply.isError()) applyPowerSaver(*this, reply.value().variant());
    done->deleteLater();
  });
}

}  // namespace zoetra
