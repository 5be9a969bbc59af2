// Published<T>: a value the facade publishes, with subscriptions that end with their handle.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace beaconry {

// Main-thread state like the facade's. A set tells the subscribers the new value before storing it,
// so a subscriber that reads the getter in its callback still sees the old value.
template <class T>
class Published {
 public:
  using Subscriber = std::function<void(const T&)>;

  // Ends its subscription when destroyed or reset.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::weak_ptr<std::map<int, Subscriber>> subscribers, int token)
        : subscribers_(std::move(subscribers)), token_(token) {}
    Subscription(Subscription&& other) noexcept
        : subscribers_(std::move(other.subscribers_)), token_(std::exchange(other.token_, -1)) {}
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        reset();
        subscribers_ = std::move(other.subscribers_);
        token_ = std::exchange(other.token_, -1);
      }
      return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
      if (const auto live = subscribers_.lock(); live && token_ >= 0) live->erase(token_);
      token_ = -1;
    }

   private:
    std::weak_ptr<std::map<int, Subscriber>> subscribers_;
    int token_ = -1;
  };

  explicit Published(T initial = T{}) : value_(std::move(initial)) {}

  const T& get() const noexcept { return value_; }

  void set(T value) {
    // A copy, so a subscriber may subscribe or unsubscribe while it is told.
    const std::map<int, Subscriber> told = *subscribers_;
    for (const auto& [token, subscriber] : told) {
      if (subscribers_->contains(token)) subscriber(value);
    }
    value_ = std::move(value);
  }

  [[nodiscard]] Subscription subscribe(Subscriber subscriber) {
    const int token = next_++;
    subscribers_->emplace(token, std::move(subscriber));
    return Subscription(subscribers_, token);
  }

 private:
  T value_;
  std::shared_ptr<std::map<int, Subscriber>> subscribers_ = std::make_shared<std::map<int, Subscriber>>();
  int next_ = 0;
};

}  // namespace beaconry
