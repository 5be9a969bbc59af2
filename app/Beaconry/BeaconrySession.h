// BeaconrySession: what the application's SDK side asks of the SDK's session, so the start-up, the
// forwarding and the switches can run over the SDK's session or over a stand-in.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Client/CollectionPreferences.h"
#include "ErrorCapture/ErrorCapture.h"
#include "Host/Published.h"
#include "Models/BeaconryValue.h"
#include "Models/EventEnumerations.h"
#include "Models/NativeEvent.h"

namespace zoetra {

// Main thread only.
class BeaconrySession {
 public:
  using Properties = beaconry::BeaconryValue::Object;

  virtual ~BeaconrySession() = default;

  // Starts once, with no launch time of ours: the session measures from the process start.
  virtual void start() = 0;
  virtual bool isConfigured() const = 0;
  virtual beaconry::CollectionPreferences preferences() const = 0;
  // Saves the choice and switches collection to match at once.
  virtual void setPreferences(const beaconry::CollectionPreferences& preferences) = 0;

  virtual void capture(const std::string& name, Properties properties, beaconry::EventCategory category,
                       double sampleRate) = 0;
  virtual void captureError(const beaconry::CapturedError& error, Properties properties) = 0;
  virtual void screen(const std::string& name) = 0;
  virtual void markReady(const std::string& stage) = 0;
  // `done` gets nothing once the event is written, or the failure.
  virtual void recordDurably(const beaconry::NativeEvent& event,
                             std::function<void(std::exception_ptr)> done) = 0;
  // Delivers what is queued; `done` is called once when that work has ended, also after the returned
  // cancel action was called (then early).
  virtual std::function<void()> flushCollection(std::function<void()> done) = 0;
  // The last step of quitting; `done` is called once.
  virtual void stop(std::function<void()> done) = 0;
};

// A session without the SDK's configuration: it keeps the person's choice in memory and sends
// nothing. Stands in until the process has the SDK's session.
class UnconfiguredSession final : public BeaconrySession {
 public:
  explicit UnconfiguredSession(beaconry::CollectionPreferences preferences) : preferences_(preferences) {}

  void start() override {}
  bool isConfigured() const override { return false; }
  beaconry::CollectionPreferences preferences() const override { return preferences_.get(); }
  // Tells the subscribers like the SDK's session does: before the new choice is stored.
  void setPreferences(const beaconry::CollectionPreferences& preferences) override {
    preferences_.set(preferences);
  }
  [[nodiscard]] beaconry::Published<beaconry::CollectionPreferences>::Subscription subscribePreferences(
      beaconry::Published<beaconry::CollectionPreferences>::Subscriber subscriber) {
    return preferences_.subscribe(std::move(subscriber));
  }
  void capture(const std::string&, Properties, beaconry::EventCategory, double) override {}
  void captureError(const beaconry::CapturedError&, Properties) override {}
  void screen(const std::string&) override {}
  void markReady(const std::string&) override {}
  void recordDurably(const beaconry::NativeEvent&, std::function<void(std::exception_ptr)> done) override {
    done(nullptr);
  }
  std::function<void()> flushCollection(std::function<void()> done) override {
    done();
    return [] {};
  }
  void stop(std::function<void()> done) override { done(); }

 private:
  beaconry::Published<beaconry::CollectionPreferences> preferences_;
};

}  // namespace zoetra
