// LaunchWindowHooks: the defaults, for a process without a splash.
#include "Base/LaunchWindowHooks.h"

namespace zoetra::LaunchWindowHooks {

std::function<void(std::function<void()> step)>& afterSplash() {
  static std::function<void(std::function<void()>)> hook = [](std::function<void()> step) { step(); };
  return hook;
}

std::function<void()>& closeStart() {
  static std::function<void()> hook = [] {};
  return hook;
}

}  // namespace zoetra::LaunchWindowHooks
