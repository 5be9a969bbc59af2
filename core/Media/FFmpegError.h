// The "ffmpeg" error category: FFmpeg's AVERROR values as std::system_error.
#pragma once

#include <string>
#include <system_error>

namespace zoetra {

// Named "ffmpeg"; values are AVERROR codes (negative) and messages come from av_strerror.
// The usage-event sink reports failures by this category's name and the raw value.
const std::error_category& ffmpegCategory();

inline std::error_code ffmpegErrorCode(int averror) { return {averror, ffmpegCategory()}; }

// Throws std::system_error in the ffmpeg category when `result` is negative; answers it otherwise.
// `what` names the step that failed ("opening the encoder") and leads the exception's text.
int throwIfFFmpegFailed(int result, const char* what);

}  // namespace zoetra
