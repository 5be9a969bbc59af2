// UpdateSession: settings, the framework's callbacks, the observation queue, the restart preparation
// and the attempt marker.
#include "Updates/UpdateSession.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <vector>

#include "Support/Errors.h"

namespace beaconry {
namespace {

// Connects the updater framework to the host app: updater callbacks become status texts and
// observations, and a relaunch waits until the host has prepared for it. Observations form a chain
// of Tasks on the executor, each delivered after the one before has ended. An installation runs
// from requestInstallation through the host's prepareForRestart to a flushed marker, then the end
// of the chain, then the relaunch handler. In the next run appReady compares that marker with the
// current build and reports the update as installed. State is kept without locks, so host
// completions return through the executor, and posted work first checks that the session still
// exists.
constexpr const char* notConfigured = "Updates are not configured in this build.";

class RestartCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "UpdateSession.RestartError"; }
  std::string message(int value) const override {
    return value == static_cast<int>(RestartError::markerNotSaved) ? "Could not save update recovery state."
                                                                   : "Restart error " + std::to_string(value);
  }
};

// Links an update attempt across the relaunch: written before the handler runs, read by appReady
// in the next run.
struct Marker {
  Uuid attemptId;
  std::string targetBuild;
  double createdAt = 0;
};

// Compact, in field order. Throws EncodingError::invalidValue for a build text that is not UTF-8.
std::string encodeMarker(const Marker& marker) {
  nlohmann::ordered_json object;
  object["attemptId"] = marker.attemptId.text();
  object["targetBuild"] = marker.targetBuild;
  object["createdAt"] = marker.createdAt;
  try {
    return object.dump();
  } catch (const nlohmann::json::exception& failure) {
    raise(EncodingError::invalidValue, failure.what());
  }
}

std::optional<Marker> decodeMarker(std::string_view bytes) {
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so counts as no marker.
  const auto object = nlohmann::json::parse(bytes, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const auto attempt = object.find("attemptId");
  const auto build = object.find("targetBuild");
  const auto created = object.find("createdAt");
  // Types are checked before get, which throws on a mismatch. Any JSON number will do for
  // createdAt.
  if (attempt == object.end() || !attempt->is_string() || build == object.end() || !build->is_string() ||
      created == object.end() || !created->is_number()) {
    return std::nullopt;
  }
  const auto id = Uuid::parse(attempt->get<std::string>());
  if (!id) return std::nullopt;
  return Marker{*id, build->get<std::string>(), created->get<double>()};
}

}  // namespace

// One queued delivery: waiters run on the executor once it has finished.
struct UpdateSession::Task {
  bool done = false;
  std::vector<std::function<void()>> waiters;

  // After the delivery has finished the waiter runs at once, inside this call. Nothing here is
  // locked, so both methods belong on the executor.
  void whenDone(std::function<void()> waiter) {
    if (done) {
      waiter();
    } else {
      waiters.push_back(std::move(waiter));
    }
  }
  void finish() {
    done = true;
    // done is set and the list moved out before any waiter runs, so a waiter that calls whenDone
    // runs its own at once instead of growing the list being walked.
    for (auto& waiter : std::exchange(waiters, {})) waiter();
  }
};

std::string_view UpdateObservation::rawValue(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::available:
      return "available";
    case Outcome::downloaded:
      return "downloaded";
    case Outcome::installRequested:
      return "installRequested";
    case Outcome::installed:
      return "installed";
    case Outcome::failed:
      return "failed";
    case Outcome::deferred:
      return "deferred";
  }
  return "failed";
}

// Error categories compare by address, so every RestartError code must share this one object.
const std::error_category& restartErrorCategory() noexcept {
  static const RestartCategory category;
  return category;
}

std::error_code make_error_code(RestartError e) noexcept {
  return {static_cast<int>(e), restartErrorCategory()};
}

// Stored settings are read once here. A missing or unknown channel text falls back to stable, and
// automatic checks are off until switched on.
UpdateSession::UpdateSession(std::optional<UpdateConfiguration> configuration, DefaultsStore& defaults,
                             MainExecutor& executor, UpdaterControllerFactory makeController,
                             const Clock& clock)
    : status_(notConfigured),
      automaticChecks_(defaults.boolean(automaticKey).value_or(false)),
      channel_(
          UpdateConfiguration::channel(defaults.text(channelKey).value_or("")).value_or(Channel::stable)),
      configuration_(std::move(configuration)),
      defaults_(defaults),
      executor_(executor),
      makeController_(std::move(makeController)),
      clock_(clock),
      attempt_(Uuid::random()) {
  // This default completes at once, so the observation chain keeps moving when the host sets no
  // hook.
  observe = [](const UpdateObservation&, HookCompletion done) { done(nullptr); };
}

UpdateSession::~UpdateSession() = default;

// The posted step holds only a weak token and is skipped if the session has ended before the
// executor reaches it.
void UpdateSession::later(std::function<void(UpdateSession&)> step) {
  executor_.post([this, alive = Alive(alive_), step = std::move(step)] {
    if (!alive.expired()) step(*this);
  });
}

// Wraps a step as a completion the host may call more than once: only the first call counts.
HookCompletion UpdateSession::onExecutor(std::function<void(UpdateSession&, std::exception_ptr)> step) {
  auto called = std::make_shared<std::atomic<bool>>(false);
  return [this, alive = Alive(alive_), called, step = std::move(step)](std::exception_ptr failure) {
    if (called->exchange(true) || alive.expired()) return;
    executor_.post([this, alive, step, failure] {
      // Tested again because the session may end between the completion and its turn on the
      // executor.
      if (!alive.expired()) step(*this, failure);
    });
  };
}

// Does nothing once a controller exists. A failed start drops the controller again, so a later
// call can retry.
void UpdateSession::start() {
  if (!configuration_ || controller_) return;
  controller_ = makeController_ ? makeController_(*this) : nullptr;
  if (controller_) {
    Updater& updater = controller_->updater();
    updater.setAutomaticallyChecksForUpdates(automaticChecks());
    updater.setAutomaticallyDownloadsUpdates(false);
    updater.setSendsSystemProfile(false);
    if (!updater.start()) {
      status_.set("Ready to check for updates.");
      return;
    }
  }
  controller_.reset();
  status_.set("The updater could not start. Check this build's configuration.");
}

void UpdateSession::checkForUpdates() {
  if (!controller_) {
    status_.set(notConfigured);
  } else if (controller_->updater().canCheckForUpdates()) {
    controller_->checkForUpdates();
  } else {
    status_.set("An update check or installation is already in progress.");
  }
}

void UpdateSession::setAutomaticChecks(bool on) {
  automaticChecks_.set(on);
  defaults_.setBoolean(automaticKey, on);
  // Without a controller the choice is still saved, and start applies it later.
  if (controller_) controller_->updater().setAutomaticallyChecksForUpdates(on);
}

void UpdateSession::setChannel(Channel channel) {
  channel_.set(channel);
  defaults_.setText(channelKey, std::string(UpdateConfiguration::rawValue(channel)));
  // feedURLString reads the channel on each call, so only the timing of the next automatic check
  // needs a nudge here.
  if (automaticChecks() && controller_) controller_->updater().resetUpdateCycleAfterShortDelay();
}

std::optional<std::string> UpdateSession::feedURLString(Updater&) {
  if (!configuration_) return std::nullopt;
  return configuration_->feed(channel());
}

void UpdateSession::didFindValidUpdate(Updater&, const AppcastItem& item) {
  // A found update begins a new attempt; its later observations carry this id until another update
  // is found.
  attempt_ = Uuid::random();
  targetBuild_ = item.versionString;
  status_.set("Build " + item.versionString + " is available.");
  queue(UpdateObservation::Outcome::available);
}

void UpdateSession::didDownloadUpdate(Updater&, const AppcastItem& item) {
  targetBuild_ = item.versionString;
  status_.set("Update downloaded. Your app is still running.");
  queue(UpdateObservation::Outcome::downloaded);
}

bool UpdateSession::shouldPostponeRelaunch(Updater&, const AppcastItem& item,
                                           std::function<void()> relaunch) {
  requestInstallation(item.versionString, std::move(relaunch));
  // True makes the updater wait: the relaunch happens only when the stored handler is called,
  // after the host's preparation.
  return true;
}

void UpdateSession::didAbortWithError(Updater&, const std::error_code& error) {
  // Finding nothing newer is an ordinary end, so it leaves any pending restart alone and queues no
  // observation.
  if (error == make_error_code(UpdaterError::noUpdateFound)) {
    status_.set("No compatible newer update is available.");
    return;
  }
  pendingRestart_.set(false);
  installHandler_ = nullptr;
  // Preparations already under way hold the earlier count, and storeMarkerAndCommit gives up when
  // the two differ.
  ++aborts_;
  later([](UpdateSession& session) {
    if (const auto recover = session.recoverAfterFailedRestart) recover([] {});
  });
  status_.set("The update did not complete. You can retry from Check for Updates.");
  queue(UpdateObservation::Outcome::failed);
}

void UpdateSession::requestInstallation(std::string targetBuild, std::function<void()> installHandler) {
  targetBuild_ = std::move(targetBuild);
  installHandler_ = std::move(installHandler);
  pendingRestart_.set(true);
  resumeInstallation();
}

void UpdateSession::resumeInstallation() {
  // Without a hook the handler stays stored, and calling this again once one is set goes ahead.
  // preparing_ keeps a second preparation from starting beside the first.
  if (!installHandler_ || !prepareForRestart || preparing_) return;
  preparing_ = true;
  // The hook and the handler as they are now: a later relaunch request replaces the stored handler,
  // not the one this preparation commits to.
  later([prepare = prepareForRestart, handler = installHandler_, aborts = aborts_](UpdateSession& session) {
    prepare(session.onExecutor([handler, aborts](UpdateSession& session, std::exception_ptr failure) {
      if (failure) {
        session.deferRestart(failure);
      } else {
        session.storeMarkerAndCommit(handler, aborts);
      }
    }));
  });
}

void UpdateSession::storeMarkerAndCommit(std::function<void()> handler, std::uint64_t aborts) {
  // An abort while the host prepared means the framework gave the update up: neither a marker nor a
  // relaunch may follow.
  if (aborts != aborts_) {
    preparing_ = false;
    return;
  }
  std::string bytes;
  try {
    bytes = encodeMarker(Marker{attempt_, targetBuild_, referenceSeconds(clock_.now())});
  } catch (...) {
    deferRestart(std::current_exception());
    return;
  }
  defaults_.set(markerKey, DefaultsData(std::move(bytes)));
  // The marker must be on record before the relaunch, since the handler may end the process; if it
  // cannot be saved, the restart is deferred.
  if (!defaults_.flush()) {
    deferRestart(std::make_exception_ptr(std::system_error(make_error_code(RestartError::markerNotSaved))));
    return;
  }
  queue(UpdateObservation::Outcome::installRequested);
  const auto commit = [this, alive = Alive(alive_), handler, aborts] {
    if (alive.expired()) return;
    // Compared a second time because waiting for the observations may take long enough for an
    // abort to arrive.
    if (aborts != aborts_) {
      preparing_ = false;
      return;
    }
    installHandler_ = nullptr;
    preparing_ = false;
    // Last: the handler installs and relaunches, and may end this session.
    handler();
  };
  // This is the newest delivery, so its end means that all earlier ones have ended too, and the
  // relaunch cuts none of them short.
  if (observationTask_) {
    observationTask_->whenDone(commit);
  } else {
    commit();
  }
}

// The host's recovery hook, if set, completes before the status and observation follow. The
// install handler is not cleared here, so resumeInstallation can try again.
void UpdateSession::deferRestart(std::exception_ptr failure) {
  const auto finish = [failure](UpdateSession& session) {
    session.status_.set("Restart deferred: " + userText(failure) +
                        " Finish your work, then retry installation.");
    session.queue(UpdateObservation::Outcome::deferred);
    // Cleared only after recovery, so no new preparation can overlap it.
    session.preparing_ = false;
  };
  if (const auto recover = recoverAfterFailedRestart) {
    const auto done = onExecutor([finish](UpdateSession& session, std::exception_ptr) { finish(session); });
    recover([done] { done(nullptr); });
  } else {
    finish(*this);
  }
}

void UpdateSession::queue(UpdateObservation::Outcome outcome) {
  if (targetBuild_.empty()) return;
  // Copied now, so a later update that changes the attempt or the build does not alter an
  // observation still waiting.
  const UpdateObservation observation{attempt_, targetBuild_, outcome};
  auto task = std::make_shared<Task>();
  // The new task becomes the chain's end and waits for the former one: "downloaded" is handed over
  // only after "available" has completed.
  auto previous = std::exchange(observationTask_, task);
  executor_.post([this, alive = Alive(alive_), previous = std::move(previous), task, observation] {
    const auto deliver = [this, alive, task, observation] {
      // The hook is looked up at delivery, not at queuing. If it or the session is gone, the task
      // still finishes, or its waiters would never run.
      const auto hook = alive.expired() ? Observe{} : observe;
      if (!hook) {
        task->finish();
        return;
      }
      // A failed delivery is not retried; the next one waits only for this one to end.
      auto called = std::make_shared<std::atomic<bool>>(false);
      hook(observation, [&executor = executor_, task, called](std::exception_ptr) {
        // Finishing goes through the executor because the host may complete on another thread and
        // Task has no lock.
        if (!called->exchange(true)) executor.post([task] { task->finish(); });
      });
    };
    if (previous) {
      previous->whenDone(deliver);
    } else {
      deliver();
    }
  });
}

// Waits for the deliveries queued up to this call; later ones are not included. With nothing
// outstanding, done runs before this returns.
void UpdateSession::persistObservations(std::function<void()> done) {
  if (!observationTask_ || observationTask_->done) {
    done();
  } else {
    observationTask_->whenDone(std::move(done));
  }
}

void UpdateSession::appReady(std::string currentBuild, std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  const auto bytes = defaults_.data(markerKey);
  const auto marker = bytes ? decodeMarker(*bytes) : std::nullopt;
  // A marker for another build is left stored: if it names "42" and the app still runs "41",
  // nothing is reported.
  if (!marker || marker->targetBuild != currentBuild) {
    finish();
    return;
  }
  const auto hook = observe;
  const auto settle = [this, alive = Alive(alive_), currentBuild, finish](std::exception_ptr failure) {
    if (!alive.expired()) {
      // The marker stays after a failed delivery, so the next appReady reports the same attempt
      // again and the hook may see its id more than once.
      if (failure) {
        status_.set("Updated; outcome remains saved for retry.");
      } else {
        defaults_.remove(markerKey);
        status_.set("Updated to build " + currentBuild + ".");
      }
    }
    // Runs even if the session has ended, so the caller's done is not lost.
    finish();
  };
  if (!hook) {
    settle(nullptr);
    return;
  }
  auto called = std::make_shared<std::atomic<bool>>(false);
  // Uses the id saved in the marker; attempt_ was drawn afresh when this session was constructed.
  hook(UpdateObservation{marker->attemptId, marker->targetBuild, UpdateObservation::Outcome::installed},
       [&executor = executor_, called, settle](std::exception_ptr failure) {
         if (!called->exchange(true)) executor.post([settle, failure] { settle(failure); });
       });
}

}  // namespace beaconry
