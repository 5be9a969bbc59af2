// The appearance values and the process's appearance object.
#include "DesignSystem/Theme/SystemAppearance.h"

#include <QCoreApplication>
#include <QThread>

#include "DesignSystem/Theme/PortalSystemAppearance.h"

namespace zoetra {
namespace {

// Holds the process's appearance flags and reports changes to them. A setter swaps its value in
// atomically and emits only if the old value differed, so setting true twice from off signals
// once. The shared object is built on first use, and no code here deletes it.
bool exchange(std::atomic<bool>& value, bool on) {
  return value.exchange(on, std::memory_order_relaxed) != on;
}

SystemAppearance* makeShared() {
  SystemAppearance* appearance = PortalSystemAppearance::onSessionBus();
  if (!appearance) appearance = new SystemAppearance;
  // moveToThread has to be called from the object's current thread, so the move happens here,
  // straight after creation.
  if (QCoreApplication* app = QCoreApplication::instance(); app && appearance->thread() != app->thread()) {
    appearance->moveToThread(app->thread());
  }
  return appearance;
}

}  // namespace

SystemAppearance& SystemAppearance::shared() {
  static SystemAppearance* const appearance = makeShared();
  return *appearance;
}

void SystemAppearance::setDark(bool on) {
  if (exchange(dark_, on)) emit darkChanged(on);
}

void SystemAppearance::setIncreasedContrast(bool on) {
  if (exchange(increasedContrast_, on)) emit increasedContrastChanged(on);
}

void SystemAppearance::setReduceMotion(bool on) {
  if (exchange(reduceMotion_, on)) emit reduceMotionChanged(on);
}

void SystemAppearance::setLowPower(bool on) {
  if (exchange(lowPower_, on)) emit lowPowerChanged(on);
}

}  // namespace zoetra
