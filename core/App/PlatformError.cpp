// PlatformError: classifying an exception into its domain and code.
#include "App/PlatformError.h"

#include <system_error>

#include "Capture/CaptureError.h"
#include "Engine/EngineError.h"
#include "Media/MediaAssetError.h"
#include "Media/VideoExportReader.h"
#include "Render/RenderDevice.h"

namespace zoetra {

namespace {

// errno values reach us through both standard categories; one name keeps their notes together.
QString categoryDomain(const std::error_category& category) {
  if (category == std::generic_category() || category == std::system_category())
    return QStringLiteral("posix");
  return QString::fromUtf8(category.name());
}

}  // namespace

PlatformError PlatformError::of(const std::exception_ptr& error) {
  if (!error) return {QStringLiteral("internal"), 0};
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return {categoryDomain(e.code().category()), e.code().value()};
  } catch (const EngineError& e) {
    return {QStringLiteral("engine"), static_cast<int32_t>(e.kind())};
  } catch (const RenderDevice::Failure& e) {
    return {QStringLiteral("RenderDevice.Failure"), e.position()};
  } catch (const MediaAssetError& e) {
    return {QStringLiteral("media"), static_cast<int>(e.failure())};
  } catch (const VideoExportReader::Failure& e) {
    return {QStringLiteral("VideoExportReader.Failure"), static_cast<int>(e.kind())};
  } catch (const CaptureError& e) {
    return {QStringLiteral("CaptureError"), static_cast<int>(e.kind())};
  } catch (...) {
  }
  return {QStringLiteral("internal"), 0};
}

}  // namespace zoetra
