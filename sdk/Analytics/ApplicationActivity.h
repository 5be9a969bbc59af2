// ApplicationActivity: where the application announces that it became active or resigned active.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace beaconry {

// The integration posts the two changes on the main thread; observers run there, synchronously, in
// the order they were added. observe and remove may be called from any thread, also from a handler.
class ApplicationActivity {
 public:
  using Token = std::uint64_t;

  Token observe(std::function<void()> onBecomeActive, std::function<void()> onResignActive);
  // Unknown tokens are ignored.
  void remove(Token token);

  void postBecameActive();
  void postResignedActive();

  std::size_t observerCount() const;

  // The process-wide instance the SDK observes unless it is given another.
  static ApplicationActivity& shared();

 private:
  struct Observer {
    std::function<void()> onBecomeActive;
    std::function<void()> onResignActive;
  };
  void notify(std::function<void()> Observer::*handler);

  mutable std::mutex mutex_;
  Token next_ = 1;
  std::map<Token, Observer> observers_;
};

}  // namespace beaconry
