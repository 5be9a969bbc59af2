// GIFEncoderSession, EncodeSettings and EncodeStage: the application's side of the engine's GIF encoder.
#pragma once

#include <QDir>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "Engine/EngineError.h"
#include "Engine/ProjectSnapshot.h"
#include "zoetra_engine.h"

namespace zoetra {

// The encoder's progress stages, numbered as the engine reports them.
enum class EncodeStage : uint32_t {
  analyzing = ZT_STAGE_ANALYZING,
  palette = ZT_STAGE_PALETTE,
  encoding = ZT_STAGE_ENCODING,
  writing = ZT_STAGE_WRITING,
  done = ZT_STAGE_DONE,
};

// Nothing for raw values above 4.
inline std::optional<EncodeStage> encodeStageFromRaw(uint32_t raw) {
  if (raw > ZT_STAGE_DONE) return std::nullopt;
  return static_cast<EncodeStage>(raw);
}

QString encodeStageTitle(EncodeStage stage);

// The application's form of the encoder settings. Integers are checked against the engine's 32-bit
// fields only when a session is made from them.
struct EncodeSettings {
  int64_t width = 0;
  int64_t height = 0;
  int64_t colors = 0;
  ProjectSnapshot::Dither dither{};
  int64_t loopCount = 0;         // number of plays; 0 or less plays forever
  int64_t ditherStrength = 100;  // percent
  ProjectSnapshot::PaletteMode paletteMode = ProjectSnapshot::PaletteMode::global;
  ProjectSnapshot::Quantizer quantizer = ProjectSnapshot::Quantizer::wu;
  bool enhanced = false;
  bool optimize = true;
  int64_t lossy = 0;
  int64_t temporal = 5;
  uint32_t matte = 0xFFFFFF;                 // 0xRRGGBB
  uint64_t memoryBudget = 0;                 // bytes; 0 leaves the engine's 256 MiB
  QString tempDirectory = QDir::tempPath();  // folder of the spill file

  EncodeSettings(int64_t width, int64_t height, int64_t colors, ProjectSnapshot::Dither dither,
                 int64_t loopCount)
      : width(width), height(height), colors(colors), dither(dither), loopCount(loopCount) {}
  // Canvas size and matte, and the output's colour, dither, loop and compression settings.
  explicit EncodeSettings(const ProjectSnapshot& snapshot);

  // The matte of a canvas colour "#RRGGBBAA": the first six hexadecimal digits after one optional
  // "#", alpha ignored; white when they are missing or not hexadecimal.
  static uint32_t matteFromColor(QStringView color);

  friend bool operator==(const EncodeSettings&, const EncodeSettings&) = default;
};

// Owns one engine encoder. Not thread-safe: push, setSequence, finish, estimate, quantizePreview and
// stats come from the one task that owns the session; only cancel() may come from any thread at any
// time, also while finish() runs. Every failing call throws EngineError with a kind only (the
// exporters supply the sentences); integers outside the engine's 32-bit parameters are refused as
// `invalid` without calling it.
class GIFEncoderSession {
 public:
  using Progress = std::function<void(EncodeStage stage, int64_t done, int64_t total)>;

  explicit GIFEncoderSession(const EncodeSettings& settings);
  ~GIFEncoderSession();

  GIFEncoderSession(const GIFEncoderSession&) = delete;
  GIFEncoderSession& operator=(const GIFEncoderSession&) = delete;

  // The loop count written into the file for a number of plays: 0 loops forever (plays <= 0), -1
  // writes no loop extension (one play), else plays - 1 repeats.
  static constexpr int64_t netscapeLoopCount(int64_t plays) {
    if (plays <= 0) return 0;
    if (plays == 1) return -1;
    return plays - 1;
  }

  // One frame of the session's size in BGRA, rows bytesPerRow apart; delay in centiseconds.
  void push(const uint8_t* bgra, int64_t bytesPerRow, uint16_t delayCs);
  // Which pushed frame each output frame shows, and for how long. Lists of different lengths are
  // refused as `invalid`.
  void setSequence(std::span<const uint32_t> indices, std::span<const uint16_t> delays);
  // Writes the GIF file at `path`. `progress` runs on this thread, once per engine report (a stage
  // number the bridge does not know arrives as `encoding`). An exception thrown by `progress` stops
  // the encode (the session is then cancelled) and is rethrown from here. A failure the system caused
  // is an EngineError nesting the std::system_error of that cause (std::nested_exception).
  void finish(const QString& path, const Progress& progress = {});
  // Stops a running or later finish() or estimate(), which then throw `cancelled`. Permanent.
  void cancel() noexcept;

  // Estimated file size in bytes for `totalFrames` frames, judged from the frames pushed so far.
  uint64_t estimate(int64_t totalFrames);
  // The frame mapped to the session's palette, into `out` of width x height x 4 packed bytes (a
  // shorter buffer is refused as `invalid`).
  void quantizePreview(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out);
  // The statistics of the last finish.
  ZtEncodeStats stats() const;

 private:
  ZtEncoder* handle_ = nullptr;
  uint64_t frameBytes_ = 0;  // width x height x 4
};

}  // namespace zoetra
