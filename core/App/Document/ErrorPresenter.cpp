// The error presenter and the sentence it shows.
#include "App/Document/ErrorPresenter.h"

#include <QLoggingCategory>

#include "Base/PlatformError.h"

namespace zoetra {

namespace {
Q_LOGGING_CATEGORY(lcPresenter, "com.virovadivirur.zoetra.documents")
}  // namespace

// The person's sentence, the same as every other presenter's.
QString errorSentence(const std::exception_ptr& error) { return userText(error); }

std::function<void(const std::exception_ptr&)>& presentErrorHandler() {
  static std::function<void(const std::exception_ptr&)> handler;
  return handler;
}

void presentError(const std::exception_ptr& error) {
  if (const auto& handler = presentErrorHandler()) {
    handler(error);
    return;
  }
  qCWarning(lcPresenter).noquote() << userText(error);
}

}  // namespace zoetra
