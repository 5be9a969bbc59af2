// The "ffmpeg" error category.
#include "Media/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zoetra {

namespace {

class FFmpegCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ffmpeg"; }
  std::string message(int value) const override {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Unknown codes still get a generic text, so the result needs no check.
    av_strerror(value, text, sizeof text);
    return text;
  }
};

}  // namespace

// Error categories compare by address, so every code must share this one instance.
const std::error_category& ffmpegCategory() {
  static const FFmpegCategory category;
  return category;
}

// Passes zero and positive results through, so a call can be wrapped in place.
int throwIfFFmpegFailed(int result, const char* what) {
  if (result < 0) throw std::system_error(ffmpegErrorCode(result), what);
  return result;
}

}  // namespace zoetra
