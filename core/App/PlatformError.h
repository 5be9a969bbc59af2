// PlatformError: the content-free domain and code of any error, for failure notes.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>

namespace zoetra {

// What a failure note may carry of an error: where it comes from and a number, never a path or a
// message. Domains:
//   a std::system_error: its category's name ("posix" for the generic and system categories,
//     "ffmpeg", "file") and its value;
//   EngineError: "engine" and the result code of its kind;
//   RenderDevice::Failure: "RenderDevice.Failure" and the case's declared position;
//   MediaAssetError: "media" and the failure's declared position;
//   VideoExportReader::Failure: "VideoExportReader.Failure" and the case's declared position;
//   CaptureError: "CaptureError" and the case's declared position;
//   anything else, or no error at all: "internal" and 0.
struct PlatformError {
  QString domain;
  int64_t code = 0;

  static PlatformError of(const std::exception_ptr& error);

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

}  // namespace zoetra
