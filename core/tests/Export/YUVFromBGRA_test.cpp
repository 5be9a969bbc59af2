// The BGRA to BT.709 4:2:0 conversion of movie frames: flat colours to their known values, pictures
// against the library converter the writer used before (luma exactly, chroma where the pictures are
// smooth enough that its wider filter and the 2×2 average agree), and the vector code against the
// plain code on sizes that end rows and columns in every way.
#include "Export/YUVFromBGRA.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace zoetra {
namespace {

using Colour = std::array<int, 3>;  // R, G, B

// Rows are packed without padding, so the stride is always width * 4.
struct Picture {
  int width, height;
  std::vector<uint8_t> bgra;
};

// Calls the colour function row by row, left to right, so a function drawing random numbers gives
// the same picture for the same seed. Colours come as R, G, B and are stored as B, G, R, opaque.
Picture pictureOf(int width, int height, const std::function<Colour(int, int)>& colour) {
  Picture picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Colour c = colour(x, y);
      uint8_t* p = picture.bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
      p[0] = uint8_t(c[2]);
      p[1] = uint8_t(c[1]);
      p[2] = uint8_t(c[0]);
      p[3] = 255;
    }
  return picture;
}

// Y, U, V planes, packed.
struct Planes {
  std::vector<uint8_t> y, u, v;
  // Chroma sizes round up so that an odd last column or row still gets a sample: 69×37 has chroma
  // planes of 35×19.
  int strides[3];

  // v takes its size from u, which works because u is declared, and so initialised, before it.
  Planes(int width, int height)
      : y(size_t(width) * size_t(height)),
        u(size_t((width + 1) / 2) * size_t((height + 1) / 2)),
        v(u.size()),
        strides{width, (width + 1) / 2, (width + 1) / 2} {}
  // The pointers are taken afresh on each call, so a copied or moved Planes never hands out the
  // buffers of another one.
  uint8_t* const* data() {
    pointers = {y.data(), u.data(), v.data()};
    return pointers.data();
  }
  std::array<uint8_t*, 3> pointers{};
};

using Convert = void (*)(const uint8_t*, std::ptrdiff_t, int, int, uint8_t* const*, const int*);

Planes converted(const Picture& picture, Convert convert) {
  Planes planes(picture.width, picture.height);
  convert(picture.bgra.data(), picture.width * 4, picture.width, picture.height, planes.data(),
          planes.strides);
  return planes;
}

// The library converter as the movie writer set it up before: bicubic, accurate rounding, BT.709
// into limited range.
Planes convertedByLibrary(const Picture& picture) {
  Planes planes(picture.width, picture.height);
  // Source and destination have the same size, so the bicubic filter matters only for the halved
  // chroma.
  SwsContext* context =
      sws_getContext(picture.width, picture.height, AV_PIX_FMT_BGRA, picture.width, picture.height,
                     AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The 1 marks the source as full range and the following 0 the output as limited range.
  // Brightness is unchanged, and 1 << 16 is a factor of 1.0 for contrast and saturation.
  sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  // The library reads past a row's end: a padded copy.
  std::vector<uint8_t> padded(picture.bgra);
  padded.resize(padded.size() + 256);
  const uint8_t* source[4] = {padded.data(), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {picture.width * 4, 0, 0, 0};
  // Its vectors also write past the planes' rows: write to padded planes and copy out.
  const int padding = 64;
  // Each row gets 64 spare bytes and each plane two spare rows, so a write past the picture lands
  // in neither the next row's pixels nor foreign memory.
  std::vector<uint8_t> y(size_t(picture.width + padding) * size_t(picture.height + 2));
  std::vector<uint8_t> u(size_t(planes.strides[1] + padding) * size_t((picture.height + 1) / 2 + 2)),
      v(u.size());
  uint8_t* out[4] = {y.data(), u.data(), v.data(), nullptr};
  const int outStride[4] = {picture.width + padding, planes.strides[1] + padding, planes.strides[1] + padding,
                            0};
  sws_scale(context, source, sourceStride, 0, picture.height, out, outStride);
  sws_freeContext(context);
  // Copies row by row because the padded and the packed planes have different strides.
  for (int row = 0; row < picture.height; ++row)
    std::copy_n(y.begin() + row * outStride[0], picture.width, planes.y.begin() + row * picture.width);
  for (int row = 0; row < (picture.height + 1) / 2; ++row) {
    std::copy_n(u.begin() + row * outStride[1], planes.strides[1],
                planes.u.begin() + row * planes.strides[1]);
    std::copy_n(v.begin() + row * outStride[2], planes.strides[2],
                planes.v.begin() + row * planes.strides[2]);
  }
  return planes;
}

// Both planes must have the same length, as the loop runs over the first. Two empty planes differ
// by 0.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

// Limited range maps luma to 16 to 235: grey 128 gives 16 + 219 × 128 / 255, about 125.9, so 126.
// Pure red reaches the upper chroma limit of 240 in V. The size of 70×9 ends in a partial vector
// and an unpaired row, and every sample is checked, so the edges must be right too.
TEST(YUVFromBGRATest, FlatColoursTakeTheirBT709Values) {
  const struct {
    Colour colour;
    std::array<int, 3> yuv;
  } cases[] = {
      {{0, 0, 0}, {16, 128, 128}},  {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {63, 102, 240}},
      {{0, 255, 0}, {173, 42, 26}}, {{0, 0, 255}, {32, 240, 118}},      {{128, 128, 128}, {126, 128, 128}},
  };
  for (const auto& c : cases) {
    Planes planes = converted(pictureOf(70, 9, [&](int, int) { return c.colour; }), bgraToYuv420);
    for (const uint8_t value : planes.y) ASSERT_EQ(value, c.yuv[0]) << c.colour[0] << "," << c.colour[1];
    for (const uint8_t value : planes.u) ASSERT_EQ(value, c.yuv[1]) << c.colour[0] << "," << c.colour[1];
    for (const uint8_t value : planes.v) ASSERT_EQ(value, c.yuv[2]) << c.colour[0] << "," << c.colour[1];
  }
}

TEST(YUVFromBGRATest, PicturesMatchTheLibraryConverter) {
  std::mt19937 random(5);
  // The noise is drawn beforehand, so a pixel's colour depends only on its position. The fixed
  // seed repeats the same picture on each run.
  std::vector<Colour> noise(size_t(70) * 38);
  for (Colour& c : noise) c = {int(random() % 256), int(random() % 256), int(random() % 256)};
  const struct {
    const char* name;
    Picture picture;
    int chromaTolerance;  // -1: the filters differ too much to compare
  } cases[] = {
      {"gradients",
       pictureOf(70, 38,
                 [](int x, int y) {
                   // At the far corner, x = 69 and y = 37, this gives 207, 222 and 80, so no
                   // channel leaves its range and wraps into a sharp edge.
                   return Colour{x * 3, y * 6, 255 - x * 2 - y};
                 }),
       2},
      {"blocks of flat colour",
       pictureOf(70, 38,
                 [](int x, int y) {
                   // The edges fall on multiples of 16, so no 2×2 average straddles one, but the
                   // library's wider filter does mix colours across them. Chroma is not compared
                   // for that reason.
                   return (x / 16 + y / 16) % 2 ? Colour{250, 40, 90} : Colour{20, 200, 230};
                 }),
       -1},
      {"noise", pictureOf(70, 38, [&](int x, int y) { return noise[size_t(y) * 70 + size_t(x)]; }), -1},
  };
  for (const auto& c : cases) {
    const Planes ours = converted(c.picture, bgraToYuv420), library = convertedByLibrary(c.picture);
    // Luma depends on a single pixel and no filter, so it is compared even for noise, with one
    // level allowed for rounding.
    EXPECT_LE(largestDifference(ours.y, library.y), 1) << c.name;
    if (c.chromaTolerance < 0) continue;
    EXPECT_LE(largestDifference(ours.u, library.u), c.chromaTolerance) << c.name;
    EXPECT_LE(largestDifference(ours.v, library.v), c.chromaTolerance) << c.name;
  }
}

// 69×37 ends both rows and columns unevenly, 200×3 has long rows and an unpaired last one, 64×2 is
// even both ways, and 1×1 is a chroma block with no neighbours to average.
TEST(YUVFromBGRATest, VectorsGiveThePlainResults) {
  std::mt19937 random(9);
  for (const auto& [width, height] :
       {std::pair{69, 37}, std::pair{200, 3}, std::pair{64, 2}, std::pair{1, 1}}) {
    const Picture picture = pictureOf(width, height, [&](int, int) {
      return Colour{int(random() % 256), int(random() % 256), int(random() % 256)};
    });
    const Planes fast = converted(picture, bgraToYuv420), plain = converted(picture, bgraToYuv420Plain);
    // One level of difference is allowed, since the vector arithmetic may round differently from
    // the plain code.
    EXPECT_LE(largestDifference(fast.y, plain.y), 1) << width << "x" << height;
    EXPECT_LE(largestDifference(fast.u, plain.u), 1) << width << "x" << height;
    EXPECT_LE(largestDifference(fast.v, plain.v), 1) << width << "x" << height;
  }
}

}  // namespace
}  // namespace zoetra
