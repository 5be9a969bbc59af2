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
// ZT_SIMD_KERNELS=<name> runs one instruction set's kernels (SSE4, AVX2, ... as RowKernels::eachSimd
// names them), to measure what a processor without the wider sets runs; an unknown name runs the
// best ones.
inline void chooseKernels() {
  if (qEnvironmentVariableIntValue("ZT_PLAIN_KERNELS") == 1) return RowKernels::use(RowKernels::plain());
  const QByteArray name = qgetenv("ZT_SIMD_KERNELS");
  if (name.isEmpty()) return;
  static const auto tables = RowKernels::eachSimd();
  for (const auto& [tableName, kernels] : tables)
    if (name == tableName.c_str()) return RowKernels::use(kernels);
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
