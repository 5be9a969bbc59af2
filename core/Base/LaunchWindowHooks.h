// LaunchWindowHooks: how a project document's windows wait for the launch splash and close the
// start window, filled in by the splash, which lives in the widget library.
#pragma once

#include <functional>

namespace zoetra::LaunchWindowHooks {

// Runs a step once no splash shows. Default: at once. Main thread.
std::function<void(std::function<void()> step)>& afterSplash();
// Closes the start window when it shows. Default: nothing. Main thread.
std::function<void()>& closeStart();

}  // namespace zoetra::LaunchWindowHooks
