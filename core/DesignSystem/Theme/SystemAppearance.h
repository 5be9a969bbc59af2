// SystemAppearance: the desktop's light or dark appearance, its accessibility display options and
// its power-saver flag, as one object whose values tests can set.
#pragma once

#include <QObject>
#include <atomic>

namespace zoetra {

// The values may be read from any thread (animations ask whether to reduce motion wherever they
// are made); setters and signals belong to the object's thread, the main thread for shared(). A
// setter emits its signal only when the value changes. This class itself never changes on its own:
// it is what a desktop without a settings portal looks like (everything off) and the stand-in of
// tests; PortalSystemAppearance follows the desktop.
class SystemAppearance : public QObject {
  Q_OBJECT

 public:
  explicit SystemAppearance(QObject* parent = nullptr) : QObject(parent) {}

  // The process's: the portal reader when a session bus is there, else one with every value off.
  // Made on first use and moved to the application's thread.
  static SystemAppearance& shared();

  bool dark() const { return dark_.load(std::memory_order_relaxed); }
  bool increasedContrast() const { return increasedContrast_.load(std::memory_order_relaxed); }
  bool reduceMotion() const { return reduceMotion_.load(std::memory_order_relaxed); }
  bool lowPower() const { return lowPower_.load(std::memory_order_relaxed); }

  void setDark(bool on);
  void setIncreasedContrast(bool on);
  void setReduceMotion(bool on);
  void setLowPower(bool on);

 signals:
  void darkChanged(bool on);
  void increasedContrastChanged(bool on);
  void reduceMotionChanged(bool on);
  void lowPowerChanged(bool on);

 private:
  std::atomic<bool> dark_{false};
  std::atomic<bool> increasedContrast_{false};
  std::atomic<bool> reduceMotion_{false};
  std::atomic<bool> lowPower_{false};
};

}  // namespace zoetra
