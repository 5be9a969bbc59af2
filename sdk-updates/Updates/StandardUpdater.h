// StandardUpdater: the updater behind the session: scheduled and requested checks of the signed feed,
// the user driver's choices, the download into the install root, the staged install and the
// relaunch into it.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Support/Clock.h"
#include "Updates/Updater.h"

namespace beaconry {

enum class UserChoice { install, later };

// What the person is asked. Called on the main thread; `reply` is called once, on the main thread.
class UpdateUserDriver {
 public:
  virtual ~UpdateUserDriver() = default;
  // An update was found: install it now, or later.
  virtual void updateFound(const AppcastItem& item, std::function<void(UserChoice)> reply) = 0;
  // It is downloaded and unpacked: relaunch into it now (install), or later.
  virtual void updateDownloaded(const AppcastItem& item, std::function<void(UserChoice)> reply) = 0;
};

// Answers "later" to everything: nothing downloads unasked.
class DeferringUserDriver final : public UpdateUserDriver {
 public:
  void updateFound(const AppcastItem&, std::function<void(UserChoice)> reply) override {
    reply(UserChoice::later);
  }
  void updateDownloaded(const AppcastItem&, std::function<void(UserChoice)> reply) override {
    reply(UserChoice::later);
  }
};

struct UpdaterOptions {
  MainExecutor* executor = nullptr;   // outlives the updater
  DefaultsStore* defaults = nullptr;  // outlives the updater; holds the time of the last check
  const Clock* clock = &Clock::system();
  std::string runningBuild;
  std::string systemVersion;
  // The bundle's public key entry (Base64 of 32 bytes).
  std::optional<std::string> publicKey;
  // The running executable; its folder must follow the install-root layout.
  std::filesystem::path executable = "/proc/self/exe";
  // The helper that waits for this process to end and starts the new build; beside the executable
  // when empty.
  std::filesystem::path relaunchHelper;
  // Asks the host to quit after the relaunch helper started.
  std::function<void()> quit;
  std::shared_ptr<UpdateUserDriver> userDriver = std::make_shared<DeferringUserDriver>();
  std::chrono::milliseconds requestTimeout{30'000};
  std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
  std::chrono::milliseconds resetDelay{1'000};
};

inline constexpr std::string_view lastCheckKey = "beaconry.updates.lastCheck";

// Main-thread object; the network and the install run on a worker thread of its own, whose results
// come back through the executor. Destroying it stops and joins the worker.
class StandardUpdater final : public Updater {
 public:
  StandardUpdater(UpdaterDelegate& delegate, UpdaterOptions options);
  ~StandardUpdater() override;

  void setAutomaticallyChecksForUpdates(bool on) override;
  void setAutomaticallyDownloadsUpdates(bool on) override { downloadsAutomatically_ = on; }
  void setSendsSystemProfile(bool on) override { sendsProfile_ = on; }
  std::error_code start() override;
  bool canCheckForUpdates() const override { return started_ && !busy_; }
  void resetUpdateCycleAfterShortDelay() override;

  void checkForUpdates();

 private:
  void schedule(std::chrono::nanoseconds delay);
  void scheduleFromLastCheck();
  void runCheck();
  void offered(const AppcastItem& item);
  void install(const AppcastItem& item);
  void installed(const AppcastItem& item);
  void relaunch(const AppcastItem& item);
  void finish(std::optional<std::error_code> abort);
  // Runs `work` on the worker, then `done` with its result on the executor while this updater lives.
  void onWorker(std::function<std::error_code()> work, std::function<void(std::error_code)> done);

  UpdaterDelegate& delegate_;
  UpdaterOptions options_;
  bool automatic_ = false;
  bool downloadsAutomatically_ = false;
  bool sendsProfile_ = false;
  bool started_ = false;
  bool busy_ = false;
  std::optional<MainExecutor::TimerId> timer_;
  std::array<std::uint8_t, 32> key_{};
  std::vector<AppcastItem> feedItems_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

class StandardUpdaterController final : public UpdaterController {
 public:
  StandardUpdaterController(UpdaterDelegate& delegate, UpdaterOptions options)
      : updater_(delegate, std::move(options)) {}
  Updater& updater() override { return updater_; }
  void checkForUpdates() override { updater_.checkForUpdates(); }

 private:
  StandardUpdater updater_;
};

// The factory the update session takes.
UpdaterControllerFactory standardUpdaterFactory(UpdaterOptions options);

}  // namespace beaconry
