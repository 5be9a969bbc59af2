// Benchmark helper: render devices with a chosen number of workers.
#pragma once

#include <memory>

#include "Render/RenderDevice.h"

namespace zoetra::bench {

// A device of its own, with `threads` workers beside the calling thread.
inline std::shared_ptr<RenderDevice> deviceWith(int threads) {
  RenderDevice::Settings settings;
  settings.threads = threads;
  return RenderDevice::make(settings);
}

}  // namespace zoetra::bench
