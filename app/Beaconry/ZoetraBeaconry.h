// ZoetraBeaconry: the application's side of the SDK: the one SDK session and update session of the
// process, their start at launch, the forwarding of usage events, failures and update outcomes, the
// sharing and automatic-update switches, and the feedback window.
#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Analytics/MainExecutor.h"
#include "Base/Environment.h"
#include "Beaconry/BeaconrySession.h"
#include "Integration/ZoetraEventSink.h"
#include "Updates/UpdateSession.h"

class QDateTime;

namespace zoetra {

struct LaunchServices;
class FeedbackSessionModel;
class FeedbackWindow;

// The SDK's data folder and whether the SDK should move its older data into it.
struct SdkFolder {
  std::optional<std::filesystem::path> folder;  // absent: the SDK's own default folder
  bool migrate = false;
  friend bool operator==(const SdkFolder&, const SdkFolder&) = default;
};

// Wires one SDK session and one update session into the sink and ZoetraIntegration's hooks. Main
// thread; `record` and the failure forwarding may be called from any thread.
class BeaconryIntegration {
 public:
  static constexpr std::chrono::seconds kFlushTimeout{10};

  // All five outlive this object; `model` is the feedback and privacy side of `session`.
  BeaconryIntegration(BeaconrySession& session, FeedbackSessionModel& model, beaconry::UpdateSession& updates,
                      ZoetraEventSink& sink, beaconry::MainExecutor& executor);
  ~BeaconryIntegration();
  BeaconryIntegration(const BeaconryIntegration&) = delete;
  BeaconryIntegration& operator=(const BeaconryIntegration&) = delete;

  // The launch's SDK step. `alreadyInUse`: the welcome tour was finished before. Without the
  // environment's consent only the milestones are adopted.
  void start(const Environment& environment, bool alreadyInUse);

  void record(const ZoetraEvent& event);
  void forwardFailure(const QString& operation, const QString& domain, std::int64_t code);
  void screen(const QString& name);
  void relay(const beaconry::UpdateObservation& observation, beaconry::HookCompletion done);

  void saveSharing(bool usage, bool diagnostics, const QString& from,
                   std::chrono::nanoseconds flushTimeout = kFlushTimeout);
  void setAutomaticUpdates(bool on);
  void showFeedback();

  std::int64_t sharingRequest() const { return sharingRequest_; }
  FeedbackWindow* window() const;

 private:
  struct Race;
  void apply(std::int64_t number, bool usage, bool diagnostics);
  void publish();
  // Whether the newest sharing request turns `category` off while the SDK may still collect it.
  bool withheld(ZoetraEvent::Category category) const;
  // Runs `work` now on the executor's thread, else queues it there in call order.
  bool onMain(std::function<void()> work);

  BeaconrySession& session_;
  FeedbackSessionModel& model_;
  beaconry::UpdateSession& updates_;
  ZoetraEventSink& sink_;
  beaconry::MainExecutor& executor_;
  std::int64_t sharingRequest_ = 0;
  struct Requested {
    bool usage;
    bool diagnostics;
  };
  std::optional<Requested> requested_;
  bool notingChange_ = false;
  bool filledViews_ = false;
  QPointer<FeedbackWindow> window_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

namespace ZoetraBeaconry {

// The sink's environment gate on the process environment, read once.
bool reporting();
// The SDK's folder under `environment` and the user's `home`.
SdkFolder sdkFolder(const Environment& environment, const std::filesystem::path& home);
SdkFolder sdkFolder();

// Made once, on first use, on the main thread.
BeaconrySession& session();
// The feedback and privacy side of session(): over the SDK's session, or the stand-in's answers.
FeedbackSessionModel& feedbackModel();
beaconry::UpdateSession& updates();
BeaconryIntegration& integration();

// Makes the process's SDK session from its folder: by default the SDK's session when the bundle
// configures the SDK; when the factory gives nothing the session is an unconfigured stand-in. Set
// before the first use of session().
using SessionFactory = std::function<std::unique_ptr<BeaconrySession>(const SdkFolder& folder)>;
SessionFactory& sessionFactory();
// The person's choice before they made one.
beaconry::CollectionPreferences defaultPreferences();

void start(const QDateTime& launchedAt);
// Puts start and the two quitting steps into `services`; `quit` is the application's quit path,
// which the updater takes after it started the relaunch helper.
void install(LaunchServices& services, std::function<void()> quit);

}  // namespace ZoetraBeaconry

}  // namespace zoetra
