// Benchmarks of the event checks the client runs on every recorded event.
#include <benchmark/benchmark.h>

#include "Models/EventRules.h"
#include "Models/TelemetryEvent.h"

namespace beaconry {
namespace {

// A complete event of 100 properties as the client sees it: context keys, texts of a few dozen
// characters (some non-ASCII), numbers, and short arrays. Expected well under 50 µs.
void BM_ValidateMerged100Properties(benchmark::State& state) {
  const AppContext context("2.1.0", "210", "x86_64", "12.5");
  PropertyMap properties;
  for (int i = 0; properties.size() < 91; ++i) {
    const std::string key = "property_" + std::to_string(i);
    switch (i % 4) {
      case 0:
        properties.emplace(key, "a value of some length, with accents: éàü and an emoji \U0001F600");
        break;
      case 1:
        properties.emplace(key, i * 1000);
        break;
      case 2:
        properties.emplace(key, i * 0.25);
        break;
      default:
        properties.emplace(key, BeaconryValue::Array{"one", "two", 3, true});
    }
  }
  TelemetryEvent event("document.export.completed", properties, EventCategory::usage, context);
  while (event.properties.size() < 100)
    event.properties.emplace("$extra_" + std::to_string(event.properties.size()), 1);
  const auto bytes = static_cast<std::int64_t>(event.encode().size());
  for (auto _ : state) {
    auto verdict = EventRules::validateMerged(event, bytes);
    benchmark::DoNotOptimize(verdict);
  }
  if (event.properties.size() != 100 || EventRules::validateMerged(event, bytes))
    state.SkipWithError("not a valid 100-property event");
}
BENCHMARK(BM_ValidateMerged100Properties)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace beaconry
