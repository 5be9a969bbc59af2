// RenderDevice: making the device once, failure sentences, targets and the kernels on its pool.
#include "Render/RenderDevice.h"

#include <mutex>

#include "Media/PixelBuffer.h"
#include "Render/SheetKernels.h"
#include "Render/ZoetraShaders.h"

namespace zoetra {

// Builds the process's render context and turns whatever goes wrong on the way into a Failure with
// a sentence to show. shared() runs make() once through Shared::settle(), which stores either the
// device or the failure; value() then returns the one or throws the other. The drawing methods
// hand their arguments to free kernel functions together with the device's pool. A Failure builds
// its UTF-8 text at construction from the kind and detail, which must therefore stay declared
// before it, so that what() can return a pointer that lasts as long as the object.
RenderDevice::Failure::Failure(Kind kind, const QString& detail)
    : kind_(kind), detail_(detail), what_(description().toUtf8()) {}

const char* RenderDevice::Failure::name() const {
  switch (kind_) {
    case Kind::pipeline:
      return "pipeline";
    case Kind::noDevice:
      return "noDevice";
    case Kind::noLibrary:
      return "noLibrary";
  }
  return "pipeline";
}

QString RenderDevice::Failure::description() const {
  switch (kind_) {
    case Kind::pipeline:
      return QStringLiteral("The compositor could not start (%1).").arg(detail_);
    case Kind::noDevice:
      return QStringLiteral("This computer has no graphics device.");
    case Kind::noLibrary:
      return QStringLiteral("The compositor shaders are missing from the app bundle.");
  }
  return QString();
}

RenderDevice::Shared RenderDevice::Shared::settle(
    const std::function<std::shared_ptr<RenderDevice>()>& make) {
  Shared result;
  try {
    result.device_ = make();
  } catch (const Failure& failure) {
    result.failure_ = failure;
  } catch (const std::exception& error) {
    result.failure_ = Failure::pipeline(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    result.failure_ = Failure::pipeline(QStringLiteral("unknown error"));
  }
  // A `make` that returns null without throwing also counts as a failure. One of the two members
  // is thus always set, which value() relies on when it dereferences the failure.
  if (!result.device_ && !result.failure_) result.failure_ = Failure::pipeline(QStringLiteral("no device"));
  return result;
}

const RenderDevice& RenderDevice::Shared::value() const {
  if (!device_) throw *failure_;
  return *device_;
}

const RenderDevice::Shared& RenderDevice::shared() {
  static std::once_flag once;
  static std::optional<Shared> settled;
  // call_once would run again after an exception, but settle() catches whatever make() throws, so
  // a failed attempt also counts as the one attempt.
  std::call_once(once, [] { settled = Shared::settle([] { return make(); }); });
  return *settled;
}

std::shared_ptr<RenderDevice> RenderDevice::make(const Settings& settings) {
  // A path given in the settings is the only one tried: if it does not load, the bundle's manifest
  // is not used instead.
  const std::optional<QString> path =
      settings.libraryPath ? settings.libraryPath : ZoetraShaders::libraryURL();
  if (!path) throw Failure::noLibrary();
  std::optional<ShaderLibrary> library = ShaderLibrary::load(*path);
  if (!library) throw Failure::noLibrary();
  // The entries are checked before the pool is made, so an unusable manifest starts no threads.
  for (const char* entry :
       {ShaderLibrary::layerVertex, ShaderLibrary::layerFragment, ShaderLibrary::blendFragment}) {
    if (!library->has(entry)) throw Failure::noLibrary();
  }
  std::unique_ptr<RowBandPool> pool;
  try {
    pool = std::make_unique<RowBandPool>(settings.threads, settings.startThread);
  } catch (const std::exception&) {
    throw Failure::pipeline(QStringLiteral("worker threads"));
  }
  // The constructor is private, out of std::make_shared's reach, hence the plain `new`.
  return std::shared_ptr<RenderDevice>(new RenderDevice(std::move(*library), std::move(pool)));
}

std::shared_ptr<RenderDevice> RenderDevice::make() { return make(Settings{}); }

std::optional<Texture> RenderDevice::makeTarget(int width, int height, PixelFormat format) const {
  return Texture::make(width, height, format);
}

std::optional<std::pair<Texture, std::shared_ptr<const void>>> RenderDevice::texture(
    const std::shared_ptr<const PixelBuffer>& pixelBuffer) const {
  // Each row must hold four bytes a pixel, so width 1920 needs at least 7680; a negative stride is
  // turned away too. The cast widens the product so that it cannot overflow an int.
  if (!pixelBuffer || pixelBuffer->width() <= 0 || pixelBuffer->height() <= 0 ||
      pixelBuffer->bytesPerRow() < static_cast<std::ptrdiff_t>(pixelBuffer->width()) * 4)
    return std::nullopt;
  Texture texture = Texture::wrap(pixelBuffer->width(), pixelBuffer->height(), canvasFormat,
                                  pixelBuffer->bytesPerRow(), pixelBuffer, pixelBuffer->row(0));
  return std::make_pair(std::move(texture), std::shared_ptr<const void>(pixelBuffer));
}

void RenderDevice::drawLayer(const Texture& target, const Texture& source, const LayerBlock& block,
                             LayerDraw mode, const float* clearFirst) const {
  // The qualifier is needed because the member of the same name hides the free function.
  zoetra::drawLayer(target, source, block, mode, pool_.get(), clearFirst);
}

void RenderDevice::clear(const Texture& sheet, const float premultiplied[4]) const {
  clearSheet(sheet, premultiplied, pool_.get());
}

void RenderDevice::store(const Texture& sheet, const Texture& target) const {
  storeSheet(sheet, target, pool_.get());
}

void RenderDevice::load(const Texture& source, const Texture& sheet) const {
  loadSheet(source, sheet, pool_.get());
}

}  // namespace zoetra
