// PlatformError and userText: the one way any error of the library is told, as a sentence for the
// person and as a content-free domain and code for failure notes.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <system_error>

namespace zoetra {

// What a failure note may carry of an error: where it comes from and a number, never a path or a
// message. Domains:
//   a std::system_error: its category's name ("posix" for the generic and system categories,
//     "ffmpeg", "file") and its value;
//   a ReportableError: what the type says of itself (EngineError: "engine" and the result code of
//     its kind; MediaAssetError: "media" and the failure's declared position; the nested failure
//     types: "Type.Nested" and the case's declared position);
//   anything else, or no error at all: "internal" and 0.
struct PlatformError {
  QString domain;
  int64_t code = 0;

  static PlatformError of(const std::exception_ptr& error);
  static PlatformError of(const std::exception& error);
  static PlatformError of(const std::error_code& code);

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// The common base of the library's own error types, beside their standard base: every one says
// its sentence and its note's domain and code, so that no caller lists the types by hand.
class ReportableError {
 public:
  virtual ~ReportableError() = default;
  // The sentence a person reads; never a bare code.
  virtual QString userText() const = 0;
  virtual PlatformError platformError() const = 0;
};

// The sentence for any error: a ReportableError's own; "The disk is full." for a full disk; a
// standard error's text; else "The operation couldn't be completed.". Never throws.
QString userText(const std::exception_ptr& error);
QString userText(const std::exception& error);

// ENOSPC or EDQUOT of the system, "file" 640, or FFmpeg's negated form of either.
bool isDiskFull(const PlatformError& platform);

}  // namespace zoetra
