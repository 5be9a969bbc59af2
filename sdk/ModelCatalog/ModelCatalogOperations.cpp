// ModelCatalog's operations: install with its progress and events, cancel, ensureInstalled, uninstall
// and the removal of a model under its install lock.
#include <algorithm>
#include <system_error>

#include "ModelCatalog/FileLock.h"
#include "ModelCatalog/ModelCatalog.h"
#include "Support/Errors.h"
#include "Support/Uuid.h"

namespace fs = std::filesystem;

namespace beaconry {

namespace {

// Runs the catalogue's changes to installed models and keeps the state it shows in step with them.
// install registers a task under mutex_, lets the downloader work with that lock released, and
// turns the outcome into a state, an event and a result for callers who joined. Meanwhile the
// downloader calls back into progressed and freshModel, and cancel reaches it through the task's
// stop source. uninstall refuses while a task exists, then calls remove, which works under the
// model's lock file. Observers are notified only after mutex_ is released.
double fraction(std::int64_t part, std::int64_t whole, double whenEmpty) {
  if (whole < 1) return whenEmpty;
  return std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

// The caller holds mutex_. State, task and resumed bytes change together, so a later install of
// the slug starts anew instead of joining a finished task.
void ModelCatalog::finishLocked(const std::string& slug, const std::optional<ModelState>& state) {
  setStateLocked(slug, state);
  tasks_.erase(slug);
  resumedBytes_.erase(slug);
}

// The first caller for a slug does the work on its own thread and blocks until it ends; callers
// who arrive meanwhile wait for the same receipt or exception.
ModelReceipt ModelCatalog::install(const std::string& slug) {
  ModelManifest::Model model;
  std::promise<ModelReceipt> promise;
  std::stop_token stop;
  std::chrono::nanoseconds start{};
  {
    std::unique_lock lock(mutex_);
    if (const auto running = tasks_.find(slug); running != tasks_.end()) {
      // The future is copied and the lock released before waiting: the installing thread needs
      // mutex_ to finish, so waiting with it held would deadlock.
      const std::shared_future<ModelReceipt> result = running->second.result;
      ++joinedInstalls_;
      lock.unlock();
      return result.get();
    }
    const auto found = manifest_ ? std::find_if(manifest_->models.begin(), manifest_->models.end(),
                                                [&](const ModelManifest::Model& m) { return m.slug == slug; })
                                 : std::vector<ModelManifest::Model>::iterator{};
    if (!manifest_ || found == manifest_->models.end() || !supports(found->family)) {
      throw ModelInstallError::notOffered();
    }
    // A copy, because freshModel may replace manifest_ while the download runs.
    model = *found;
    start = events_.clock().continuous();
    const std::int64_t staged = stagedBytes(model);
    if (staged < 1) {
      resumedBytes_.erase(slug);
      setStateLocked(slug, ModelState::downloading(0.0));
    } else {
      resumedBytes_.insert_or_assign(slug, staged);
      // With 300 of 1,200 bytes already staged, the state starts as resuming at 0.25.
      setStateLocked(slug, ModelState::resuming(fraction(staged, model.totalBytes(), 0.0)));
    }
    // Stored before the installation id is asked for, which may wait: a second caller meanwhile
    // must join this install, not start another that meets its lock as busy.
    Task task{promise.get_future().share(), {}};
    // Taken before the task moves into the map. The token shares its stop state with the stored
    // source, so cancel still reaches this install.
    stop = task.stop.get_token();
    tasks_.insert_or_assign(slug, std::move(task));
  }
  notify(1);
  events_.capture(ModelEvents::startedName, model, {{"bytes", model.totalBytes()}});

  const auto endWith = [&](const std::optional<ModelState>& state) {
    {
      const std::lock_guard lock(mutex_);
      finishLocked(slug, state);
    }
    notify(1);
  };
  try {
    std::optional<std::string> installationId;
    if (const auto session = session_.lock()) installationId = session->installationIdentifier();
    ModelReceipt receipt = downloader_.install(
        model, installationId, [this, &slug] { return freshModel(slug); },
        [this, &slug](const ModelInstallProgress& progress) { progressed(slug, progress); }, stop);
    events_.completed(model, model.totalBytes(), start);
    // The task is erased before the promise is fulfilled, so a caller woken by the result does not
    // meet the finished task again.
    endWith(std::nullopt);
    promise.set_value(receipt);
    return receipt;
  } catch (const ModelInstallError& error) {
    events_.failed(model, model.totalBytes(), start, error.code());
    if (error.kind() == ModelInstallError::Kind::insufficientSpace) {
      endWith(ModelState::insufficientSpace(error.bytesNeeded()));
    } else if (error.kind() == ModelInstallError::Kind::busy) {
      // The install lock was held elsewhere, which says nothing about this model, so no failed
      // state is set although the event is sent.
      endWith(std::nullopt);
    } else {
      endWith(ModelState::failed(error));
    }
    promise.set_exception(std::current_exception());
    throw;
  } catch (const std::system_error& error) {
    // Cancellation is not a failure: it sends no failed event and sets no failed state, and joined
    // callers receive the same exception.
    if (!isCancellation(error)) {
      events_.failed(model, model.totalBytes(), start, "storage");
      endWith(ModelState::failed(ModelInstallError::storage()));
      promise.set_exception(std::make_exception_ptr(ModelInstallError::storage()));
      throw ModelInstallError::storage();
    }
    endWith(std::nullopt);
    promise.set_exception(std::current_exception());
    throw;
  } catch (...) {
    events_.failed(model, model.totalBytes(), start, "storage");
    endWith(ModelState::failed(ModelInstallError::storage()));
    promise.set_exception(std::make_exception_ptr(ModelInstallError::storage()));
    throw ModelInstallError::storage();
  }
}

// Only requests the stop and returns; the installing thread cleans up once the downloader notices.
// A slug without a task is ignored.
void ModelCatalog::cancel(const std::string& slug) {
  const std::lock_guard lock(mutex_);
  if (const auto running = tasks_.find(slug); running != tasks_.end()) running->second.stop.request_stop();
}

void ModelCatalog::progressed(const std::string& slug, const ModelInstallProgress& progress) {
  {
    const std::lock_guard lock(mutex_);
    const auto state = activity_.find(slug);
    // Reports that arrive after their install ended find no task and change nothing.
    if (!tasks_.contains(slug) || state == activity_.end()) return;
    const ModelState::Kind kind = state->second.kind();
    if (kind == ModelState::Kind::resuming) {
      // With 300 bytes staged, a report of 300 keeps the resuming state and 301 switches to
      // downloading. A full count skips this test, so the state can still reach verifying.
      if (progress.received < progress.total) {
        const auto resumed = resumedBytes_.find(slug);
        if (resumed != resumedBytes_.end() ? resumed->second >= progress.received : progress.received <= 0)
          return;
      }
      resumedBytes_.erase(slug);
    } else if (kind != ModelState::Kind::downloading) {
      // Reports may arrive out of order, so a late one must not turn verifying back into
      // downloading.
      return;
    }
    setStateLocked(slug, progress.received < progress.total
                             ? ModelState::downloading(fraction(progress.received, progress.total, 1.0))
                             : ModelState::verifying());
  }
  notify(1);
}

// Gives the downloader a current manifest entry during an install. Only an answer from the network
// counts; it replaces manifest_ even if the slug is no longer in it. The fetch runs before mutex_
// is taken, so it does not hold up other callers.
std::optional<ModelManifest::Model> ModelCatalog::freshModel(const std::string& slug) {
  const std::optional<FetchedManifest> answer = manifests_.fetch();
  if (!answer || answer->source != ManifestSource::network) return std::nullopt;
  const std::lock_guard lock(mutex_);
  manifest_ = answer->manifest;
  for (const auto& model : manifest_->models) {
    if (model.slug == slug) return model;
  }
  return std::nullopt;
}

// Installs one model after another and collects failures by slug, so one failed install does not
// keep the next from being tried.
std::map<std::string, ModelInstallError> ModelCatalog::ensureInstalled(const ModelInstallFilter& filter) {
  if (usesBuiltInDefaults()) refresh();
  std::vector<std::string> slugs = filter.slugList;
  if (filter.kind == ModelInstallFilter::Kind::atInstall) {
    slugs.clear();
    for (const auto& entry : entries()) {
      if (entry.installsAtInstall && entry.isOffered) slugs.push_back(entry.slug);
    }
  }
  std::map<std::string, ModelInstallError> failures;
  for (const auto& slug : slugs) {
    reload();
    const std::optional<ModelEntry> found = entry(slug);
    if (!found) {
      failures.insert_or_assign(slug, ModelInstallError::notOffered());
      continue;
    }
    const ModelState::Kind kind = found->state.kind();
    // An unsupported model is skipped silently, while a slug without an entry counts as a failure.
    if (kind == ModelState::Kind::installed || kind == ModelState::Kind::installedUnverified ||
        kind == ModelState::Kind::unsupported) {
      continue;
    }
    try {
      install(slug);
    } catch (const ModelInstallError& error) {
      failures.insert_or_assign(slug, error);
    } catch (...) {
      // install passes cancellation on as std::system_error, which the handler above does not
      // match, so it is recorded here.
      failures.insert_or_assign(slug, ModelInstallError::cancelled());
    }
  }
  return failures;
}

void ModelCatalog::uninstall(const std::string& slug) {
  {
    const std::lock_guard lock(mutex_);
    if (tasks_.contains(slug)) throw ModelInstallError::busy();
  }
  // Held back until the activity is cleared and observers are told, so a failed removal also
  // leaves the entries rebuilt.
  std::exception_ptr failure;
  try {
    remove(slug, store_);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    activity_.erase(slug);
    rebuildLocked();
  }
  notify(1);
  if (failure) std::rethrow_exception(failure);
}

void ModelCatalog::remove(const std::string& slug, const ModelStore& store, const TrashRemover& removeTrash) {
  const fs::path folder = store.resolve(slug);
  std::optional<FileLock> lock;
  try {
    // The same lock file that ModelDownloader::install takes, so a removal and an install of one
    // slug exclude each other, across processes too.
    lock = FileLock::tryAcquire(store.modelsRoot() / ".locks" / (slug + ".lock"));
  } catch (...) {
    throw ModelInstallError::storage();
  }
  if (!lock) throw ModelInstallError::busy();

  const ModelLeases leases = store.leases(slug);
  // Checked after the lock is held and before anything is moved; a leased model stays where it is.
  if (leases.inUse()) throw ModelInstallError::inUse();
  leases.sweep();

  std::error_code missing;
  // Looks at the link itself, so a dangling symlink still counts as present. With nothing there,
  // removal succeeds without doing anything.
  if (!fs::exists(fs::symlink_status(folder, missing))) return;
  try {
    const fs::path staging = store.modelsRoot() / ".staging";
    fs::create_directories(staging);
    // The model leaves the root in one rename before any of its files is deleted, so no reader ever
    // sees a half-deleted model under its slug.
    const fs::path trash = staging / (slug + ".deleting." + Uuid::random().lowercaseText());
    if (::rename(folder.c_str(), trash.c_str()) != 0) throw ModelInstallError::storage();
    if (removeTrash) {
      removeTrash(trash);
    } else {
      fs::remove_all(trash);
    }
  } catch (const ModelInstallError&) {
    throw;
  } catch (...) {
    // If deletion fails after the rename, the slug is already free and the remains lie under
    // .staging.
    throw ModelInstallError::storage();
  }
}

}  // namespace beaconry
