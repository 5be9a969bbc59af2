// Fetching the maker's surveys and promotion panel.
#include <exception>
#include <utility>

#include "Session/FeedbackSession.h"

namespace beaconry {

Task<std::vector<Survey>> FeedbackSession::fetchSurveys() { return fetchSurveys(taskContext()); }

Task<std::vector<Survey>> FeedbackSession::fetchSurveys(TaskContext /*context*/) {
  // The gate is read before waiting: a closed one answers at once even while chained work is held.
  if (!analytics_->mayFetchOffers()) co_return std::vector<Survey>{};
  auto earlier = analytics_->chain().barrier();
  co_await std::move(earlier);
  auto call = [collector = collector_, appContext = context_, clock = host_.clock] {
    return collector->fetchSurveys(appContext, clock->now());
  };
  std::vector<Survey> surveys;
  try {
    surveys = co_await offload(call);
  } catch (const std::exception&) {
    // The client keeps its cached list on a failed request; anything else is no survey, never an error.
  }
  co_return surveys;
}

Task<std::optional<PromoPanel>> FeedbackSession::fetchPromos() { return fetchPromos(taskContext()); }

Task<std::optional<PromoPanel>> FeedbackSession::fetchPromos(TaskContext /*context*/) {
  if (!analytics_->mayFetchOffers()) co_return std::nullopt;
  auto earlier = analytics_->chain().barrier();
  co_await std::move(earlier);
  auto call = [collector = collector_, clock = host_.clock] { return collector->fetchPromos(clock->now()); };
  std::optional<PromoPanel> panel;
  try {
    panel = co_await offload(call);
  } catch (const std::exception&) {
    // A failed request is no panel, never an error: promotions are optional.
  }
  co_return panel;
}

}  // namespace beaconry
