// RowKernels: the row loops the renderer spends its time in, as a table of functions chosen once: a
// plain C++ version and the widest SIMD version this processor runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zoetra {

// Every function works on rows of R, G, B, A floats (or BGRA8 bytes) packed four to a pixel, with
// any count, and may be called from any thread. The SIMD versions give the plain ones' results
// within a few units in the last place (a fused multiply-add may round once where the plain code
// rounds twice).
struct RowKernels {
  // srgb::Codec::load over `count` pixels.
  void (*loadBgra)(const uint8_t* bgra, float* rgba, int count);
  // srgb::storeRow.
  void (*storeBgra)(const float* rgba, uint8_t* bgra, int count);
  // Linear premultiplied pixels to their colour unpremultiplied and encoded (Codec::encodeUnit),
  // alpha held to at most 1; a pixel whose alpha is not above 0 becomes all zero.
  void (*encodeUnpremultiplied)(const float* rgba, float* encoded, int count);
  // The way back: colour held within [0, 1] and decoded (Codec::decodeUnit), alpha held within
  // [0, 1] and multiplied in.
  void (*decodePremultiplied)(const float* encoded, float* rgba, int count);
  // out[i] += weight · in[i] over `count` floats.
  void (*addScaled)(float* out, const float* in, float weight, int count);
  // Pixel o of `out` is the sum over k < span of weights4[(o·span + k)·4 + c] · row[(first[o] + k)·4
  // + c]: every weight repeated for the four channels, `span` a multiple of 4, the row long enough
  // for every tap (no clamping).
  void (*weightedSums)(const float* row, const int* first, const float* weights4, int span, int outputs,
                       float* out);
  // The normal blend: d = s + d·(1 − αs) for `count` premultiplied pixels.
  void (*blendNormal)(float* destination, const float* source, int count);
  // blendRow for a mode other than normal and dissolve (by index; those two are left alone). The
  // plain table has none: the blend kernels' per-pixel formulas are the plain version.
  void (*blendFormula)(uint32_t mode, float* destination, const float* source, int count);
  // Encoded colours (as encodeUnpremultiplied leaves them) through an affine map: (r, g, b) becomes
  // m · (r, g, b, 1), m three rows of four; alpha is kept.
  void (*mapColours)(float* encoded, int count, const float* m);
  // Whether the compositor and the layer kernel take their fused passes (a clear folded into the
  // first layer drawn, blending straight from a sheet's rows, an adjustment layer reading the canvas
  // where it lies) or the plain pass-by-pass order.
  bool fused;

  static const RowKernels& plain();
  // The SIMD table for this processor, fused passes on.
  static const RowKernels& best();
  // The SIMD tables of every instruction set both this build and this processor have, narrowest
  // first, each with Highway's name for it ("SSE4", "AVX2", ...): for tests comparing each with the
  // plain table, and for measuring one that another processor would choose. Not while other threads
  // run SIMD code that dispatches per call.
  static std::vector<std::pair<std::string, RowKernels>> eachSimd();
  // The table every kernel uses: best() unless use() chose another.
  static const RowKernels& active();
  // For tests comparing the two: every kernel uses `kernels` from now on (until the next call).
  static void use(const RowKernels& kernels);
};

}  // namespace zoetra
