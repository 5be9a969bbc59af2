// Tests of the render device: failure sentences, making it from manifests, the shared device,
// targets, wrapped frames and command buffers.
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "Media/PixelBuffer.h"
#include "Render/CommandBuffer.h"

namespace zoetra {
namespace {

using Failure = RenderDevice::Failure;

TEST(RenderDeviceFailureTest, SentencesNamesAndPositions) {
  struct Case {
    Failure failure;
    const char* sentence;
    const char* name;
    int position;
  };
  // An empty detail keeps its parentheses, and failures without a detail have a fixed sentence.
  const Case cases[] = {
      {Failure::pipeline("readback"), "The compositor could not start (readback).", "pipeline", 0},
      {Failure::pipeline(""), "The compositor could not start ().", "pipeline", 0},
      {Failure::noDevice(), "This computer has no graphics device.", "noDevice", 1},
      {Failure::noLibrary(), "The compositor shaders are missing from the app bundle.", "noLibrary", 2},
  };
  for (const Case& c : cases) {
    // The sentence is available as a QString and as a C string, and both must agree.
    EXPECT_EQ(c.failure.description(), QString::fromUtf8(c.sentence));
    EXPECT_STREQ(c.failure.what(), c.sentence);
    EXPECT_STREQ(c.failure.name(), c.name);
    EXPECT_EQ(c.failure.position(), c.position);
  }
  // A detail holding "%1" is text, not a placeholder.
  EXPECT_EQ(Failure::pipeline("%1 %2").description(), "The compositor could not start (%1 %2).");
}

TEST(RenderDeviceFailureTest, CopiesCompareByCaseAndDetail) {
  const Failure a = Failure::pipeline("sampler");
  Failure b = a;
  EXPECT_EQ(a, b);
  // Both are pipeline failures, so only the detail tells them apart; the next pair has no detail
  // and differs by case alone.
  EXPECT_FALSE(a == Failure::pipeline("texture cache"));
  EXPECT_FALSE(Failure::noDevice() == Failure::noLibrary());
  try {
    // Throwing copies the failure, and catching it as std::exception leaves only what() to read,
    // so the copy must carry the whole sentence.
    throw a;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The compositor could not start (sampler).");
  }
}

// Makes a device from a manifest with the given text (none: no file at all) and gives the sentence
// of its failure, or "" when it was made.
QString outcomeOf(const char* manifest) {
  // The folder is deleted on return. Without a manifest the path below simply names a file that
  // does not exist.
  QTemporaryDir folder;
  const QString path = folder.filePath("effects.json");
  if (manifest) {
    // The file closes at the end of this block, so the manifest is fully written before make reads
    // it.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(manifest);
  }
  RenderDevice::Settings settings;
  settings.libraryPath = path;
  settings.threads = 1;
  // settle catches what make throws and keeps it, so a failure comes back as a value here and no
  // exception reaches the test.
  const RenderDevice::Shared result =
      RenderDevice::Shared::settle([&] { return RenderDevice::make(settings); });
  return result.failure() ? result.failure()->description() : QString();
}

TEST(RenderDeviceTest, ManifestsDecideWhetherTheDeviceStarts) {
  const QString missing = "The compositor shaders are missing from the app bundle.";
  struct Case {
    const char* name;
    const char* manifest;
    QString outcome;
  };
  // The entry 7 stands beside all three needed names and still spoils the manifest: a bad entry is
  // not skipped. The last case also lists three names, so it is the names that count, not how many
  // there are. Every refusal gives the same sentence, whether the file is absent, unreadable as
  // JSON or incomplete.
  const Case cases[] = {
      {"complete", R"({"entries": ["zoetraLayerVertex", "zoetraLayerFragment", "zoetraBlendFragment"]})", ""},
      {"no file", nullptr, missing},
      {"empty file", "", missing},
      {"not JSON", "entries: zoetraLayerVertex", missing},
      {"not an object", R"(["zoetraLayerVertex", "zoetraLayerFragment", "zoetraBlendFragment"])", missing},
      {"no entries", R"({"entry": []})", missing},
      {"an entry that is no name",
       R"({"entries": ["zoetraLayerVertex", "zoetraLayerFragment", "zoetraBlendFragment", 7]})", missing},
      {"no layer vertex", R"({"entries": ["zoetraLayerFragment", "zoetraBlendFragment"]})", missing},
      {"no layer fragment", R"({"entries": ["zoetraLayerVertex", "zoetraBlendFragment"]})", missing},
      {"no blend entry",
       R"({"entries": ["zoetraLayerVertex", "zoetraLayerFragment", "zoetraFilterFragment"]})", missing},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.manifest), c.outcome) << c.name;
}

TEST(RenderDeviceTest, APoolThatCannotStartIsAPipelineFailure) {
  RenderDevice::Settings settings;
  settings.threads = 2;
  // Stands in for starting a thread and throws the error that std::thread itself throws when the
  // system has no thread to give.
  settings.startThread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  // The bundle's manifest is fine; only the threads fail.
  const RenderDevice::Shared result =
      RenderDevice::Shared::settle([&] { return RenderDevice::make(settings); });
  // The failure is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(result.failure().has_value());
  // The detail is the fixed text "worker threads", not the message of the system error.
  EXPECT_EQ(result.failure()->description(), "The compositor could not start (worker threads).");
  // After a failure there are two ways to ask: device() gives null, while value() throws the
  // failure.
  EXPECT_EQ(result.device(), nullptr);
  EXPECT_THROW(result.value(), RenderDevice::Failure);
}

TEST(RenderDeviceTest, OtherErrorsWhileMakingBecomePipelineFailuresWithTheirText) {
  // An error of another type is wrapped as a pipeline failure with its what() as the detail. A
  // Failure, as in the second call, is kept as it is and not wrapped again.
  const auto failed = RenderDevice::Shared::settle(
      []() -> std::shared_ptr<RenderDevice> { throw std::runtime_error("out of sorts"); });
  EXPECT_EQ(failed.failure()->description(), "The compositor could not start (out of sorts).");
  const auto kept = RenderDevice::Shared::settle(
      []() -> std::shared_ptr<RenderDevice> { throw RenderDevice::Failure::noDevice(); });
  EXPECT_EQ(*kept.failure(), RenderDevice::Failure::noDevice());
}

TEST(RenderDeviceTest, SharedIsMadeOnceAcrossThreads) {
  // The slots are made before any thread starts and the vector is not resized, so each thread can
  // write to its own slot by reference without a lock. They are read only after the joins.
  std::vector<const RenderDevice::Shared*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &RenderDevice::shared(); });
  for (auto& thread : threads) thread.join();
  // The message is evaluated only if the device is null, which is when there is a failure to
  // dereference.
  ASSERT_NE(seen[0]->device(), nullptr) << seen[0]->failure()->description().toStdString();
  for (const auto* shared : seen) EXPECT_EQ(shared->device(), seen[0]->device());
  EXPECT_EQ(&RenderDevice::shared().value(), seen[0]->device().get());
  EXPECT_TRUE(seen[0]->device()->library().has("zoetraLayerVertex"));
  EXPECT_EQ(seen[0]->device()->pool().threadCount(), RowBandPool::defaultThreadCount());
}

TEST(RenderDeviceTest, TargetsAreMadeForUsableSizesOnly) {
  // value() throws if the shared device could not start, which fails the test at once.
  const RenderDevice& device = RenderDevice::shared().value();
  struct Case {
    int width, height;
    bool made;
  };
  // Each side has to be checked by itself before any sizes are multiplied: INT_MAX × INT_MAX does
  // not fit in an int. The largest allowed side is itself still usable.
  const Case cases[] = {{1, 1, true},
                        {1920, 1080, true},
                        {0, 10, false},
                        {10, -1, false},
                        {16385, 1, false},
                        {INT_MAX, INT_MAX, false},
                        {Texture::maxSide, 1, true}};
  for (const Case& c : cases) {
    const std::optional<Texture> target = device.makeTarget(c.width, c.height, RenderDevice::linearFormat);
    EXPECT_EQ(target.has_value(), c.made) << c.width << "x" << c.height;
  }
  const Texture target = *device.makeTarget(3, 2, RenderDevice::canvasFormat);
  // Three pixels of 4 bytes make 12, so rows have no padding. The loops below check that a new
  // target starts out as zeros.
  EXPECT_EQ(target.bytesPerRow(), 12);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(target.row(y)[i], 0);
}

TEST(RenderDeviceTest, DecodedFramesAreWrappedWithoutCopying) {
  const RenderDevice& device = RenderDevice::shared().value();
  std::shared_ptr<PixelBuffer> frame = PixelBuffer::make(3, 2);
  // Byte 4 of a row is the first byte of its second pixel; the value is a marker to find again
  // through the texture.
  frame->mutableRow(1)[4] = 42;
  auto wrapped = device.texture(frame);
  ASSERT_TRUE(wrapped.has_value());
  // Bound by reference, so resetting these names below releases the pair's own handles and not
  // copies of them.
  auto& [texture, keepAlive] = *wrapped;
  // Equal row addresses show that the texture reads the frame's own memory.
  EXPECT_EQ(texture.row(0), frame->row(0));
  EXPECT_EQ(texture.format(), RenderDevice::canvasFormat);
  EXPECT_EQ(texture.width(), 3);
  EXPECT_EQ(texture.height(), 2);
  // The reader lets go of its frame; the pair still holds it.
  const std::weak_ptr<PixelBuffer> watch = frame;
  frame.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(texture.row(1)[4], 42);
  // Once both handles are gone the frame must be freed, which shows that the device kept no
  // reference of its own.
  keepAlive.reset();
  texture = Texture();
  EXPECT_TRUE(watch.expired());

  EXPECT_FALSE(device.texture(nullptr).has_value());
  uint8_t bytes[8] = {};
  // Four pixels of 4 bytes need 16 bytes a row, and only 8 are given.
  EXPECT_FALSE(device.texture(PixelBuffer::wrap(4, 1, 8, nullptr, bytes)).has_value());  // rows too short
  EXPECT_FALSE(device.texture(PixelBuffer::wrap(0, 1, 8, nullptr, bytes)).has_value());
}

TEST(RenderDeviceTest, TheAllocatedSizeCountsMadePixelsUntilTheLastHandleGoes) {
  const RenderDevice& device = RenderDevice::shared().value();
  // Other textures may already be alive in this process, so sizes are compared with this starting
  // value, not with zero.
  const std::uint64_t before = device.currentAllocatedSize();
  std::optional<Texture> made = Texture::make(100, 100, PixelFormat::rgbaFloat);
  ASSERT_TRUE(made.has_value());
  // 100 × 100 pixels of four 4-byte floats are 160,000 bytes.
  EXPECT_EQ(device.currentAllocatedSize(), before + 160'000);
  Texture copy = *made;
  made.reset();
  EXPECT_EQ(device.currentAllocatedSize(), before + 160'000) << "a copy still holds the pixels";
  copy = Texture();
  EXPECT_EQ(device.currentAllocatedSize(), before);
  // Wrapped pixels belong to someone else and are not counted.
  uint8_t bytes[16] = {};
  const Texture wrapped = Texture::wrap(1, 1, PixelFormat::rgbaFloat, 16, nullptr, bytes);
  EXPECT_EQ(device.currentAllocatedSize(), before);
}

TEST(CommandBufferTest, HandlersRunAtCommitInOrder) {
  CommandBuffer buffer;
  std::vector<int> ran;
  buffer.addCompletedHandler([&] { ran.push_back(1); });
  buffer.addCompletedHandler([&] {
    ran.push_back(2);
    // The new handler runs inside this call, before the third one gets its turn, hence the order
    // 1, 2, 4, 3 below.
    buffer.addCompletedHandler([&] { ran.push_back(4); });  // added while completing: runs at once
  });
  buffer.addCompletedHandler([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(buffer.status(), CommandBuffer::Status::notCommitted);
  buffer.commit();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 3}));
  EXPECT_EQ(buffer.status(), CommandBuffer::Status::completed);
  // A second commit does nothing: the handlers are not run again, so the count stays at four.
  buffer.commit();
  EXPECT_EQ(ran.size(), 4u);
  // Once the buffer has completed, a handler runs as soon as it is added, so no second commit is
  // needed.
  buffer.addCompletedHandler([&] { ran.push_back(5); });
  EXPECT_EQ(ran.back(), 5);
}

}  // namespace
}  // namespace zoetra
