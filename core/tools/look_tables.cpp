// Writes the nine look tables of the filters into a folder: 33³ colour cubes as 1089 × 33 PNG strips.
//
// Entry (r, g, b), each 0 to 32, sits at column b·33 + r of row g: one 33 × 33 slice per blue step,
// side by side. Values are sRGB-encoded, as the filter kernel reads them. Each look is a formula of
// ours on the encoded colour c = (r, g, b) / 32 with Y = 0.2126 r + 0.7152 g + 0.0722 b.
#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Colour = std::array<double, 3>;

constexpr int kSide = 33;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double luma(const Colour& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }
double smooth(double x) {
  x = clamp01(x);
  return x * x * (3 - 2 * x);
}
Colour mix(const Colour& a, const Colour& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Colour grey(double y) { return {y, y, y}; }
Colour saturate(const Colour& c, double s) { return mix(grey(luma(c)), c, s); }
Colour contrast(const Colour& c, double k) {
  return {(c[0] - 0.5) * k + 0.5, (c[1] - 0.5) * k + 0.5, (c[2] - 0.5) * k + 0.5};
}

struct Look {
  const char* name;
  std::function<Colour(const Colour&)> formula;
};

const Look kLooks[] = {
    // Brown-toned monochrome.
    {"sepia",
     [](const Colour& c) {
       return Colour{0.393 * c[0] + 0.769 * c[1] + 0.189 * c[2], 0.349 * c[0] + 0.686 * c[1] + 0.168 * c[2],
                     0.272 * c[0] + 0.534 * c[1] + 0.131 * c[2]};
     }},
    // Neutral black and white.
    {"mono", [](const Colour& c) { return grey(luma(c)); }},
    // Black and white with deep shadows and bright highlights.
    {"noir", [](const Colour& c) { return grey(smooth((luma(c) - 0.08) / 0.84)); }},
    // Punchy colour: more contrast and saturation, cooler shadows.
    {"chrome",
     [](const Colour& c) {
       Colour o = saturate(contrast(c, 1.2), 1.3);
       const double shade = 1 - luma(c);
       o[2] += 0.04 * shade;
       return o;
     }},
    // Washed out: lifted blacks, lowered whites, less colour.
    {"fade", [](const Colour& c) { return contrast(saturate(c, 0.7), 0.8); }},
    // Warm, slightly faded print.
    {"instant",
     [](const Colour& c) {
       const Colour s = saturate(c, 0.85);
       return Colour{0.06 + 0.94 * std::pow(s[0], 0.9), 0.03 + 0.92 * s[1], 0.10 + 0.78 * s[2]};
     }},
    // Cross-processed: steep red, lifted green, flattened blue.
    {"process",
     [](const Colour& c) {
       return Colour{smooth(c[0]), std::pow(c[1], 0.85), 0.15 + 0.7 * c[2]};
     }},
    // Black and white with a gentle curve and open shadows.
    {"tonal", [](const Colour& c) { return grey(0.04 + 0.92 * std::pow(luma(c), 1.1)); }},
    // Old transfer film: warm highlights, muted blues.
    {"transfer",
     [](const Colour& c) {
       const Colour s = saturate(c, 0.9);
       return Colour{std::pow(s[0], 0.85), std::pow(s[1], 0.95), 0.04 + 0.84 * s[2]};
     }},
};

bool write(const Look& look, const QString& folder) {
  QImage image(kSide * kSide, kSide, QImage::Format_RGBA8888);
  if (image.isNull()) return false;
  for (int g = 0; g < kSide; ++g) {
    uchar* row = image.scanLine(g);
    for (int b = 0; b < kSide; ++b) {
      for (int r = 0; r < kSide; ++r) {
        const Colour out = look.formula({r / 32.0, g / 32.0, b / 32.0});
        uchar* p = row + 4 * (b * kSide + r);
        for (int k = 0; k < 3; ++k)
          p[k] = static_cast<uchar>(std::lround(clamp01(out[static_cast<size_t>(k)]) * 255));
        p[3] = 255;
      }
    }
  }
  return image.save(folder + QLatin1Char('/') + QLatin1String(look.name) + QStringLiteral(".png"), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  for (const Look& look : kLooks) {
    if (!write(look, folder)) {
      std::fprintf(stderr, "cannot write the %s table\n", look.name);
      return 1;
    }
  }
  return 0;
}
