// Fuzz target: any bytes offered as a screenshot are either accepted as a bare PNG or refused as an
// invalid report; never a crash, leak or other error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>

#include "Feedback/FeedbackAttachment.h"
#include "Support/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto attachment = beaconry::FeedbackAttachment::imageData(std::span(data, size));
    if (attachment.bytes().size() > beaconry::FeedbackAttachment::maximumImageBytes) std::abort();
  } catch (const std::system_error& e) {
    if (e.code() != beaconry::ClientError::invalidReport) std::abort();
  }
  return 0;
}
