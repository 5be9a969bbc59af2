// UpdateSession: drives the updater for the host: the user's two update settings, the feed address,
// one status sentence, the queue of observations handed to the host, and a relaunch deferred until the
// host has prepared for it, with an attempt marker that survives the relaunch.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Host/Published.h"
#include "Support/Clock.h"
#include "Support/Uuid.h"
#include "Updates/UpdateConfiguration.h"
#include "Updates/Updater.h"

namespace beaconry {

struct UpdateObservation {
  enum class Outcome { available, downloaded, installRequested, installed, failed, deferred };

  Uuid attemptId;
  std::string targetBuild;
  Outcome outcome = Outcome::available;

  static std::string_view rawValue(Outcome outcome) noexcept;
  friend bool operator==(const UpdateObservation&, const UpdateObservation&) = default;
};

// The restart preparation's own failure.
enum class RestartError : int { markerNotSaved = 1 };
const std::error_category& restartErrorCategory() noexcept;
std::error_code make_error_code(RestartError e) noexcept;

// The asynchronous hooks: each gets a completion to call once, on the main thread, with nothing on
// success or the failure. A completion called after the session is gone does nothing.
using HookCompletion = std::function<void(std::exception_ptr failure)>;

// Main-thread object: every call, every hook and every task it starts runs on `executor`. Its tasks hold
// it weakly: destroying the session ends them at their next step.
class UpdateSession final : private UpdaterDelegate {
 public:
  using Channel = UpdateConfiguration::Channel;
  using Observe = std::function<void(const UpdateObservation& observation, HookCompletion done)>;
  using Prepare = std::function<void(HookCompletion done)>;
  using Recover = std::function<void(std::function<void()> done)>;

  static constexpr std::string_view automaticKey = "beaconry.updates.automatic";
  static constexpr std::string_view channelKey = "beaconry.updates.channel";
  static constexpr std::string_view markerKey = "beaconry.updates.attempt.v1";

  // Reads the two settings; writes nothing and makes no controller. `defaults`, `executor` and `clock`
  // outlive the session.
  UpdateSession(std::optional<UpdateConfiguration> configuration, DefaultsStore& defaults,
                MainExecutor& executor, UpdaterControllerFactory makeController,
                const Clock& clock = Clock::system());
  ~UpdateSession() override;
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  void start();
  void checkForUpdates();

  // Published properties; subscribers hear a change before it is stored.
  const std::string& status() const noexcept { return status_.get(); }
  bool pendingRestart() const noexcept { return pendingRestart_.get(); }
  bool automaticChecks() const noexcept { return automaticChecks_.get(); }
  Channel channel() const noexcept { return channel_.get(); }
  void setAutomaticChecks(bool on);
  void setChannel(Channel channel);
  [[nodiscard]] Published<std::string>::Subscription onStatus(Published<std::string>::Subscriber subscriber) {
    return status_.subscribe(std::move(subscriber));
  }
  [[nodiscard]] Published<bool>::Subscription onPendingRestart(Published<bool>::Subscriber subscriber) {
    return pendingRestart_.subscribe(std::move(subscriber));
  }
  [[nodiscard]] Published<bool>::Subscription onAutomaticChecks(Published<bool>::Subscriber subscriber) {
    return automaticChecks_.subscribe(std::move(subscriber));
  }
  [[nodiscard]] Published<Channel>::Subscription onChannel(Published<Channel>::Subscriber subscriber) {
    return channel_.subscribe(std::move(subscriber));
  }

  // Hooks. `observe` defaults to one that succeeds at once; an empty `prepareForRestart` means no
  // restart ever starts; an empty `recoverAfterFailedRestart` is skipped.
  Observe observe;
  Prepare prepareForRestart;
  Recover recoverAfterFailedRestart;

  // Calls `done` once every queued observation has been delivered (at once when none waits).
  void persistObservations(std::function<void()> done);
  // Confirms a restart owed into `currentBuild`; `done` is called when finished.
  void appReady(std::string currentBuild, std::function<void()> done = {});
  void requestInstallation(std::string targetBuild, std::function<void()> installHandler);
  void resumeInstallation();

  const std::string& targetBuild() const noexcept { return targetBuild_; }
  bool isConfigured() const noexcept { return configuration_.has_value(); }
  // The framework's side of the session, for the controller factory's updater.
  UpdaterDelegate& delegate() noexcept { return *this; }

 private:
  struct Task;
  using Alive = std::weak_ptr<const bool>;

  // UpdaterDelegate
  std::optional<std::string> feedURLString(Updater& updater) override;
  void didFindValidUpdate(Updater& updater, const AppcastItem& item) override;
  void didDownloadUpdate(Updater& updater, const AppcastItem& item) override;
  bool shouldPostponeRelaunch(Updater& updater, const AppcastItem& item,
                              std::function<void()> relaunch) override;
  void didAbortWithError(Updater& updater, const std::error_code& error) override;

  void queue(UpdateObservation::Outcome outcome);
  void storeMarkerAndCommit(std::function<void()> handler, std::uint64_t aborts);
  void deferRestart(std::exception_ptr failure);
  // Runs `step` on the executor only while the session lives.
  void later(std::function<void(UpdateSession&)> step);
  HookCompletion onExecutor(std::function<void(UpdateSession&, std::exception_ptr)> step);

  Published<std::string> status_;
  Published<bool> pendingRestart_{false};
  Published<bool> automaticChecks_{false};
  Published<Channel> channel_{Channel::stable};

  std::shared_ptr<Task> observationTask_;
  std::optional<UpdateConfiguration> configuration_;
  DefaultsStore& defaults_;
  MainExecutor& executor_;
  UpdaterControllerFactory makeController_;
  const Clock& clock_;
  std::unique_ptr<UpdaterController> controller_;
  std::function<void()> installHandler_;
  bool preparing_ = false;
  Uuid attempt_;
  std::string targetBuild_;
  // Counts aborts, so a preparation that outlived one can tell and relaunch nothing.
  std::uint64_t aborts_ = 0;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace beaconry

namespace std {
template <>
struct is_error_code_enum<beaconry::RestartError> : true_type {};
}  // namespace std
