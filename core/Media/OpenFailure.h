// OpenFailure: what a person reads when a file they chose could not be opened, naming the file.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

#include "Base/PlatformError.h"

namespace zoetra {

// The file is looked at again when the reading failed: a missing path, a folder, a pipe or an empty
// file says so, whatever error the reader met first; otherwise the error's own sentence is the
// reason. Never throws; main thread or any other.
struct OpenFailure {
  QString title;   // "Zoetra couldn't open “clip.mp4”."
  QString reason;  // what is wrong with it, in a sentence or two

  static OpenFailure of(const QString& path, const std::exception_ptr& error);
  QString sentence() const { return title + QLatin1Char(' ') + reason; }
};

// An OpenFailure handed to a presenter, which may show its title and reason apart. Its cause was
// noted where it happened, so its own note carries nothing of it.
class OpenFailureError : public std::runtime_error, public ReportableError {
 public:
  explicit OpenFailureError(OpenFailure failure);

  const OpenFailure& failure() const { return failure_; }
  QString userText() const override { return failure_.sentence(); }
  PlatformError platformError() const override { return {QStringLiteral("OpenFailure"), 0}; }

 private:
  OpenFailure failure_;
};

}  // namespace zoetra
