// The preview's composing thread and the main thread: the hand-over of finished pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "Playback/PreviewComposer.h"
#include "Render/RenderDevice.h"
#include "ThreadHold.h"

namespace zoetra {
namespace {

// The composing thread stays where it is, just after telling the main thread, until the main
// thread has taken the picture. Once told, the main thread must not wait for that thread's next
// turn: on few cores, with the thread below it in priority, that turn can be long in coming. The
// bound only keeps a broken build from hanging; passing it is the failure.
TEST(PreviewComposerTest, TheMainThreadTakesAFinishedPictureWhileTheComposingThreadIsHeld) {
  const std::shared_ptr<RenderDevice> device = RenderDevice::shared().device();
  ASSERT_NE(device, nullptr);
  testing::ThreadHold held;
  PreviewComposer::Options options;
  options.afterTelling = held.hook();
  bool delivered = false;
  PreviewComposer composer(
      device, [&](PreviewComposer::Composed composed) { delivered = !composed.shown.isNull(); }, options);

  PreviewComposer::Frame frame;
  frame.canvasWidth = 16;
  frame.canvasHeight = 9;
  composer.submit(std::move(frame));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (composer.busy() && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  held.release();

  EXPECT_TRUE(delivered);
  EXPECT_FALSE(held.boundPassed()) << "the main thread waited for the composing thread";
}

}  // namespace
}  // namespace zoetra
