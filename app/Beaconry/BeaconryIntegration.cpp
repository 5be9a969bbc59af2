// BeaconryIntegration: the forwarding of usage events, failures and update outcomes to the SDK's
// session, the sharing and automatic-update switches, and the feedback window. The process's sessions
// are made in ZoetraBeaconry.cpp.
#include <QCoreApplication>

#include "Beaconry/FeedbackWindow.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "Beaconry/ZoetraDataControls.h"
#include "Beaconry/ZoetraFailure.h"
#include "Beaconry/ZoetraFeedbackView.h"
#include "Beaconry/ZoetraMorePanel.h"
#include "Beaconry/ZoetraSurveyCard.h"
#include "Integration/ZoetraIntegration.h"

namespace zoetra {

namespace {

// Connects the application's event sink and settings hooks to the SDK's session and updater.
// start() fills the hooks and has the sink forward events and failures; those arriving on another
// thread are posted to the executor's thread before the session sees them. A sharing change counts
// here at once through requested_, which withholds a category just turned off, while the session
// keeps its old preferences until its queue is flushed or the timeout passes. apply() then
// switches the session, unless a newer request has taken over.
beaconry::BeaconryValue sdkValue(const ZoetraEvent::Value& value) {
  return std::visit(
      [](const auto& v) -> beaconry::BeaconryValue {
        using T = std::decay_t<decltype(v)>;
        // The branch not taken is not compiled for that type, so toStdString() may stand here
        // although the other alternatives lack it.
        if constexpr (std::is_same_v<T, QString>) {
          return beaconry::BeaconryValue(v.toStdString());
        } else {
          return beaconry::BeaconryValue(v);
        }
      },
      value);
}

beaconry::EventCategory sdkCategory(ZoetraEvent::Category category) {
  return category == ZoetraEvent::Category::usage ? beaconry::EventCategory::usage
                                                  : beaconry::EventCategory::diagnostics;
}

}  // namespace

// The flush and the timer of one sharing request; whichever ends first cancels the other, and the
// request is applied once both have ended.
struct BeaconryIntegration::Race {
  bool flushEnded = false;
  bool timerEnded = false;
  // Cancelling can complete the flush inside the timer's own callback, so finish() may run twice
  // with both flags set; this lets only the first run through.
  bool applied = false;
  beaconry::MainExecutor::TimerId timer = 0;
  std::function<void()> cancelFlush;
};

BeaconryIntegration::BeaconryIntegration(BeaconrySession& session, FeedbackSessionModel& model,
                                         beaconry::UpdateSession& updates, ZoetraEventSink& sink,
                                         beaconry::MainExecutor& executor)
    : session_(session), model_(model), updates_(updates), sink_(sink), executor_(executor) {}

BeaconryIntegration::~BeaconryIntegration() {
  // The process's own integration ends after the application object; a widget must not outlive it.
  if (QCoreApplication::instance()) delete window_.data();
  // Views made later would reach a model that may be gone with this object.
  if (filledViews_) FeedbackWindow::contentFactory() = nullptr;
}

void BeaconryIntegration::start(const Environment& environment, bool alreadyInUse) {
  sink_.adoptExisting(alreadyInUse);
  if (!ZoetraEventSink::allowed(environment)) return;

  session_.start();

  // The hooks are set before the updater starts, so an outcome it reports while starting is not
  // missed. Once this object is gone an observation is still completed, so the updater is not left
  // waiting.
  updates_.observe = [this, alive = std::weak_ptr<const bool>(alive_)](
                         const beaconry::UpdateObservation& observation, beaconry::HookCompletion done) {
    if (alive.expired()) return done(nullptr);
    relay(observation, std::move(done));
  };
  updates_.prepareForRestart = [](beaconry::HookCompletion done) { done(nullptr); };
  updates_.start();

  publish();
  ZoetraIntegration::isConfigured() = session_.isConfigured();

  // Without the SDK's configuration the sink gets nothing to forward to, but the views and
  // switches below are filled all the same.
  if (session_.isConfigured()) {
    sink_.setForward([this](const ZoetraEvent& event) { record(event); });
    sink_.setForwardFailure([this](const QString& operation, const QString& domain, std::int64_t code) {
      forwardFailure(operation, domain, code);
    });
  }

  ZoetraIntegration::screen() = [this](const QString& name) { screen(name); };
  ZoetraIntegration::surveyCard() = [this]() -> QWidget* { return new ZoetraSurveyCard(model_); };
  ZoetraIntegration::morePanel() = [this]() -> QWidget* { return new ZoetraMorePanel(model_); };
  ZoetraIntegration::dataControls() = [this]() -> QWidget* { return new ZoetraDataControls(model_); };
  FeedbackWindow::contentFactory() = [this]() -> QWidget* { return new ZoetraFeedbackView(model_); };
  filledViews_ = true;
  ZoetraIntegration::showFeedback() = [this] { showFeedback(); };

  if (environmentValue(environment, QStringLiteral("ZOETRA_FEEDBACK_WINDOW")) == QLatin1String("1")) {
    executor_.post([this, alive = std::weak_ptr<const bool>(alive_)] {
      if (!alive.expired()) showFeedback();
    });
  }

  ZoetraIntegration::checkForUpdates() = [this] { updates_.checkForUpdates(); };
  ZoetraIntegration::setSharing() = [this](bool usage, bool diagnostics, const QString& from) {
    saveSharing(usage, diagnostics, from);
  };
  ZoetraIntegration::setAutomaticUpdates() = [this](bool on) { setAutomaticUpdates(on); };

  session_.markReady("window_shown");
}

// True means the work was posted and the caller must return; false means the caller is already on
// the executor's thread and goes on itself. Posted work enters the same method again, gets false
// and runs through.
bool BeaconryIntegration::onMain(std::function<void()> work) {
  if (executor_.isCurrent()) return false;
  executor_.post([alive = std::weak_ptr<const bool>(alive_), work = std::move(work)] {
    if (!alive.expired()) work();
  });
  return true;
}

// Judges by the choice that is asked for but not yet applied; with none pending, the session's own
// preferences decide. When usage goes off and diagnostics stays on, usage events are dropped here
// during the flush and failures still pass. While a change is being noted nothing is withheld,
// even if an earlier pending request turned that category off.
bool BeaconryIntegration::withheld(ZoetraEvent::Category category) const {
  if (!requested_ || notingChange_) return false;
  return category == ZoetraEvent::Category::usage ? !requested_->usage : !requested_->diagnostics;
}

void BeaconryIntegration::record(const ZoetraEvent& event) {
  // Exports report from their own threads; the session is main-thread only.
  if (onMain([this, event] { record(event); })) return;
  // Checked after the thread switch, so an event that had to be posted is judged by the choice
  // pending when it is handled.
  if (withheld(event.category())) return;
  BeaconrySession::Properties properties;
  for (const auto& [key, value] : event.properties()) properties.emplace(key.toStdString(), sdkValue(value));
  session_.capture(event.name().toStdString(), std::move(properties), sdkCategory(event.category()),
                   event.sampleRate().value_or(1.0));
}

void BeaconryIntegration::forwardFailure(const QString& operation, const QString& domain, std::int64_t code) {
  if (onMain([this, operation, domain, code] { forwardFailure(operation, domain, code); })) return;
  if (withheld(ZoetraEvent::Category::diagnostics)) return;
  const ZoetraFailure failure = ZoetraFailure::make(operation, domain, code);
  session_.captureError(failure.captured(),
                        {{"operation", beaconry::BeaconryValue(failure.operation.toStdString())}});
}

void BeaconryIntegration::screen(const QString& name) {
  if (withheld(ZoetraEvent::Category::usage)) return;
  session_.screen(name.toStdString());
}

void BeaconryIntegration::relay(const beaconry::UpdateObservation& observation,
                                beaconry::HookCompletion done) {
  // The outcome is carried over to UpdateStage by its raw value. One that UpdateStage does not
  // know is not recorded, but the hook is still completed.
  const auto stage = beaconry::fromRawValue<beaconry::UpdateStage>(
      beaconry::UpdateObservation::rawValue(observation.outcome));
  if (!stage) return done(nullptr);
  session_.recordDurably(beaconry::NativeEvent(beaconry::NativeEvent::UpdateObserved{
                             observation.attemptId, observation.targetBuild, *stage}),
                         std::move(done));
}

void BeaconryIntegration::publish() {
  const beaconry::CollectionPreferences preferences = session_.preferences();
  ZoetraIntegration::sharing() = {preferences.usage, preferences.diagnostics, preferences.hasChosen};
  ZoetraIntegration::automaticUpdates() = updates_.automaticChecks();
}

void BeaconryIntegration::saveSharing(bool usage, bool diagnostics, const QString& from,
                                      std::chrono::nanoseconds flushTimeout) {
  // The number keeps a late request from undoing a newer one. Request 1 turns usage off and waits
  // for its flush; request 2 turns it on again and is applied at once; when 1 ends, apply()
  // compares 1 with 2 and returns.
  const std::int64_t number = ++sharingRequest_;
  // Noted under the old choice, before anything switches.
  notingChange_ = true;
  sink_.note(ZoetraEvent::sharingChanged(usage, diagnostics, from));
  notingChange_ = false;
  ZoetraIntegration::sharing() = {usage, diagnostics, true};
  requested_ = Requested{usage, diagnostics};

  const beaconry::CollectionPreferences current = session_.preferences();
  // Only turning off something that is on has to wait. With usage on and diagnostics off, asking
  // for the reverse waits for the flush, while just adding diagnostics is applied at once.
  if (!((current.usage && !usage) || (current.diagnostics && !diagnostics))) {
    apply(number, usage, diagnostics);
    return;
  }
  // Something is turned off: what is queued gets up to the timeout to leave first.
  auto race = std::make_shared<Race>();
  auto finish = [this, race, number, usage, diagnostics, alive = std::weak_ptr<const bool>(alive_)] {
    if (!race->flushEnded || !race->timerEnded || race->applied || alive.expired()) return;
    race->applied = true;
    apply(number, usage, diagnostics);
  };
  // Started before the flush, because a flush that completes inside flushCollection() already
  // needs the timer's id to cancel it.
  race->timer = executor_.postAfter(flushTimeout, [race, finish] {
    race->timerEnded = true;
    // Cancelling makes the flush call its completion early. If that happens within this call, the
    // completion applies the request and finish() below does nothing; otherwise the request waits
    // for the completion.
    if (!race->flushEnded && race->cancelFlush) race->cancelFlush();
    finish();
  });
  auto cancel = session_.flushCollection([this, race, finish] {
    race->flushEnded = true;
    if (!race->timerEnded) {
      executor_.cancel(race->timer);
      race->timerEnded = true;
    }
    finish();
  });
  if (!race->flushEnded) race->cancelFlush = std::move(cancel);
}

void BeaconryIntegration::apply(std::int64_t number, bool usage, bool diagnostics) {
  if (number != sharingRequest_) return;
  // Read afresh, so a change to automatic updates made while the request waited is kept.
  beaconry::CollectionPreferences preferences = session_.preferences();
  preferences.usage = usage;
  preferences.diagnostics = diagnostics;
  preferences.hasChosen = true;
  // Comes before requested_ is cleared, so a category turned off stays withheld here until the
  // session has the new choice.
  session_.setPreferences(preferences);
  // The SDK now collects by the new choice itself.
  requested_.reset();
  publish();
}

void BeaconryIntegration::setAutomaticUpdates(bool on) {
  updates_.setAutomaticChecks(on);
  beaconry::CollectionPreferences preferences = session_.preferences();
  preferences.automaticUpdates = on;
  session_.setPreferences(preferences);
  publish();
}

void BeaconryIntegration::showFeedback() {
  // Made on first use and then kept. The window asks the content factory only in its constructor,
  // so the factory has to be filled by then.
  if (!window_) window_ = new FeedbackWindow;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

FeedbackWindow* BeaconryIntegration::window() const { return window_.data(); }

}  // namespace zoetra
