// ZoetraFailure: a failure the usage-event sink accepted, as the SDK receives it.
#pragma once

#include <QString>
#include <cstdint>

#include "ErrorCapture/ErrorCapture.h"

namespace zoetra {

struct ZoetraFailure {
  static constexpr qsizetype kMaxOperationLength = 64;
  static constexpr qsizetype kMaxDomainLength = 128;

  QString operation;
  QString domain;
  std::int64_t code = 0;

  // Cuts the operation and the domain to their limits, so no caller can send a longer one.
  static ZoetraFailure make(const QString& operation, const QString& domain, std::int64_t code);

  // "<operation> failed (<domain> <code>)".
  QString description() const;
  // In the application's own error domain (the bundle identifier) with this failure's code.
  beaconry::CapturedError captured() const;

  friend bool operator==(const ZoetraFailure&, const ZoetraFailure&) = default;
};

}  // namespace zoetra
