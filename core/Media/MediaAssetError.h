// MediaAssetError: why a media file could not become a MediaAsset.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

#include "Base/PlatformError.h"

namespace zoetra {

class MediaAssetError : public std::runtime_error, public ReportableError {
 public:
  // `protected_` carries an underscore only because the plain word is reserved in C++.
  // `tooLarge`: an image bigger than any picture the renderer takes, which no decoder here is asked
  // to allocate. `notAFile`: a pipe, socket or device, refused before it is read, since reading one
  // may wait for ever.
  enum class Failure : uint8_t { unreadable, protected_, noVideo, empty, tooLarge, notAFile };

  explicit MediaAssetError(Failure failure);

  Failure failure() const { return failure_; }
  // The sentence shown to the person.
  static QString description(Failure failure);
  QString description() const { return description(failure_); }
  QString userText() const override { return description(); }
  PlatformError platformError() const override {
    return {QStringLiteral("media"), static_cast<int>(failure_)};
  }

  friend bool operator==(const MediaAssetError& a, const MediaAssetError& b) {
    return a.failure_ == b.failure_;
  }

 private:
  Failure failure_;
};

}  // namespace zoetra
