// PlatformError and userText over the common error base, system errors and the rest.
#include "Base/PlatformError.h"

#include <cerrno>
#include <cstdlib>

#include "Base/FileError.h"

namespace zoetra {

namespace {

// errno values reach us through both standard categories; one name keeps their notes together.
QString categoryDomain(const std::error_category& category) {
  if (category == std::generic_category() || category == std::system_category())
    return QStringLiteral("posix");
  return QString::fromUtf8(category.name());
}

bool isNoSpace(int64_t code) { return code == ENOSPC || code == EDQUOT; }

QString generalSentence() { return QStringLiteral("The operation couldn't be completed."); }

}  // namespace

PlatformError PlatformError::of(const std::error_code& code) {
  return {categoryDomain(code.category()), code.value()};
}

PlatformError PlatformError::of(const std::exception& error) {
  if (const auto* reportable = dynamic_cast<const ReportableError*>(&error))
    return reportable->platformError();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return of(system->code());
  return {QStringLiteral("internal"), 0};
}

PlatformError PlatformError::of(const std::exception_ptr& error) {
  if (!error) return {QStringLiteral("internal"), 0};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return of(e);
  } catch (const ReportableError& e) {
    return e.platformError();
  } catch (...) {
    // Not a standard exception: nothing more is known of it than that it failed.
  }
  return {QStringLiteral("internal"), 0};
}

bool isDiskFull(const PlatformError& platform) {
  if (platform.domain == u"file") return platform.code == static_cast<int>(FileError::diskFull);
  if (platform.domain == u"posix") return isNoSpace(platform.code);
  // FFmpeg reports errno values negated (AVERROR); take either sign.
  if (platform.domain == u"ffmpeg") return isNoSpace(std::llabs(platform.code));
  return false;
}

QString userText(const std::exception& error) {
  if (const auto* reportable = dynamic_cast<const ReportableError*>(&error)) {
    const QString text = reportable->userText();
    return text.isEmpty() ? generalSentence() : text;
  }
  if (isDiskFull(PlatformError::of(error))) return QStringLiteral("The disk is full.");
  const QString text = QString::fromUtf8(error.what());
  return text.isEmpty() ? generalSentence() : text;
}

QString userText(const std::exception_ptr& error) {
  if (!error) return generalSentence();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return userText(e);
  } catch (const ReportableError& e) {
    const QString text = e.userText();
    return text.isEmpty() ? generalSentence() : text;
  } catch (...) {
    // Not a standard exception: it has no text of its own to show.
  }
  return generalSentence();
}

}  // namespace zoetra
