// StandardUpdater: the check, download, install and relaunch flow.
#include "Updates/StandardUpdater.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Updates/AppcastFeed.h"
#include "Updates/UpdateConfiguration.h"
#include "Updates/UpdateFetch.h"
#include "Updates/UpdateInstall.h"

// Carries an update from a timer or a request through to the relaunch, as a chain in which each
// step starts the next. A check fetches the feed on the worker, the user driver is asked, the
// worker downloads, verifies and unpacks, the driver is asked again, and the relaunch switches
// builds and spawns the helper. The busy flag is set when a check begins and cleared when the
// chain ends, so one chain runs at a time. Worker results return through the executor, and
// callbacks test a weak pointer to the alive token so that they do nothing once the updater is
// gone.
extern char** environ;

namespace beaconry {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t maxFeedBytes = 1024 * 1024;

std::error_code code(UpdaterError error) { return make_error_code(error); }

// Returns 0 or an errno value. A write may take only part of the piece, so the loop drops what was
// taken and goes on: 10 bytes with 4 written leaves 6 for the next turn.
int writeAll(int fd, std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t written = ::write(fd, piece.data(), piece.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    piece.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Streams the enclosure to `file`, held to the announced length.
std::error_code download(const AppcastItem& item, const fs::path& file, const FetchRules& rules,
                         const std::atomic<bool>& stopping) {
  // O_TRUNC discards what an earlier attempt left under the same name, and O_NOFOLLOW makes the
  // open fail if that name is a symbolic link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return writeFailure(errno);
  std::uint64_t received = 0;
  FetchRules held = rules;
  // The announced length becomes the cap, so a longer body ends as tooLarge. A shorter one is only
  // noticed by comparing the received count after the fetch.
  held.maxBytes = item.length;
  const auto result = fetch(
      item.url, held,
      [&](std::string_view piece) {
        received += piece.size();
        return writeAll(fd, piece);
      },
      stopping);
  // Only a complete fetch is synced. errno is saved before close, which could overwrite it.
  const bool synced = result.outcome != FetchOutcome::ok || ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  switch (result.outcome) {
    case FetchOutcome::ok:
      if (!synced) return writeFailure(syncError);
      return received < item.length ? code(UpdaterError::downloadTruncated) : std::error_code();
    case FetchOutcome::tooLarge:
      return code(UpdaterError::downloadOverlong);
    case FetchOutcome::sinkFailed:
      return writeFailure(result.sinkError);
    default:
      return code(UpdaterError::downloadFailed);
  }
}

std::error_code fetchFeed(const std::string& url, const FetchRules& rules, const std::atomic<bool>& stopping,
                          std::vector<AppcastItem>& items) {
  std::string body;
  FetchRules feedRules = rules;
  // The body is gathered in memory, so this cap also bounds what a feed can make the process hold.
  feedRules.maxBytes = maxFeedBytes;
  const auto result = fetch(
      url, feedRules,
      [&](std::string_view piece) {
        body.append(piece);
        return 0;
      },
      stopping);
  switch (result.outcome) {
    case FetchOutcome::ok:
      break;
    case FetchOutcome::status:
      return code(UpdaterError::feedStatus);
    case FetchOutcome::tooLarge:
      return code(UpdaterError::feedTooLarge);
    default:
      return code(UpdaterError::feedUnreachable);
  }
  auto parsed = parseAppcast(body);
  if (auto* error = std::get_if<std::error_code>(&parsed)) return *error;
  // The caller's vector is written only here, so it stays untouched on every error path.
  items = std::move(std::get<std::vector<AppcastItem>>(parsed));
  return {};
}

}  // namespace

StandardUpdater::StandardUpdater(UpdaterDelegate& delegate, UpdaterOptions options)
    : delegate_(delegate), options_(std::move(options)) {
  // Options may carry an explicit null driver. Replacing it here lets the later steps call the
  // driver without a check.
  if (!options_.userDriver) options_.userDriver = std::make_shared<DeferringUserDriver>();
}

StandardUpdater::~StandardUpdater() {
  // The flag must be set before the join, because a running fetch is handed it as its signal to
  // stop, and the join waits for that work to return.
  stopping_ = true;
  if (timer_) options_.executor->cancel(*timer_);
  if (worker_.joinable()) worker_.join();
}

std::error_code StandardUpdater::start() {
  if (started_) return {};
  const auto key = options_.publicKey ? decodeUpdatePublicKey(*options_.publicKey) : std::nullopt;
  // A failure here leaves started_ false, so start can be called again once the key and the feed
  // address are there.
  if (!key || !delegate_.feedURLString(*this)) return code(UpdaterError::notStartable);
  key_ = *key;
  started_ = true;
  if (automatic_) scheduleFromLastCheck();
  return {};
}

void StandardUpdater::setAutomaticallyChecksForUpdates(bool on) {
  automatic_ = on;
  // Before start only the wish is recorded; start reads it and sets the first timer.
  if (!started_) return;
  if (on && !timer_) scheduleFromLastCheck();
  if (!on && timer_) {
    options_.executor->cancel(*timer_);
    timer_.reset();
  }
}

void StandardUpdater::resetUpdateCycleAfterShortDelay() {
  if (started_ && automatic_) schedule(options_.resetDelay);
}

void StandardUpdater::checkForUpdates() {
  if (canCheckForUpdates()) runCheck();
}

void StandardUpdater::schedule(std::chrono::nanoseconds delay) {
  // At most one timer is pending, so a new delay replaces the old one.
  if (timer_) options_.executor->cancel(*timer_);
  timer_ = options_.executor->postAfter(delay, [this, alive = std::weak_ptr<const bool>(alive_)] {
    if (alive.expired()) return;
    // This timer has fired, so its id is dropped before anything below can try to cancel it.
    timer_.reset();
    if (!automatic_) return;
    if (busy_) {
      // A chain is still open, perhaps waiting for an answer, so the check is put off by a whole
      // interval.
      schedule(options_.checkInterval);
    } else {
      runCheck();
    }
  });
}

void StandardUpdater::scheduleFromLastCheck() {
  const Date now = options_.clock->now();
  Date due = now;
  if (const auto last = options_.defaults->numbers(lastCheckKey); last && last->size() == 1) {
    if (const auto date = dateFromReferenceSeconds(last->front())) {
      due = *date + std::chrono::duration_cast<std::chrono::nanoseconds>(options_.checkInterval);
    }
  }
  // With a 24 hour interval, a check 20 hours ago gives a delay of 4 hours, and one 30 hours ago
  // gives zero. Without a usable stored time, due stays at now and the check is also immediate.
  schedule(due > now ? due - now : std::chrono::nanoseconds(0));
}

void StandardUpdater::onWorker(std::function<std::error_code()> work,
                               std::function<void(std::error_code)> done) {
  // Assigning to a std::thread that is still joinable ends the process, so the previous worker is
  // joined first. The work may use this updater because the destructor joins too, whereas the
  // posted result can outlive it and needs the alive test.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread(
      [this, work = std::move(work), done = std::move(done), alive = std::weak_ptr<const bool>(alive_)] {
        const auto result = work();
        options_.executor->post([alive, done, result] {
          if (!alive.expired()) done(result);
        });
      });
}

void StandardUpdater::runCheck() {
  busy_ = true;
  // Stored before the fetch, so a failed check counts as well and is not repeated at once on the
  // next start.
  options_.defaults->set(lastCheckKey, DefaultsNumbers{referenceSeconds(options_.clock->now())});
  // Replaces a pending timer, so a requested check also moves the next automatic one a full
  // interval away.
  if (automatic_) schedule(options_.checkInterval);
  const auto feed = delegate_.feedURLString(*this);
  if (!feed) {
    finish(code(UpdaterError::notStartable));
    return;
  }
  // Shared by both callbacks: the worker fills it, and the main thread reads it only after the
  // result was posted.
  auto items = std::make_shared<std::vector<AppcastItem>>();
  // The zero byte limit is a placeholder that fetchFeed and download each overwrite in their own
  // copy.
  const FetchRules rules{0, options_.requestTimeout};
  onWorker([this, url = *feed, rules, items] { return fetchFeed(url, rules, stopping_, *items); },
           [this, items](std::error_code error) {
             if (error) return finish(error);
             const auto chosen = chooseUpdate(*items, options_.runningBuild, options_.systemVersion);
             if (!chosen) return finish(code(UpdaterError::noUpdateFound));
             offered(*chosen);
           });
}

void StandardUpdater::offered(const AppcastItem& item) {
  delegate_.didFindValidUpdate(*this, item);
  options_.userDriver->updateFound(
      item, [this, alive = std::weak_ptr<const bool>(alive_), item](UserChoice choice) {
        if (alive.expired()) return;
        // Choosing later passes no error, so the chain ends without an abort reaching the
        // delegate.
        if (choice == UserChoice::later) return finish(std::nullopt);
        install(item);
      });
}

void StandardUpdater::install(const AppcastItem& item) {
  const auto root = InstallRoot::locate(options_.executable);
  if (!root) return finish(code(UpdaterError::installRootUnusable));
  const FetchRules rules{0, options_.requestTimeout};
  onWorker(
      [this, item, root = *root, rules]() -> std::error_code {
        std::error_code ignored;
        // A failure is ignored here because opening the file inside the missing folder then
        // reports it.
        fs::create_directory(root.downloads(), ignored);
        ::chmod(root.downloads().c_str(), 0700);
        // The feed parser accepts only builds that are a single plain path component, which keeps
        // this name inside the downloads folder.
        const fs::path file = root.downloads() / (item.versionString + ".download");
        auto result = download(item, file, rules, stopping_);
        // The signature is checked on the finished file before anything is unpacked. Each step
        // runs only while result holds no error, and the file is removed either way.
        if (!result && !verifyArchiveSignature(file, key_, item.signature)) {
          result = code(UpdaterError::signatureInvalid);
        }
        if (!result) result = installArchive(root, file, item.versionString);
        fs::remove(file, ignored);
        return result;
      },
      [this, item](std::error_code error) {
        if (error) return finish(error);
        installed(item);
      });
}

void StandardUpdater::installed(const AppcastItem& item) {
  delegate_.didDownloadUpdate(*this, item);
  options_.userDriver->updateDownloaded(
      item, [this, alive = std::weak_ptr<const bool>(alive_), item](UserChoice choice) {
        if (alive.expired()) return;
        // The unpacked build stays installed, but the current version is not switched.
        if (choice == UserChoice::later) return finish(std::nullopt);
        relaunch(item);
      });
}

void StandardUpdater::relaunch(const AppcastItem& item) {
  // Stays busy while the host prepares: a second download could otherwise replace what the held
  // relaunch is about to switch to.
  auto block = [this, alive = std::weak_ptr<const bool>(alive_), item,
                called = std::make_shared<bool>(false)] {
    // The host may keep this block and call it late or repeatedly; only the first call on a living
    // updater acts.
    if (alive.expired() || std::exchange(*called, true)) return;
    const auto root = InstallRoot::locate(options_.executable);
    if (!root) return finish(code(UpdaterError::installRootUnusable));
    // Must come before the spawn, since the path given to the helper runs through "current".
    if (const auto error = switchCurrent(*root, item.versionString)) return finish(error);
    const fs::path helper = options_.relaunchHelper.empty()
                                ? fs::canonical(options_.executable).parent_path() / "beaconry-relaunch"
                                : options_.relaunchHelper;
    const std::string pid = std::to_string(::getpid());
    const std::string next = (root->root / "current" / root->executable).string();
    char* arguments[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(pid.c_str()),
                         const_cast<char*>(next.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself instead of setting errno.
    if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, arguments, environ) != 0) {
      // Without the helper nothing would start again: go back to the running build.
      switchCurrent(*root, root->runningBuild);
      return finish(code(UpdaterError::installFailed));
    }
    busy_ = false;
    if (options_.quit) options_.quit();
    removeOlderVersions(*root, item.versionString, root->runningBuild);
  };
  // A true answer means the host took the block and runs it when ready; otherwise it runs right
  // away.
  if (!delegate_.shouldPostponeRelaunch(*this, item, block)) block();
}

void StandardUpdater::finish(std::optional<std::error_code> abort) {
  // Cleared before the delegate hears of the error, so the delegate can already request another
  // check from its callback.
  busy_ = false;
  if (abort) delegate_.didAbortWithError(*this, *abort);
}

UpdaterControllerFactory standardUpdaterFactory(UpdaterOptions options) {
  // The options are copied for each controller, so the factory can be called more than once; the
  // copies share one user driver.
  return [options = std::move(options)](UpdaterDelegate& delegate) -> std::unique_ptr<UpdaterController> {
    return std::make_unique<StandardUpdaterController>(delegate, options);
  };
}

}  // namespace beaconry
