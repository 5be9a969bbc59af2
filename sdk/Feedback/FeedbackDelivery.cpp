// FeedbackClient: delivery passes, one attempt per report, the receipt, back-off and expiry.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "Client/Unlocked.h"
#include "Feedback/AttachmentSender.h"
#include "Feedback/FeedbackClient.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

constexpr std::chrono::seconds reportTimeout{10};
constexpr double longestDelaySeconds = 3'600;
constexpr std::string_view cancelledCode = "cancelled";

// Busy or broken on the service's side: worth another try later.
bool isTransientStatus(std::int64_t status) { return status == 429 || status >= 500; }

FeedbackDelivery queuedDelivery(const Uuid& id) { return {FeedbackDelivery::Queued{id}}; }
FeedbackDelivery failedDelivery(const Uuid& id, std::string code) {
  return {FeedbackDelivery::Failed{id, std::move(code)}};
}

// The pass's deliveries, or its error as an object of this caller's own. Every caller of a pass
// shares its outcome; rethrowing the pass's one error object would have several threads catch and
// release it at once, ordered only by the runtime's uninstrumented reference count, which the race
// checker the tests run under reports as a race.
std::vector<FeedbackDelivery> outcomeOf(const std::shared_future<std::vector<FeedbackDelivery>>& pass) {
  try {
    return pass.get();
  } catch (const std::system_error& error) {
    const std::string what = error.what();
    const std::string suffix = ": " + error.code().message();
    if (what.ends_with(suffix))
      throw std::system_error(error.code(), what.substr(0, what.size() - suffix.size()));
    throw std::system_error(error.code());
  }
}

}  // namespace

double FeedbackClient::backOffSeconds(std::int64_t attempts) {
  const auto exponent = static_cast<int>(std::clamp<std::int64_t>(attempts, 0, 12));
  return std::min(5.0 * std::ldexp(1.0, exponent), longestDelaySeconds);
}

FeedbackDelivery FeedbackClient::submit(const FeedbackReport& report,
                                        std::span<const FeedbackAttachment> attachments, Progress progress) {
  {
    const std::lock_guard lock(mutex_);
    attachmentProgress_ = std::move(progress);
  }
  struct Forget {
    FeedbackClient& client;
    ~Forget() {
      const std::lock_guard lock(client.mutex_);
      client.attachmentProgress_ = nullptr;
    }
  } forget{*this};

  enqueue(report, attachments);
  const auto deliveries = retry(true);
  const auto mine = std::find_if(deliveries.begin(), deliveries.end(), [&](const FeedbackDelivery& delivery) {
    return delivery.requestId() == report.requestId;
  });
  return mine != deliveries.end() ? *mine : queuedDelivery(report.requestId);
}

std::vector<FeedbackDelivery> FeedbackClient::retry(bool manual) {
  std::unique_lock lock(mutex_);
  if (delivery_) {
    ++joinedPasses_;
    const auto running = delivery_->result;
    return unlocked(lock, [&] { return outcomeOf(running); });
  }
  // Its own thread, so that a caller who stops waiting (or stops the pass) never has to be the one
  // to finish it, and every later caller can simply wait for its outcome.
  std::stop_source stop;
  const auto result = std::async(std::launch::async, [this, manual, token = stop.get_token()] {
                        return deliverPending(manual, token);
                      }).share();
  delivery_ = Pass{result, stop};
  unlocked(lock, [&] { result.wait(); });
  delivery_.reset();
  return outcomeOf(result);
}

void FeedbackClient::stopDelivery() {
  const std::lock_guard lock(mutex_);
  stopPass();
}

bool FeedbackClient::isQueued(const Uuid& requestId) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const PendingFeedback& entry) { return entry.id() == requestId; });
}

std::vector<FeedbackDelivery> FeedbackClient::deliverPending(bool manual, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  load();
  // The queue changes while the monitor is released; the pass walks what it found at its start and
  // looks each report up again before touching it.
  const std::vector<PendingFeedback> entries = queue_;
  std::vector<FeedbackDelivery> collected;
  for (const auto& entry : entries) {
    if (stop.stop_requested()) raise(CancellationError::cancelled, "delivery stopped");
    if (!isQueued(entry.id())) continue;
    if (std::chrono::duration<double>(clock_.now() - entry.queuedAt).count() > maximumAge) {
      removeDelivered(entry.id());
      collected.push_back(failedDelivery(entry.id(), "expired"));
      continue;
    }
    if (!manual && (entry.nextAttemptAt > clock_.now() || entry.failureCode)) continue;

    FeedbackDelivery delivery = send(lock, entry, stop);
    const bool waits = std::holds_alternative<FeedbackDelivery::Queued>(delivery.outcome);
    if (std::holds_alternative<FeedbackDelivery::Received>(delivery.outcome)) {
      removeDelivered(entry.id());
    } else if (const auto* failure = std::get_if<FeedbackDelivery::Failed>(&delivery.outcome)) {
      // A stop comes from this side (another report cancelled, the application quitting), not from
      // the service: storing it as a failure code would keep automatic passes away from a report
      // nobody gave up on, and feedback sent just before quitting would never arrive.
      postpone(entry.id(), failure->code == cancelledCode ? std::nullopt : std::optional(failure->code));
    } else {
      postpone(entry.id(), std::nullopt);
    }
    collected.push_back(std::move(delivery));
    if (waits) break;
  }
  return collected;
}

FeedbackDelivery FeedbackClient::send(std::unique_lock<std::mutex>& lock, const PendingFeedback& entry,
                                      std::stop_token stop) {
  const Uuid& id = entry.id();
  const auto stillQueued = [&] {
    if (!isQueued(id)) raise(CancellationError::cancelled, "report left the queue");
  };
  const auto progressed = [&](std::int64_t done, std::int64_t total) {
    if (const Progress progress = attachmentProgress_) unlocked(lock, [&] { progress(done, total); });
  };
  try {
    // The client does not own its transport; the sender only borrows it for this attempt.
    const AttachmentSender sender{configuration_,
                                  std::shared_ptr<FeedbackTransport>(std::shared_ptr<void>{}, &transport_),
                                  attachmentsFolder()};
    const std::vector<StoredAttachment> stored = entry.attachments.value_or(std::vector<StoredAttachment>{});
    const auto total = static_cast<std::int64_t>(stored.size());
    std::vector<AttachmentReference> references;
    for (std::int64_t i = 0; i < total; ++i) {
      progressed(i, total);
      stillQueued();
      references.push_back(unlocked(lock, [&] { return sender.send(stored[i], id, stop); }));
      progressed(i + 1, total);
    }
    if (stop.stop_requested()) raise(CancellationError::cancelled, "delivery stopped");
    stillQueued();

    const HttpRequest request = reportRequest(entry.report, references);
    const TransportResponse response = unlocked(lock, [&] { return transport_.send(request, stop); });
    if (isTransientStatus(response.status)) return queuedDelivery(id);
    if (response.status < 200 || response.status > 299)
      return failedDelivery(id, "http_" + std::to_string(response.status));
    FeedbackReceipt receipt = FeedbackReceipt::fromJson(parseJson(response.body));
    if (!parseIso8601WithFraction(receipt.receivedAt)) return queuedDelivery(id);
    return {FeedbackDelivery::Received{id, std::move(receipt)}};
  } catch (const AttachmentFailure& failure) {
    if (isTransientStatus(failure.status())) return queuedDelivery(id);
    return failedDelivery(id, "attachment_http_" + std::to_string(failure.status()));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Network faults, unreadable replies, a missing or changed attachment file: all may pass.
    return stop.stop_requested() ? failedDelivery(id, std::string(cancelledCode)) : queuedDelivery(id);
  }
}

HttpRequest FeedbackClient::reportRequest(const FeedbackReport& report,
                                          const std::vector<AttachmentReference>& references) const {
  // nlohmann's plain json keeps its keys sorted, which is the order the body goes out in.
  nlohmann::json body = nlohmann::json::parse(dumpJson(report.toJson()));
  if (!body.is_object()) raise(ClientError::invalidReport, "report is not an object");
  if (!references.empty()) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& reference : references)
      list.push_back(nlohmann::json::parse(dumpJson(reference.toJson())));
    body["attachments"] = std::move(list);
  }
  HttpRequest request("POST", configuration_.url(report.isLinked() ? "api/v2/feedback" : "api/v1/feedback"));
  request.setHeader("Content-Type", "application/json");
  request.setHeader("X-Beaconry-Key", configuration_.publicKey());
  request.timeout = reportTimeout;
  request.body = body.dump();
  return request;
}

void FeedbackClient::postpone(const Uuid& requestId, std::optional<std::string> code) {
  auto next = queue_;
  const auto found = std::find_if(next.begin(), next.end(),
                                  [&](const PendingFeedback& entry) { return entry.id() == requestId; });
  if (found == next.end()) return;
  found->attempts += 1;
  const std::chrono::duration<double> delay(backOffSeconds(found->attempts) * jitter_());
  found->nextAttemptAt = clock_.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(delay);
  found->failureCode = std::move(code);
  persist(std::move(next));
}

}  // namespace beaconry
