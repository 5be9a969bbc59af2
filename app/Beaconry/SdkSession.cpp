// The application's SDK session forwarding to the SDK's own session object.
#include "Beaconry/SdkSession.h"

#include "Beaconry/TaskEnds.h"
#include "Host/Task.h"

namespace zoetra {

// Forwards the application's session calls to the SDK's session, and makes that session from a
// bundle and a data folder. Preferences and lifecycle go to the session itself, while events,
// errors, screens and readiness go through its analytics object. Calls with a completion start a
// coroutine task and let whenEnded call back on the executor, which must be the one the session
// was made with.
SdkSession::SdkSession(std::shared_ptr<beaconry::FeedbackSession> session,
                       std::shared_ptr<beaconry::MainExecutor> executor)
    : session_(std::move(session)), executor_(std::move(executor)) {}

void SdkSession::start() { session_->start(); }

bool SdkSession::isConfigured() const { return session_->isConfigured(); }

beaconry::CollectionPreferences SdkSession::preferences() const { return session_->preferences(); }

void SdkSession::setPreferences(const beaconry::CollectionPreferences& preferences) {
  session_->setPreferences(preferences);
}

void SdkSession::capture(const std::string& name, Properties properties, beaconry::EventCategory category,
                         double sampleRate) {
  session_->analytics().capture(name, std::move(properties), category, std::nullopt, sampleRate);
}

void SdkSession::captureError(const beaconry::CapturedError& error, Properties properties) {
  session_->analytics().captureError(error, std::move(properties));
}

void SdkSession::screen(const std::string& name) { session_->analytics().screen(name); }

void SdkSession::markReady(const std::string& stage) { session_->analytics().markReady(stage); }

void SdkSession::recordDurably(const beaconry::NativeEvent& event,
                               std::function<void(std::exception_ptr)> done) {
  // `done` gets a null pointer on success and the task's error otherwise. It is called unchecked,
  // so it must not be empty.
  whenEnded(on(*executor_), session_->recordDurably(event), std::move(done));
}

// Returns a function that ends the wait early; `done` runs once, whichever comes first. If the
// caller gives up after 10 seconds, `done` runs then, and a flush ending at 12 seconds finds
// nothing left to call.
std::function<void()> SdkSession::flushCollection(std::function<void()> done) {
  // Cancelling ends the wait, not the flush: the session finishes it on its own.
  auto pending = std::make_shared<std::function<void()>>(std::move(done));
  // The exchange empties the shared slot before calling, so a repeated or nested finish does
  // nothing. There is no lock, so both routes must stay on the main thread.
  auto finish = [pending] {
    if (auto call = std::exchange(*pending, {})) call();
  };
  // A failed flush ends the wait like a finished one; its error is dropped.
  whenEnded(on(*executor_), session_->flushCollection(), [finish](std::exception_ptr) { finish(); });
  return finish;
}

// `done` runs even when storing fails, so an error cannot hold up quitting. It must not be empty.
void SdkSession::stop(std::function<void()> done) {
  // Quitting must not wait on the network: what is collected is stored, not sent.
  whenEnded(on(*executor_), session_->stopAndPersist(0),
            [done = std::move(done)](std::exception_ptr) { done(); });
}

namespace ZoetraBeaconry {

SessionFactory sdkSessionFactory(const beaconry::BundleInfo& bundle,
                                 std::shared_ptr<beaconry::DefaultsStore> defaults,
                                 std::shared_ptr<beaconry::MainExecutor> executor,
                                 const beaconry::HostEnvironment& host) {
  // The lambda copies its shared pointers into each session it makes, so the factory can be called
  // again.
  return [&bundle, &host, defaults = std::move(defaults),
          executor = std::move(executor)](const SdkFolder& folder) -> std::unique_ptr<BeaconrySession> {
    const beaconry::CollectionOptions options(defaultPreferences(), beaconry::SessionPolicy::inactivity(30),
                                              true, true,
                                              beaconry::DeviceProfileMode::attachToEventsAndPerson);
    auto session = beaconry::FeedbackSession::create(host, bundle, defaults, executor, false,
                                                     beaconry::LifecycleOptions::all, folder.folder,
                                                     folder.migrate, options);
    // The check comes before wrapping, so a session that is not configured is released here and
    // never reaches an SdkSession.
    if (!session->isConfigured()) return nullptr;
    return std::make_unique<SdkSession>(std::move(session), executor);
  };
}

}  // namespace ZoetraBeaconry

}  // namespace zoetra
