// The screen recorder's speed check, in two roles: "paint" keeps repainting a moving pattern over a
// 1280 × 800 window every 16 ms; "record SECONDS OUTPUT" records that area at 30 fps for SECONDS and
// prints the frames expected, written and dropped, its CPU time, and what the movie holds.
#include <sys/resource.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Capture/ScreenRecorder.h"
#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Displays.h"
#include "Support/MovieReader.h"

namespace {

// Shared by both roles, so the painted window and the recorded area have the same size and the
// same origin at 0, 0.
constexpr int width = 1280, height = 800;

// Runs until the X connection breaks, which counts as a normal end and returns 0. A connection
// that cannot be opened returns 2.
int paint() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  // The values must follow the order of the mask bits: background pixel first, then
  // override-redirect. The latter keeps a window manager from moving or framing the window.
  const uint32_t values[] = {screen->black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  auto next = std::chrono::steady_clock::now();
  for (uint32_t step = 0;; ++step) {
    // Stripes that move and change colour, so every frame differs everywhere.
    for (int band = 0; band < 16; ++band) {
      // Each channel wraps within its own 8 bits. Step 1, band 2 gives 87, 32 and 3, packed as
      // 0x572003.
      const uint32_t colour =
          ((step * 7 + band * 40) & 0xff) << 16 | ((band * 16) & 0xff) << 8 | ((step * 3) & 0xff);
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
      // Sixteen stripes of 80 pixels span the 1280 of the width, and each moves 4 pixels a step.
      // Band 15 starts at 1200 and is back at 0 by step 20.
      const xcb_rectangle_t stripe = {int16_t((band * 80 + step * 4) % width), 0, 80, height};
      xcb_poly_fill_rectangle(c, window, gc, 1, &stripe);
    }
    // Requests wait in xcb's buffer until flushed, so without this the stripes would not reach the
    // screen on time.
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return 0;
    // The deadline advances from the previous deadline, not from now, so drawing time does not
    // stretch the period.
    next += std::chrono::milliseconds(16);
    std::this_thread::sleep_until(next);
  }
}

// User plus system time of the whole process, so work on the recorder's other threads would be
// counted too.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int record(int argc, char** argv, int seconds, const char* output) {
  QCoreApplication app(argc, argv);
  zoetra::X11Connection x;
  const uint32_t display = zoetra::X11Displays::list(x).front().id;
  zoetra::CaptureSettings settings;
  settings.fps = 30;
  settings.showsCursor = true;
  zoetra::ScreenRecorder recorder(zoetra::ScreenRecorder::Area{display, QRectF(0, 0, width, height)},
                                  settings, {}, QString::fromLocal8Bit(output), 1.0);
  std::exception_ptr error;
  QEventLoop loop;
  // Taken before start() and read again after stop(), so setup and finishing count towards the CPU
  // time, while reading the movie back does not.
  const double cpuBefore = cpuSeconds();
  // The lambda is kept in a variable because the coroutine reaches its captures through it after
  // each suspension.
  auto run = [&]() -> QCoro::Task<> {
    try {
      co_await recorder.start();
      co_await QCoro::sleepFor(std::chrono::seconds(seconds));
      co_await recorder.stop();
    } catch (...) {
      // Kept for after the loop, so that a failure also reaches quit() and exec() can return.
      error = std::current_exception();
    }
    loop.quit();
  };
  auto task = run();
  loop.exec();
  const double cpu = cpuSeconds() - cpuBefore;
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "recording failed: %s\n", e.what());
    }
    return 1;
  }
  const auto stats = recorder.stats();
  const auto facts = zoetra::testing::readMovie(output);
  int64_t wrongGaps = 0;
  // At 30 fps one frame lasts 20 units of 1/600 s. Timestamps 0, 20, 60 count one wrong gap; a
  // movie with fewer than two frames counts none.
  for (std::size_t i = 1; i < facts.framePts.size(); ++i)
    wrongGaps += facts.framePts[i] - facts.framePts[i - 1] != 20;
  std::printf(
      "| expected | captured | written | dropped | CPU s | CPU per frame ms | movie frames | gaps not 20/600 "
      "|\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  // The expected count repeats the fps setting above. With 3 s of CPU time and 300 frames written,
  // the cost is 10 ms per frame; with none written it prints 0 instead of dividing by zero.
  std::printf("| %d | %lld | %lld | %lld | %.2f | %.2f | %zu | %lld |\n", seconds * 30,
              (long long)stats.captured, (long long)stats.written, (long long)stats.dropped, cpu,
              stats.written ? cpu * 1000 / double(stats.written) : 0.0, facts.framePts.size(),
              (long long)wrongGaps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "paint") == 0) return paint();
  if (argc >= 4 && std::strcmp(argv[1], "record") == 0)
    return record(argc, argv, std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: %s paint | record SECONDS OUTPUT\n", argv[0]);
  return 2;
}
