// Aggregator: numeric samples per series, kept in memory and drained into one summary per series.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Models/BeaconryValue.h"
#include "Models/EventEnumerations.h"

namespace beaconry {

// A plain value, changed on one thread (the main thread).
class Aggregator {
 public:
  static constexpr std::size_t maximumSamples = 10'000;

  // One series: equal when name, category and signature are equal; the properties take no part.
  struct Key {
    std::string name;
    EventCategory category = EventCategory::usage;
    // The properties as compact JSON with sorted keys; empty when a number is not finite, so all such
    // series of one name and category share one series.
    std::string signature;
    PropertyMap properties;

    Key(std::string_view name, PropertyMap properties, EventCategory category);

    friend bool operator==(const Key& a, const Key& b) {
      return a.name == b.name && a.category == b.category && a.signature == b.signature;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };

  // A non-finite sample is ignored; past maximumSamples a series drops new samples until the next
  // drain. A series keeps the key it was first stored with.
  void add(double sample, const Key& key);
  // Every series with its summary ("count", "sum", "min", "max", "p50", "p95" over the key's
  // properties), in no defined order; empties the aggregator.
  std::vector<std::pair<Key, PropertyMap>> drain();

  bool empty() const { return values_.empty(); }

  // The sample at index round((n - 1) * p), halves away from zero, of ascending `sorted` (not empty).
  static double percentile(const std::vector<double>& sorted, double p);

 private:
  std::unordered_map<Key, std::vector<double>, KeyHash> values_;
};

}  // namespace beaconry
