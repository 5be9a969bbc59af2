// PortalSystemAppearance: the system appearance read from the desktop's settings portal over D-Bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "DesignSystem/Theme/SystemAppearance.h"

namespace zoetra {

// Reads once, without blocking (every value stays off until the portal answers), then follows the
// portal's change signals. A portal that is missing or answers with something else leaves a value
// off.
class PortalSystemAppearance : public SystemAppearance {
  Q_OBJECT

 public:
  // A reader on the session bus, or nothing when there is no application or no bus.
  static PortalSystemAppearance* onSessionBus();
  // A reader on `bus`, or nothing when it is not connected.
  static PortalSystemAppearance* onBus(QDBusConnection bus);

  // What a portal setting means for `target`; other namespaces and keys are ignored, and a value of
  // another type than the portal documents turns the value off.
  static void applySetting(SystemAppearance& target, const QString& nameSpace, const QString& key,
                           const QVariant& value);
  static void applyPowerSaver(SystemAppearance& target, const QVariant& value);

 private slots:
  void settingChanged(const QDBusMessage& message);
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  explicit PortalSystemAppearance(QDBusConnection bus);
  void readSetting(const QString& nameSpace, const QString& key);
  void readPowerSaver();

  QDBusConnection bus_;
};

}  // namespace zoetra
