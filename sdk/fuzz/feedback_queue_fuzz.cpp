// Fuzz target: bytes read as the feedback queue file are either a queue that keeps every limit and
// survives a write and a read unchanged, or damagedQueue; never a crash or another error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "Feedback/FeedbackClient.h"
#include "Support/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using beaconry::FeedbackClient;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<beaconry::PendingFeedback> queue;
  try {
    queue = FeedbackClient::decodeQueue(text);
  } catch (const std::system_error& e) {
    if (e.code() != beaconry::ClientError::damagedQueue) std::abort();
    return 0;
  }
  if (queue.size() > FeedbackClient::maximumReports) std::abort();
  // Dates settle to the microsecond on the first read, so the second round trip is exact.
  const auto once = FeedbackClient::decodeQueue(FeedbackClient::encodeQueue(queue));
  const auto encoded = FeedbackClient::encodeQueue(once);
  if (FeedbackClient::decodeQueue(encoded) != once) std::abort();
  if (FeedbackClient::encodeQueue(FeedbackClient::decodeQueue(encoded)) != encoded) std::abort();
  return 0;
}
