// TelemetryClient: event counts for survey conditions, the survey list and promotion panel with their
// five-minute caches, and the shown and answered surveys.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Client/TelemetryClient.h"
#include "Promos/PromoRules.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Surveys/SurveyRules.h"

namespace beaconry {
namespace {

constexpr std::size_t storeFileBytes = 262'144;
constexpr double cacheLifetimeMs = 300'000;
constexpr std::size_t maximumCountedNames = 100;
constexpr std::int64_t maximumCount = 1'000'000;
constexpr std::size_t replyBytes = 16'384;

double millisecondsSince1970(Date date) {
  return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

// A file that is too large, unreadable or missing gives nothing; the caller starts afresh.
std::optional<std::string> readStoreFile(const std::filesystem::path& path) {
  try {
    const auto size = fileSize(path);
    if (!size || *size > static_cast<std::int64_t>(storeFileBytes)) return std::nullopt;
    return readFileUpTo(path, storeFileBytes);
  } catch (const std::system_error&) {
    // Unreadable is the same as missing: the caller starts afresh.
    return std::nullopt;
  }
}

// Only the end date's full form, fraction included, ends a survey; a shorter form is not trusted to
// mean what the service meant and never hides one.
bool endedBy(const std::optional<std::string>& endsAt, Date now) {
  if (!endsAt || endsAt->size() < 20 || (*endsAt)[19] != '.') return false;
  const auto end = parseIso8601(*endsAt);
  return end && *end <= now;
}

void ignoringErrors(auto&& step) {
  try {
    step();
  } catch (const std::system_error&) {
    // These stores are caches: one that is not written or removed now is rewritten at its next change.
  }
}

}  // namespace

bool TelemetryClient::usageConsented() const { return preferences_.hasChosen && preferences_.usage; }

bool TelemetryClient::fetchGate() const {
  try {
    return usageConsented() && !privacyBusy_ && !deletionOwed();
  } catch (const std::system_error&) {
    // When a deletion owed cannot be ruled out, nothing is fetched.
    return false;
  }
}

SurveyStore TelemetryClient::readSurveyStore(double nowMs) const {
  if (const auto content = readStoreFile(surveyFile_)) {
    try {
      return SurveyStore::decode(*content);
    } catch (const std::system_error&) {
      // A damaged store counts as none and is replaced by the next write.
    }
  }
  return SurveyStore::fresh(nowMs);
}

void TelemetryClient::writeSurveyStore(const SurveyStore& store) const {
  ignoringErrors([&] { privateWrite(store.encode(), surveyFile_); });
}

std::optional<PromoStore> TelemetryClient::readPromoStore() const {
  const auto content = readStoreFile(promoFile_);
  if (!content) return std::nullopt;
  try {
    return PromoStore::decode(*content);
  } catch (const std::system_error&) {
    // A damaged store counts as none and is replaced by the next write.
    return std::nullopt;
  }
}

void TelemetryClient::countForSurveys(const std::string& eventName) {
  if (!usageConsented()) return;
  if (auto found = surveyCounts_.find(eventName); found != surveyCounts_.end())
    found->second += 1;
  else
    surveyCounts_.emplace(eventName, 1);
}

void TelemetryClient::persistSurveyCounts() {
  if (surveyCounts_.empty()) return;
  if (usageConsented()) {
    SurveyStore store = readSurveyStore(millisecondsSince1970(environment_.clock->now()));
    auto& counts = store.state.counts;
    for (const auto& [name, waiting] : surveyCounts_) {
      auto found = counts.find(name);
      if (found == counts.end()) {
        if (counts.size() >= maximumCountedNames) continue;
        found = counts.emplace(name, 0).first;
      }
      const std::int64_t added = std::min(waiting, maximumCount);
      found->second = found->second >= maximumCount - added ? maximumCount : found->second + added;
    }
    writeSurveyStore(store);
  }
  surveyCounts_.clear();
}

void TelemetryClient::forgetSurveys() {
  surveyCounts_.clear();
  ignoringErrors([&] { removeFile(surveyFile_); });
}

void TelemetryClient::forgetPromos() {
  ignoringErrors([&] { removeFile(promoFile_); });
}

std::optional<SurveyState> TelemetryClient::surveyState() {
  const std::lock_guard lock(mutex_);
  persistSurveyCounts();
  if (!usageConsented()) return std::nullopt;
  return readSurveyStore(millisecondsSince1970(environment_.clock->now())).state;
}

void TelemetryClient::markSurvey(const std::string& id, bool responded) {
  const std::lock_guard lock(mutex_);
  if (!usageConsented()) return;
  SurveyStore store = readSurveyStore(millisecondsSince1970(environment_.clock->now()));
  store.mark(id, responded);
  writeSurveyStore(store);
}

std::vector<Survey> TelemetryClient::fetchSurveys(const AppContext& context, Date now) {
  const double nowMs = millisecondsSince1970(now);
  std::unique_lock lock(mutex_);
  if (!fetchGate()) return {};
  SurveyStore store = readSurveyStore(nowMs);

  // A fetch time ahead of the clock counts as fresh: the clock was set back, and asking again on every
  // call until it catches up would flood the service.
  if (!store.fetchedAt || nowMs - *store.fetchedAt >= cacheLifetimeMs) {
    lock.unlock();
    auto fetched = requestSurveys();
    lock.lock();
    // Sharing may have been withdrawn, or a reset or deletion run, while the request was out: the
    // store they removed must not come back.
    if (!fetchGate()) return {};
    // Read again: marks and counts written meanwhile stay.
    store = readSurveyStore(nowMs);
    if (fetched) {
      store.fetchedAt = nowMs;
      store.surveys = std::move(*fetched);
    }
    writeSurveyStore(store);
  }

  std::vector<Survey> kept;
  for (auto& survey : store.surveys.value_or(std::vector<Survey>{})) {
    if (endedBy(survey.endsAt, now)) continue;
    if (!SurveyRules::matches(survey.id, survey.conditions, context, store.state, nowMs)) continue;
    kept.push_back(std::move(survey));
  }
  return kept;
}

std::optional<PromoPanel> TelemetryClient::fetchPromos(Date now) {
  const double nowMs = millisecondsSince1970(now);
  std::unique_lock lock(mutex_);
  if (!fetchGate()) return std::nullopt;
  const std::optional<PromoStore> cache = readPromoStore();
  // Unlike the survey list, a cache from the future is asked again: a panel is cheap to fetch and
  // one stuck until the clock catches up could advertise something long withdrawn.
  if (cache && cache->fetchedAt <= nowMs && nowMs - cache->fetchedAt < cacheLifetimeMs) return cache->panel;

  lock.unlock();
  auto fetched = requestPromos();
  lock.lock();
  if (!fetched) return cache ? cache->panel : std::nullopt;
  if (!fetchGate()) return std::nullopt;
  const PromoStore store{nowMs, fetched->panel};
  ignoringErrors([&] { privateWrite(store.encode(), promoFile_); });
  return std::move(fetched->panel);
}

HttpRequest TelemetryClient::serviceQuery(std::string_view path) const {
  HttpRequest request("GET", config_.url(path));
  request.setHeader(sdkHeaderName, sdkHeaderValue());
  request.setHeader("X-Beaconry-Key", config_.publicKey());
  request.timeout = TelemetryClient::requestTimeout;
  request.maximumReplyBytes = replyBytes;
  return request;
}

std::optional<std::vector<Survey>> TelemetryClient::requestSurveys() const {
  try {
    const TransportResponse response = transport_->send(serviceQuery("api/v2/surveys"));
    if (response.status != 200) return std::nullopt;
    return SurveyRules::parse(response.body);
  } catch (const std::system_error&) {
    // A failed request is no answer; the caller keeps what it had and asks again later.
    return std::nullopt;
  }
}

std::optional<TelemetryClient::PromoFetch> TelemetryClient::requestPromos() const {
  try {
    const TransportResponse response = transport_->send(serviceQuery("api/v2/promos"));
    if (response.status != 200) return std::nullopt;
    const Json reply = parseJson(response.body);
    if (!reply.is_object()) return PromoFetch{};
    return PromoFetch{PromoRules::panel(reply)};
  } catch (const std::system_error&) {
    // A failed request is no answer; the caller keeps what it had and asks again later.
    return std::nullopt;
  }
}

}  // namespace beaconry
