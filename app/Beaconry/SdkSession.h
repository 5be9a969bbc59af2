// SdkSession: the application's SDK session over the SDK's own session object, and the factory that
// makes it for a configured build.
#pragma once

#include <memory>

#include "Analytics/DefaultsStore.h"
#include "Analytics/MainExecutor.h"
#include "Beaconry/BeaconrySession.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "Host/BundleInfo.h"
#include "Session/FeedbackSession.h"
#include "Support/HostEnvironment.h"

namespace zoetra {

// Main thread only, like the session it wraps; callbacks run on the session's executor.
class SdkSession final : public BeaconrySession {
 public:
  // `executor` is the one the session was made with.
  SdkSession(std::shared_ptr<beaconry::FeedbackSession> session,
             std::shared_ptr<beaconry::MainExecutor> executor);

  void start() override;
  bool isConfigured() const override;
  beaconry::CollectionPreferences preferences() const override;
  void setPreferences(const beaconry::CollectionPreferences& preferences) override;
  void capture(const std::string& name, Properties properties, beaconry::EventCategory category,
               double sampleRate) override;
  void captureError(const beaconry::CapturedError& error, Properties properties) override;
  void screen(const std::string& name) override;
  void markReady(const std::string& stage) override;
  void recordDurably(const beaconry::NativeEvent& event,
                     std::function<void(std::exception_ptr)> done) override;
  std::function<void()> flushCollection(std::function<void()> done) override;
  void stop(std::function<void()> done) override;

  beaconry::FeedbackSession& sdk() const { return *session_; }
  // Where the session's tasks resume.
  beaconry::MainExecutor& executor() const { return *executor_; }

 private:
  std::shared_ptr<beaconry::FeedbackSession> session_;
  std::shared_ptr<beaconry::MainExecutor> executor_;
};

namespace ZoetraBeaconry {

// Makes the SDK's session with the application's collection options; gives nothing when the bundle
// does not configure the SDK, so the caller keeps its stand-in. `bundle` and `host` outlive the
// factory.
SessionFactory sdkSessionFactory(
    const beaconry::BundleInfo& bundle, std::shared_ptr<beaconry::DefaultsStore> defaults,
    std::shared_ptr<beaconry::MainExecutor> executor,
    const beaconry::HostEnvironment& host = beaconry::HostEnvironment::process());

}  // namespace ZoetraBeaconry

}  // namespace zoetra
