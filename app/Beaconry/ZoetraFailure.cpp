// Failures from the usage-event sink turned into the SDK's failure records.
#include "Beaconry/ZoetraFailure.h"

#include "Base/ZoetraPaths.h"

namespace zoetra {

// Builds a failure with both texts cut to their limits, then turns it into the SDK's error record,
// whose message is the text that description() puts together.
ZoetraFailure ZoetraFailure::make(const QString& operation, const QString& domain, std::int64_t code) {
  return ZoetraFailure{operation.left(kMaxOperationLength), domain.left(kMaxDomainLength), code};
}

// Operation "export", domain "io" and code 5 give "export failed (io 5)".
QString ZoetraFailure::description() const {
  return operation + QStringLiteral(" failed (") + domain + QLatin1Char(' ') + QString::number(code) +
         QLatin1Char(')');
}

beaconry::CapturedError ZoetraFailure::captured() const {
  return beaconry::CapturedError{ZoetraPaths::bundleIdentifier, code, description().toStdString(),
                                 "ZoetraFailure"};
}

}  // namespace zoetra
