// Benchmark helpers: render devices with a chosen number of workers, the kernels they run, and
// video-like frames.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>

#include "CompositorScenes.h"
#include "Render/RenderDevice.h"
#include "Render/RowKernels.h"

namespace zoetra::bench {

// ZT_PLAIN_KERNELS=1 runs the plain row kernels and passes, for a before-and-after in one sitting.
inline void chooseKernels() {
  if (qEnvironmentVariableIntValue("ZT_PLAIN_KERNELS") == 1) RowKernels::use(RowKernels::plain());
}

// A device of its own, with `threads` workers beside the calling thread.
inline std::shared_ptr<RenderDevice> deviceWith(int threads) {
  chooseKernels();
  RenderDevice::Settings settings;
  settings.threads = threads;
  return RenderDevice::make(settings);
}

using scenes::videoFrame;

}  // namespace zoetra::bench
