// The one sink every part of the application reports usage events, failures, milestones and
// commands to; the SDK side reaches it only through its two forwarding hooks.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Base/DefaultsStore.h"
#include "Base/Environment.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra {

// Safe from any thread: one mutex guards the lists, sets and hooks, and a hook is called after the
// mutex is released, on the calling thread (the SDK queues its own work), so a hook may note again.
// Nothing here fails or throws.
class ZoetraEventSink {
 public:
  using Clock = ZoetraEvent::Clock;
  using Forward = std::function<void(const ZoetraEvent&)>;
  using ForwardFailure =
      std::function<void(const QString& operation, const QString& domain, std::int64_t code)>;

  struct Failure {
    QString operation;  // a token
    QString domain;     // at most 128 characters
    std::int64_t code = 0;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static constexpr std::size_t kMaxDelivered = 500;
  static constexpr std::size_t kMaxFailures = 200;
  static constexpr qsizetype kMaxDomainLength = 128;

  // Made once, on first use, from the process environment and ZoetraDefaults::store().
  static ZoetraEventSink& shared();

  // Milestones are read from "events.milestones" in `defaults` (anything but an array of strings
  // reads as none reached).
  ZoetraEventSink(const Environment& environment, std::shared_ptr<DefaultsStore> defaults);

  ZoetraEventSink(const ZoetraEventSink&) = delete;
  ZoetraEventSink& operator=(const ZoetraEventSink&) = delete;

  // Automation and measurement runs keep no events unless ZOETRA_BEACONRY is "1".
  static bool allowed(const Environment& environment);
  bool enabled() const { return enabled_; }

  // The SDK start-up fills these; events noted before are never handed over later.
  void setForward(Forward forward);
  void setForwardFailure(ForwardFailure forwardFailure);

  void note(const ZoetraEvent& event);
  // Drops the event when `key` let one through less than `intervalSeconds` before `now` (or after it).
  void noteThrottled(const ZoetraEvent& event, const QString& key, double intervalSeconds,
                     Clock::time_point now);
  // Notes "milestone.reached" the first time per installation; the stored set grows even when the
  // sink is disabled, so a run without reporting uses the milestone up.
  void reach(ZoetraEvent::Milestone milestone);
  // Once per installation, at launch: an installation in use before milestones existed gets them
  // all, so it never reports a burst of first-of-kind events.
  void adoptExisting(bool alreadyInUse);

  void noteFailure(const QString& operation, const QString& domain, std::int64_t code);
  // The domain and code of `error` as PlatformError tells them, as every other failure note does.
  void noteFailure(const QString& operation, const std::exception& error);
  void noteFailure(const QString& operation, const std::exception_ptr& error);

  // "command.used" on the shared sink.
  static void command(const QString& commandID, const QString& via);

  // Empties the delivered events and failures; milestones, throttles and hooks stay.
  void clearDelivered();

  // Copies, oldest first.
  std::vector<ZoetraEvent> delivered() const;
  std::vector<Failure> failures() const;

 private:
  void writeReached();  // call with mutex_ held

  const bool enabled_;
  const std::shared_ptr<DefaultsStore> defaults_;
  mutable std::mutex mutex_;
  Forward forward_;
  ForwardFailure forwardFailure_;
  std::vector<ZoetraEvent> delivered_;
  std::vector<Failure> failures_;
  std::set<QString> reached_;
  std::map<QString, Clock::time_point> lastThrottled_;
};

}  // namespace zoetra
