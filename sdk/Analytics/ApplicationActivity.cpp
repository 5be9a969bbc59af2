// Activity observers.
#include "Analytics/ApplicationActivity.h"

#include <vector>

namespace beaconry {

// Keeps handler pairs under increasing tokens and runs one side of the pairs when a change is
// posted. The mutex guards the map and the token counter; notify holds it only while copying, so
// handlers run unlocked and can call back in.
ApplicationActivity::Token ApplicationActivity::observe(std::function<void()> onBecomeActive,
                                                        std::function<void()> onResignActive) {
  const std::lock_guard lock(mutex_);
  const Token token = next_++;
  observers_.emplace(token, Observer{std::move(onBecomeActive), std::move(onResignActive)});
  return token;
}

void ApplicationActivity::remove(Token token) {
  const std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void ApplicationActivity::notify(std::function<void()> Observer::*handler) {
  // Copied out first: a handler may add or remove observers.
  std::vector<std::function<void()>> handlers;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [token, observer] : observers_) handlers.push_back(observer.*handler);
  }
  // The copies decide who runs: an observer removed by an earlier handler in this round is still
  // called, and one added now waits for the next post.
  for (const auto& run : handlers) {
    // Either handler may be empty, and calling an empty std::function throws.
    if (run) run();
  }
}

void ApplicationActivity::postBecameActive() { notify(&Observer::onBecomeActive); }
void ApplicationActivity::postResignedActive() { notify(&Observer::onResignActive); }

std::size_t ApplicationActivity::observerCount() const {
  const std::lock_guard lock(mutex_);
  return observers_.size();
}

ApplicationActivity& ApplicationActivity::shared() {
  static ApplicationActivity instance;
  return instance;
}

}  // namespace beaconry
