// Footage-like test frames for the colour benchmarks: a drifting lit gradient with sensor grain,
// moving coloured discs and a static dark banner, so palettes and caches meet realistic variety.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quant/histogram.h"

namespace zt::bench {

// Generates BGRA test frames in memory and presents them to the colour code as a frame source.
// Each pixel is computed in layers: gradient, then discs, then banner, then grain, with later
// layers covering or altering earlier ones. The source only borrows the frames, so the footage
// must stay alive, unmoved and unchanged while a source made from it is in use.
struct Footage {
  uint32_t width = 480;
  uint32_t height = 270;
  std::vector<std::vector<uint8_t>> frames;  // packed BGRA

  quant::FrameSource source() const {
    quant::FrameSource s;
    s.width = width;
    s.height = height;
    s.count = frames.size();
    s.stride = size_t(width) * 4;
    s.context = this;
    s.frame = [](const void* ctx, size_t i) { return static_cast<const Footage*>(ctx)->frames[i].data(); };
    return s;
  }
};

// Limits first, because converting an out-of-range double to a byte is undefined. Fractions are
// cut off: 254.9 gives 254.
inline uint8_t clampByte(double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline Footage makeFootage(size_t count, uint32_t width = 480, uint32_t height = 270) {
  Footage f;
  f.width = width;
  f.height = height;
  // The fixed seed repeats the same grain on each run, so timings stay comparable.
  std::mt19937 rng(12345);
  std::normal_distribution<double> grain(0.0, 3.0);
  for (size_t n = 0; n < count; ++n) {
    std::vector<uint8_t> px(size_t(width) * height * 4);
    const double t = double(n) / 24.0;
    const double discs[3][5] = {
        {width * (0.3 + 0.2 * std::sin(t)), height * 0.5, 40, 230, 60},  // x, y, radius, hue pair
        {width * 0.7, height * (0.4 + 0.2 * std::cos(t * 1.3)), 55, 30, 200},
        {width * (0.5 + 0.3 * std::cos(t * 0.7)), height * 0.3, 25, 250, 220},
    };
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        double u = double(x) / width, v = double(y) / height;
        // Stays between 0.2 and 1.
        double light = 0.6 + 0.4 * std::sin(3.0 * u + t) * std::cos(2.0 * v - 0.5 * t);
        double r = 40 + 170 * u * light, g = 60 + 120 * v * light, b = 150 - 90 * u * v + 60 * light;
        // Where discs overlap, the last one in the table wins.
        for (const auto& d : discs) {
          double dx = x - d[0], dy = y - d[1];
          double inside = d[2] * d[2] - (dx * dx + dy * dy);
          if (inside > 0) {
            // Falls from 1 at the centre to 0.55 at the rim. The first disc's centre is therefore
            // r 230, g 32.5, b 60.
            double shade = 0.55 + 0.45 * std::sqrt(inside) / d[2];
            r = d[3] * shade;
            g = (255 - d[3]) * 0.5 * shade + 20;
            b = d[4] * shade;
          }
        }
        // At height 270 the banner fills rows 222 to 269 and hides any disc there.
        if (y > height * 0.82)
          r = g = b = 18 + ((x / 6 + y / 6) % 7 == 0 ? 200 : 0);  // banner with text-like marks
        uint8_t* p = &px[(size_t(y) * width + x) * 4];
        // One value shifts all three channels, so the grain changes brightness rather than hue.
        double noise = grain(rng);
        p[0] = clampByte(b + noise);
        p[1] = clampByte(g + noise);
        p[2] = clampByte(r + noise);
        p[3] = 255;
      }
    }
    f.frames.push_back(std::move(px));
  }
  return f;
}

}  // namespace zt::bench
