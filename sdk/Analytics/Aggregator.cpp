// Series keys, sampling limits and summaries.
#include "Analytics/Aggregator.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Models/RawValue.h"
#include "Support/JsonRecord.h"

namespace beaconry {

namespace {

// Property maps keep their keys in byte order at every level, so the JSON written from one is already
// sorted; a text that is not UTF-8 is written with replacement characters rather than failing.
std::string signatureOf(const PropertyMap& properties) {
  try {
    return propertiesToJson(properties).dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    // Only memory can run out here; all such events then share one key and are merely counted together.
    return {};
  }
}

}  // namespace

Aggregator::Key::Key(std::string_view name, PropertyMap properties, EventCategory category)
    : name(name), category(category), signature(signatureOf(properties)), properties(std::move(properties)) {}

std::size_t Aggregator::KeyHash::operator()(const Key& key) const noexcept {
  const std::hash<std::string_view> hash;
  std::size_t h = hash(key.name);
  h = h * 31 + hash(rawValue(key.category));
  return h * 31 + hash(key.signature);
}

void Aggregator::add(double sample, const Key& key) {
  if (!std::isfinite(sample)) return;
  auto found = values_.find(key);
  if (found == values_.end()) found = values_.emplace(key, std::vector<double>{}).first;
  if (found->second.size() < maximumSamples) found->second.push_back(sample);
}

double Aggregator::percentile(const std::vector<double>& sorted, double p) {
  const auto index = static_cast<std::size_t>(std::round(static_cast<double>(sorted.size() - 1) * p));
  return sorted[std::min(index, sorted.size() - 1)];
}

std::vector<std::pair<Aggregator::Key, PropertyMap>> Aggregator::drain() {
  std::vector<std::pair<Key, PropertyMap>> summaries;
  for (auto& [key, samples] : values_) {
    if (samples.empty()) continue;
    std::sort(samples.begin(), samples.end());
    PropertyMap summary = key.properties;
    double sum = 0;
    for (const double sample : samples) sum += sample;
    summary.insert_or_assign("count", static_cast<std::int64_t>(samples.size()));
    summary.insert_or_assign("sum", sum);
    summary.insert_or_assign("min", samples.front());
    summary.insert_or_assign("max", samples.back());
    summary.insert_or_assign("p50", percentile(samples, 0.5));
    summary.insert_or_assign("p95", percentile(samples, 0.95));
    summaries.emplace_back(key, std::move(summary));
  }
  values_.clear();
  return summaries;
}

}  // namespace beaconry
