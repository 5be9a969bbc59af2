// CaptureError: the recording errors a person sees, with their sentences.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "Base/PlatformError.h"

namespace zoetra {

class CaptureError : public std::exception, public ReportableError {
 public:
  // In declaration order: PlatformError reports the position.
  enum class Kind { failed, noDisplay, noCamera, cameraBusy, notShared, otherDisplay };

  static CaptureError failed(const QString& message) { return CaptureError(Kind::failed, message); }
  static CaptureError noDisplay() { return CaptureError(Kind::noDisplay); }
  static CaptureError noCamera() { return CaptureError(Kind::noCamera); }
  static CaptureError cameraBusy() { return CaptureError(Kind::cameraBusy); }
  // The desktop's screen-sharing chooser was refused or cancelled.
  static CaptureError notShared() { return CaptureError(Kind::notShared); }
  // The desktop shared a display other than `display`, the one an area was selected on.
  static CaptureError otherDisplay(const QString& display) {
    return CaptureError(Kind::otherDisplay, display);
  }

  Kind kind() const { return kind_; }
  // The message of `failed`, the display of `otherDisplay`; empty for the other kinds.
  const QString& message() const { return message_; }
  // The sentence shown to the user.
  QString description() const;
  const char* what() const noexcept override { return what_.constData(); }
  QString userText() const override { return description(); }
  PlatformError platformError() const override {
    return {QStringLiteral("CaptureError"), static_cast<int>(kind_)};
  }

 private:
  explicit CaptureError(Kind kind, QString message = {});

  Kind kind_;
  QString message_;
  QByteArray what_;
};

}  // namespace zoetra
