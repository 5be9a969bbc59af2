// The application's one way to show an error to the person, which the documents, the router and the
// application hand their failures to, and which the presentation layer fills.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace zoetra {

// The error is handed on unchanged. Empty: the error is logged. The presentation layer installs its
// notice here. Main thread only.
std::function<void(const std::exception_ptr&)>& presentErrorHandler();
void presentError(const std::exception_ptr& error);
// The sentence an error carries: userText.
QString errorSentence(const std::exception_ptr& error);

}  // namespace zoetra
