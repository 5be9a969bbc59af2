// RenderDevice, the process's one CPU render context, and RenderDevice::Failure, why it could not be made.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Base/PlatformError.h"
#include "Media/Texture.h"
#include "Render/LayerKernel.h"
#include "Render/RowBandPool.h"
#include "Render/ShaderLibrary.h"

namespace zoetra {

class PixelBuffer;

// The process's one render context: the kernel manifest and the row-band pool every renderer draws
// with. Made once, on the first read of shared(), by whichever thread reads first; a failure to make
// it is settled too and handed to every later asker, never retried. Immutable once made, and usable
// from any number of threads at once (each caller brings its own targets and command buffers).
class RenderDevice {
 public:
  // Why the render device could not be made. Settled once per process and handed to every later
  // asker, who shows or reports description() instead of drawing; the offline renderer throws it.
  // Immutable; safe to copy and to hand between threads.
  class Failure : public std::exception, public ReportableError {
   public:
    // Declared order is the failure code's position: pipeline 0, noDevice 1, noLibrary 2.
    enum class Kind : int { pipeline, noDevice, noLibrary };

    // The compositor's machinery could not start; `detail` names what (or the error's own text).
    static Failure pipeline(const QString& detail) { return Failure(Kind::pipeline, detail); }
    // Kept for callers that switch over every case; the CPU device always has a device.
    static Failure noDevice() { return Failure(Kind::noDevice, QString()); }
    // The kernel manifest is missing, unreadable or lacks an entry the compositor needs.
    static Failure noLibrary() { return Failure(Kind::noLibrary, QString()); }

    Kind kind() const { return kind_; }
    // The pipeline case's detail; empty for the other cases.
    const QString& detail() const { return detail_; }
    // The case's declared position, for failure codes.
    int position() const { return static_cast<int>(kind_); }
    // The case's declared name ("pipeline", "noDevice", "noLibrary").
    const char* name() const;

    // The sentence every user shows.
    QString description() const;
    // description() as UTF-8.
    const char* what() const noexcept override { return what_.constData(); }
    QString userText() const override { return description(); }
    PlatformError platformError() const override {
      return {QStringLiteral("RenderDevice.Failure"), position()};
    }

    friend bool operator==(const Failure& a, const Failure& b) {
      return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

   private:
    Failure(Kind kind, const QString& detail);

    Kind kind_;
    QString detail_;
    QByteArray what_;
  };

  // Either the device or the failure that kept it from being made.
  class Shared {
   public:
    // Runs `make` and keeps what it gives: a thrown Failure unchanged, any other exception as
    // pipeline with the exception's text as detail.
    static Shared settle(const std::function<std::shared_ptr<RenderDevice>()>& make);

    // Null when the device could not be made.
    const std::shared_ptr<RenderDevice>& device() const { return device_; }
    const std::optional<Failure>& failure() const { return failure_; }
    // The device, or the failure thrown: the offline renderer's way.
    const RenderDevice& value() const;

   private:
    std::shared_ptr<RenderDevice> device_;
    std::optional<Failure> failure_;
  };

  // How a device is made. The application takes the defaults; tests and benchmarks make devices of
  // their own with another manifest or pool size.
  struct Settings {
    // The kernel manifest; none: the bundle's (ZoetraShaders::libraryURL).
    std::optional<QString> libraryPath;
    int threads = RowBandPool::defaultThreadCount();
    RowBandPool::ThreadStarter startThread;
  };

  // The format of canvases, of the readback and of caption and solid-colour textures.
  static constexpr PixelFormat canvasFormat = PixelFormat::bgra8Srgb;
  // The format of the sheets layers and effects are drawn on.
  static constexpr PixelFormat linearFormat = PixelFormat::rgbaFloat;

  // The process's device, settled on first read (thread-safe; concurrent first readers wait for the
  // one attempt).
  static const Shared& shared();

  // A device of its own. Throws Failure: noLibrary when the manifest is missing, unreadable or
  // lacks the layer or blend entries; pipeline("worker threads") when the pool cannot start.
  static std::shared_ptr<RenderDevice> make(const Settings& settings);
  static std::shared_ptr<RenderDevice> make();

  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  // Bytes of texture pixels allocated and not yet freed, by every renderer of the process: what
  // stands for the device's memory, which lives in ordinary memory here.
  std::uint64_t currentAllocatedSize() const { return Texture::allocatedBytes(); }

  const ShaderLibrary& library() const { return library_; }
  RowBandPool& pool() const { return *pool_; }

  // A new, transparent texture; none for a zero or oversized size or when memory runs out.
  std::optional<Texture> makeTarget(int width, int height, PixelFormat format) const;
  // A decoded BGRA frame as a canvas-format texture, without copying. The second element keeps the
  // frame alive; callers hold it until the frame that draws the texture has completed. None for a
  // null or empty buffer.
  std::optional<std::pair<Texture, std::shared_ptr<const void>>> texture(
      const std::shared_ptr<const PixelBuffer>& pixelBuffer) const;

  // The kernels on this device's pool; see LayerKernel.h and SheetKernels.h.
  void drawLayer(const Texture& target, const Texture& source, const LayerBlock& block,
                 LayerDraw mode = LayerDraw::composite, const float* clearFirst = nullptr) const;
  void clear(const Texture& sheet, const float premultiplied[4]) const;
  void store(const Texture& sheet, const Texture& target) const;
  void load(const Texture& source, const Texture& sheet) const;

 private:
  RenderDevice(ShaderLibrary library, std::unique_ptr<RowBandPool> pool)
      : library_(std::move(library)), pool_(std::move(pool)) {}

  const ShaderLibrary library_;
  const std::unique_ptr<RowBandPool> pool_;
};

}  // namespace zoetra
