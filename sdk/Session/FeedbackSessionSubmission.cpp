// The session's feedback operations: submitting a report, cancelling and clearing queued ones, and the
// sentences that tell the person what became of them.
#include <utility>

#include "Feedback/InstallationActions.h"
#include "Feedback/MainThreadProgress.h"
#include "Feedback/StatusSentences.h"
#include "Session/FeedbackSession.h"
#include "Support/Errors.h"

namespace beaconry {

void FeedbackSession::show(const FeedbackDelivery& delivery) { status.set(sentences::delivery(delivery)); }

void FeedbackSession::showError(const std::exception& error) { status.set(sentences::failure(error)); }

void FeedbackSession::showError(const std::exception_ptr& error) { status.set(sentences::failure(error)); }

void FeedbackSession::attachmentProgress(std::int64_t done, std::int64_t total) {
  status.set(sentences::attachmentProgress(done, total));
}

Task<std::optional<FeedbackLink>> FeedbackSession::activityLink(TaskContext context) {
  const auto choice = preferences();
  if (!choice.hasChosen || !(choice.usage || choice.diagnostics) || !collector_) co_return std::nullopt;
  auto waiting = afterCollectionTask(context);
  co_await waiting;
  const auto session = sessionId();
  auto link = [collector = collector_, session] { return beaconry::activityLink(*collector, session); };
  co_return co_await offload(link);
}

Task<bool> FeedbackSession::submit(FeedbackReport::Category category, std::string message,
                                   std::string contact, std::vector<FeedbackAttachment> attachments,
                                   bool includeActivity) {
  return submitReport(taskContext(), category, std::move(message), std::move(contact), std::move(attachments),
                      includeActivity);
}

Task<bool> FeedbackSession::submitReport(TaskContext context, FeedbackReport::Category category,
                                         std::string message, std::string contact,
                                         std::vector<FeedbackAttachment> attachments, bool includeActivity) {
  if (!client_) {
    status.set(std::string(sentences::feedbackNotConfigured));
    co_return false;
  }
  if (busy.get()) co_return false;
  busy.set(true);
  // Every way out below clears `busy`; a session gone meanwhile publishes nothing more.
  std::optional<FeedbackLink> link;
  if (includeActivity) {
    auto linking = activityLink(context);
    link = co_await linking;
  }

  // The queue as the client holds it now decides whether the form's kept id still names a report.
  std::vector<PendingFeedback> queued;
  auto read = [client = client_] { return client->pending(); };
  try {
    queued = co_await offload(read);
  } catch (const task_detail::OwnerGone&) {
    throw;
  } catch (...) {
    // A damaged queue refuses the report below with its own sentence.
  }
  std::optional<FeedbackReport> report;
  try {
    report.emplace(draft_.requestId(queued), category, message,
                   contact.empty() ? std::nullopt : std::optional<std::string>(contact), context_, link);
  } catch (const std::system_error&) {
    showError(std::make_exception_ptr(std::system_error(ClientError::invalidReport)));
    busy.set(false);
    co_return false;
  }
  status.set(std::string(attachments.empty() ? sentences::submitting : sentences::uploadingAttachments));
  activeSubmission.set(report->requestId);

  // A failure once the report is built: its sentence, and the session free for the next report.
  const auto giveUp = [this](const std::exception_ptr& error) {
    activeSubmission.set(std::nullopt);
    showError(error);
    busy.set(false);
  };
  auto store = [client = client_, report = *report, attachments] { client->enqueue(report, attachments); };
  try {
    co_await offload(store);
  } catch (const task_detail::OwnerGone&) {
    throw;
  } catch (...) {
    giveUp(std::current_exception());
    co_return false;
  }
  draft_.stored(report->requestId);
  auto reloading = reload(context);
  co_await reloading;

  std::weak_ptr<FeedbackSession> weak = weak_from_this();
  auto progress = progressOnMain(executor_, [weak](std::int64_t done, std::int64_t total) {
    if (const auto session = weak.lock()) session->attachmentProgress(done, total);
  });
  auto send = [client = client_, report = *report, attachments = std::move(attachments), progress] {
    return client->submit(report, attachments, progress);
  };
  std::optional<FeedbackDelivery> delivery;
  try {
    delivery = co_await offload(send);
  } catch (const task_detail::OwnerGone&) {
    throw;
  } catch (...) {
    // What the client still holds stays queued for the loop, and keeps its id for a resend.
    giveUp(std::current_exception());
    co_return false;
  }
  show(*delivery);
  auto settledReload = reload(context);
  co_await settledReload;
  activeSubmission.set(std::nullopt);
  busy.set(false);
  const bool settled = sentences::submissionSettled(*delivery);
  if (settled) draft_.finished();
  co_return settled;
}

Task<> FeedbackSession::cancel(Uuid requestId) { return cancelReport(taskContext(), requestId); }

Task<> FeedbackSession::cancelReport(TaskContext context, Uuid requestId) {
  return changeQueue(
      context, [requestId](FeedbackClient& client) { client.cancel(requestId); }, sentences::draftCancelled);
}

// Without a client there is nothing to change, and the sentence (when there is one) and the reload
// still come.
Task<> FeedbackSession::changeQueue(TaskContext context, std::function<void(FeedbackClient&)> change,
                                    std::string_view sentence) {
  if (client_) {
    auto call = [client = client_, change = std::move(change)] { change(*client); };
    try {
      co_await offload(call);
    } catch (const task_detail::OwnerGone&) {
      throw;
    } catch (...) {
      showError(std::current_exception());
      co_return;
    }
  }
  if (!sentence.empty()) status.set(std::string(sentence));
  auto reloading = reload(context);
  co_await reloading;
}

Task<> FeedbackSession::cancelActiveSubmission() {
  const auto active = activeSubmission.get();
  if (!active) return [](TaskContext) -> Task<> { co_return; }(taskContext());
  return cancelReport(taskContext(), *active);
}

Task<> FeedbackSession::clearPending() { return clearReports(taskContext()); }

Task<> FeedbackSession::clearReports(TaskContext context) {
  return changeQueue(
      context, [](FeedbackClient& client) { client.clearPending(); }, sentences::pendingCleared);
}

void FeedbackSession::forgetActivityLinks() { forgetLinks(taskContext()); }

Task<> FeedbackSession::forgetLinks(TaskContext context) {
  return changeQueue(context, [](FeedbackClient& client) { client.forgetActivityLinks(); }, {});
}

}  // namespace beaconry
