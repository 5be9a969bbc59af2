// How far two pictures of the same window part are apart, for comparing the executable's window
// picture with the same part drawn by the test.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace zoetra::testing {

// Pixels of two same-sized pictures more than a few steps apart in any channel.
inline int differing(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      if (std::abs(p.red() - q.red()) > 6 || std::abs(p.green() - q.green()) > 6 ||
          std::abs(p.blue() - q.blue()) > 6)
        ++count;
    }
  }
  return count;
}

}  // namespace zoetra::testing
