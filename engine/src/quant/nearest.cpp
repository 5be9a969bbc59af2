// Nearest-colour kernels. One lane per palette entry keeps the per-lane best distance and index;
// a strict "less than" keeps the earliest vector on ties, and the final reduction takes the lowest
// index among the lanes holding the minimum, so ties go to the lowest palette index as in the
// plain loop.
#include "quant/nearest.h"

#include <cstring>
#include <limits>

namespace zt::quant {

namespace {

typedef float V8f __attribute__((vector_size(32)));
typedef int32_t V8i __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

// The baseline build has 4-lane registers only, and the compiler lowers 8-lane vector code to
// scalar branches there; so each group of 8 is searched as two 4-lane halves.
uint32_t searchHalves(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL, float qa,
                      float qb) {
  const V4f vL = {qL, qL, qL, qL};
  const V4f va = {qa, qa, qa, qa};
  const V4f vb = {qb, qb, qb, qb};
  constexpr float inf = std::numeric_limits<float>::infinity();
  V4f best[2] = {{inf, inf, inf, inf}, {inf, inf, inf, inf}};
  V4i bestIndex[2] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  V4i index[2] = {bestIndex[0], bestIndex[1]};
  for (size_t i = 0; i < vectors; ++i) {
    for (int h = 0; h < 2; ++h) {
      V4f dL, da, db;
      std::memcpy(&dL, L[i].v + 4 * h, sizeof dL);
      std::memcpy(&da, a[i].v + 4 * h, sizeof da);
      std::memcpy(&db, b[i].v + 4 * h, sizeof db);
      dL -= vL;
      da -= va;
      db -= vb;
      V4f d = dL * dL + da * da + db * db;
      V4i closer = d < best[h];
      best[h] = closer ? d : best[h];
      bestIndex[h] = closer ? index[h] : bestIndex[h];
      index[h] += 8;
    }
  }
  float minimum = best[0][0];
  uint32_t found = uint32_t(bestIndex[0][0]);
  for (int lane = 1; lane < 8; ++lane) {
    float d = best[lane / 4][lane % 4];
    uint32_t at = uint32_t(bestIndex[lane / 4][lane % 4]);
    if (d < minimum || (d == minimum && at < found)) {
      minimum = d;
      found = at;
    }
  }
  return found;
}

#if defined(__x86_64__) || defined(__i386__)
// Written without helpers that take or return vectors: outside AVX code such helpers would change
// the calling convention (and the compiler warns about it), even when always inlined.
__attribute__((always_inline)) inline uint32_t searchVectors(const Lane8* L, const Lane8* a, const Lane8* b,
                                                             size_t vectors, float qL, float qa, float qb) {
  const V8f vL = {qL, qL, qL, qL, qL, qL, qL, qL};
  const V8f va = {qa, qa, qa, qa, qa, qa, qa, qa};
  const V8f vb = {qb, qb, qb, qb, qb, qb, qb, qb};
  constexpr float inf = std::numeric_limits<float>::infinity();
  V8f best = {inf, inf, inf, inf, inf, inf, inf, inf};
  V8i bestIndex = {0, 1, 2, 3, 4, 5, 6, 7};
  V8i index = bestIndex;
  for (size_t i = 0; i < vectors; ++i) {
    V8f dL, da, db;
    std::memcpy(&dL, L[i].v, sizeof dL);
    std::memcpy(&da, a[i].v, sizeof da);
    std::memcpy(&db, b[i].v, sizeof db);
    dL -= vL;
    da -= va;
    db -= vb;
    V8f d = dL * dL + da * da + db * db;
    V8i closer = d < best;
    best = closer ? d : best;
    bestIndex = closer ? index : bestIndex;
    index += 8;
  }
  float minimum = best[0];
  uint32_t found = uint32_t(bestIndex[0]);
  for (int lane = 1; lane < 8; ++lane) {
    if (best[lane] < minimum || (best[lane] == minimum && uint32_t(bestIndex[lane]) < found)) {
      minimum = best[lane];
      found = uint32_t(bestIndex[lane]);
    }
  }
  return found;
}

__attribute__((target("avx2"))) uint32_t nearestAvx2Impl(const Lane8* L, const Lane8* a, const Lane8* b,
                                                         size_t vectors, float qL, float qa, float qb) {
  return searchVectors(L, a, b, vectors, qL, qa, qb);
}
#endif

}  // namespace

uint32_t nearestScalar(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL, float qa,
                       float qb) {
  float best = std::numeric_limits<float>::infinity();
  uint32_t found = 0;
  for (size_t i = 0; i < vectors; ++i) {
    for (int lane = 0; lane < 8; ++lane) {
      float dL = L[i].v[lane] - qL;
      float da = a[i].v[lane] - qa;
      float db = b[i].v[lane] - qb;
      float d = dL * dL + da * da + db * db;
      if (d < best) {
        best = d;
        found = uint32_t(i * 8 + lane);
      }
    }
  }
  return found;
}

uint32_t nearestVector(const Lane8* L, const Lane8* a, const Lane8* b, size_t vectors, float qL, float qa,
                       float qb) {
  return searchHalves(L, a, b, vectors, qL, qa, qb);
}

NearestFn nearestAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return nearestAvx2Impl;
#endif
  return nullptr;
}

NearestFn nearestKernel() {
  static const NearestFn chosen = [] {
    NearestFn avx2 = nearestAvx2();
    return avx2 != nullptr ? avx2 : nearestVector;
  }();
  return chosen;
}

}  // namespace zt::quant
