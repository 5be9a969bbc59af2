// AIGeneration and InferenceRun: one use of a language or media model, as "$ai_" event properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/BeaconryValue.h"

namespace beaconry {

// A short record of one generation. A plain value, equal when all fields are equal; the aggregate
// initialiser takes the six fields in declaration order. Times are milliseconds.
struct AIGeneration {
  std::string model;
  std::optional<std::string> provider;
  double latencyMs = 0;
  std::optional<std::int64_t> inputTokens;
  std::optional<std::int64_t> outputTokens;
  // A token: 1 to 32 of [a-z0-9_].
  std::string outcome;

  friend bool operator==(const AIGeneration&, const AIGeneration&) = default;

  // Model (and provider when given) of 1 to 200 characters, a finite latency of at least 0, token
  // counts of at least 0, and an outcome token.
  bool isValid() const;
  // "$ai_model", "$ai_latency_ms", "$ai_outcome", and "$ai_provider", "$ai_input_tokens",
  // "$ai_output_tokens" when present. Throws ClientError::invalidReport for an invalid record; nothing
  // is clamped or repaired.
  PropertyMap properties() const;
};

// A detailed record of one on-device inference. A plain value, equal when all fields are equal; the
// aggregate initialiser takes the fifteen fields in declaration order. Times are milliseconds, rates
// tokens per second, media length seconds, memory megabytes.
struct InferenceRun {
  std::string task;
  std::string model;
  std::string provider;
  std::string outcome;
  double totalMs = 0;
  std::optional<double> loadMs;
  std::optional<double> ttftMs;
  std::optional<std::int64_t> inputTokens;
  std::optional<std::int64_t> outputTokens;
  // The decoding rate as the caller measured it.
  std::optional<double> tokensPerSecond;
  std::optional<double> prefillTokensPerSecond;
  std::optional<double> mediaSeconds;
  std::optional<double> peakMemoryMB;
  // Share of speculative tokens accepted, 0 ... 1.
  std::optional<double> speculativeAcceptRate;
  // A token, like `task` and `outcome`.
  std::optional<std::string> quantization;

  friend bool operator==(const InferenceRun&, const InferenceRun&) = default;

  bool isValid() const;
  // The caller's rate when given; else output tokens over the time after loading and the first token,
  // when both are above 0. Nothing when no finite rate follows.
  std::optional<double> derivedTokensPerSecond() const;
  // Processing seconds (total less loading) per second of media, when both are above 0 and the
  // quotient is finite.
  std::optional<double> realtimeFactor() const;
  // The "$ai_" properties, "realtimeFactor" when it is known, and "durationMs" (the total as a clamped
  // duration) always. Throws ClientError::invalidReport for an invalid record.
  PropertyMap properties() const;
};

}  // namespace beaconry
