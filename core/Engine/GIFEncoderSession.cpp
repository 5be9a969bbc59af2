// GIFEncoderSession: settings checked and handed to the engine, progress relayed, results thrown.
#include "Engine/GIFEncoderSession.h"

#include <cerrno>
#include <exception>
#include <limits>
#include <system_error>

namespace zoetra {

namespace {

constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// The engine's 32-bit unsigned parameters; anything else is refused the way the engine refuses a bad
// setting, so the caller sees one kind of failure.
uint32_t toUint32(int64_t value) {
  // Checked before the cast, which would wrap silently: 4294967296 would become 0 and -1 would
  // become 4294967295.
  if (value < 0 || value > kUint32Max) throw EngineError(ZT_INVALID);
  return static_cast<uint32_t>(value);
}

// Signed counterpart of toUint32, needed for the loop count, where -1 is a legal value.
int32_t toInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EngineError(ZT_INVALID);
  return static_cast<int32_t>(value);
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// What the C progress function needs: the caller's function and the first exception it threw, which
// must not unwind through the engine.
struct ProgressRelay {
  // Both pointers are borrowed from the running finish(), so a relay is valid only during that one
  // engine call.
  const GIFEncoderSession::Progress* progress;
  GIFEncoderSession* session;
  std::exception_ptr failure;
};

void relayProgress(void* context, uint32_t stage, uint32_t done, uint32_t total) {
  auto* relay = static_cast<ProgressRelay*>(context);
  // Once a call has thrown, later reports are dropped, so the first exception is the one kept. The
  // second test skips an empty std::function, which would throw when called.
  if (relay->failure || !*relay->progress) return;
  try {
    (*relay->progress)(encodeStageFromRaw(stage).value_or(EncodeStage::encoding), done, total);
  } catch (...) {
    relay->failure = std::current_exception();
    relay->session->cancel();
  }
}

}  // namespace

QString encodeStageTitle(EncodeStage stage) {
  switch (stage) {
    case EncodeStage::analyzing:
      return QStringLiteral("Analyzing colors");
    case EncodeStage::palette:
      return QStringLiteral("Building palette");
    case EncodeStage::encoding:
      return QStringLiteral("Compressing frames");
    case EncodeStage::writing:
      return QStringLiteral("Writing file");
    case EncodeStage::done:
      break;
  }
  return QStringLiteral("Done");
}

// "#1E90FFCC" loses its "#", and the digits 1E90FF are shifted in four bits at a time to give
// 0x1E90FF. Short forms aren't expanded: "#FFF" has too few digits and gives white.
uint32_t EncodeSettings::matteFromColor(QStringView color) {
  if (color.startsWith(u'#')) color = color.mid(1);
  // Must come before first(6), which requires at least six characters.
  if (color.size() <= 5) return 0xFFFFFF;
  uint32_t matte = 0;
  for (QChar c : color.first(6)) {
    const int digit = hexDigit(c.unicode());
    if (digit < 0) return 0xFFFFFF;
    matte = matte << 4 | static_cast<uint32_t>(digit);
  }
  return matte;
}

// The memory budget and temporary folder aren't taken from the snapshot and keep their defaults.
// An output setting added later must be copied here too, or its default is used without notice.
EncodeSettings::EncodeSettings(const ProjectSnapshot& snapshot)
    : EncodeSettings(snapshot.canvas.width, snapshot.canvas.height, snapshot.output.colors,
                     snapshot.output.dither, snapshot.output.loopCount) {
  const ProjectSnapshot::Output& output = snapshot.output;
  ditherStrength = output.ditherStrength;
  paletteMode = output.paletteMode;
  quantizer = output.quantizer;
  enhanced = output.enhanced;
  optimize = output.optimize;
  lossy = output.lossy;
  temporal = output.temporal;
  matte = matteFromColor(snapshot.canvas.matte);
}

GIFEncoderSession::GIFEncoderSession(const EncodeSettings& settings) {
  // Kept in a named variable because engine.temp_dir points into its bytes, which must live until
  // zt_encoder_new returns.
  const QByteArray tempDir = settings.tempDirectory.toUtf8();
  ZtEncodeSettings engine{};
  engine.width = toUint32(settings.width);
  engine.height = toUint32(settings.height);
  engine.colors = toUint32(settings.colors);
  engine.dither = static_cast<uint32_t>(settings.dither);
  // Plays become repeats before the range check: 3 plays give 2, 1 gives -1 and 0 gives 0.
  engine.loop_count = toInt32(netscapeLoopCount(settings.loopCount));
  engine.memory_budget = settings.memoryBudget;
  engine.temp_dir = tempDir.constData();
  engine.dither_strength = toUint32(settings.ditherStrength);
  engine.palette_mode = static_cast<uint32_t>(settings.paletteMode);
  engine.quantizer = static_cast<uint32_t>(settings.quantizer);
  engine.enhanced = settings.enhanced ? 1 : 0;
  engine.optimize = settings.optimize ? 1 : 0;
  engine.lossy = toUint32(settings.lossy);
  engine.temporal = toUint32(settings.temporal);
  engine.matte = settings.matte;
  const int32_t code = zt_encoder_new(&engine, &handle_);
  if (code != ZT_OK) {
    // The destructor doesn't run when a constructor throws, so the handle is released here.
    zt_encoder_free(handle_);
    throw EngineError(code);
  }
  // Widening the first factor makes the whole product 64-bit; 65536 x 65536 would already wrap to
  // 0 in 32 bits.
  frameBytes_ = uint64_t{engine.width} * engine.height * 4;
}

GIFEncoderSession::~GIFEncoderSession() { zt_encoder_free(handle_); }

void GIFEncoderSession::push(const uint8_t* bgra, int64_t bytesPerRow, uint16_t delayCs) {
  throwIfFailed(zt_encoder_push(handle_, bgra, toUint32(bytesPerRow), delayCs));
}

void GIFEncoderSession::setSequence(std::span<const uint32_t> indices, std::span<const uint16_t> delays) {
  // The engine gets a single count for both lists, so a shorter one would be read past its end.
  if (indices.size() != delays.size()) throw EngineError(ZT_INVALID);
  throwIfFailed(zt_encoder_set_sequence(handle_, indices.data(), delays.data(), indices.size()));
}

void GIFEncoderSession::finish(const QString& path, const Progress& progress) {
  const QByteArray target = path.toUtf8();
  ProgressRelay relay{&progress, this, nullptr};
  const int32_t code = zt_encoder_finish(handle_, target.constData(), relayProgress, &relay);
  // Copied straight after the engine call, before other code can change errno.
  const int cause = errno;
  // Checked ahead of the result code, because relayProgress cancels the session after catching an
  // exception; the caller should get its own exception, not the cancellation that followed.
  if (relay.failure) std::rethrow_exception(relay.failure);
  if (code == ZT_OK) return;
  if (cause == 0 || code == ZT_CANCELLED) throw EngineError(code);
  // The kind stays what callers and failure notes know; the cause rides along for the sentence.
  try {
    // Thrown only to be caught at once: std::throw_with_nested captures the exception being
    // handled. What leaves is still caught as EngineError, and std::rethrow_if_nested brings out
    // the cause.
    throw std::system_error(cause, std::generic_category(), "writing the GIF");
  } catch (const std::system_error&) {
    std::throw_with_nested(EngineError(code));
  }
}

// Also called from relayProgress, on the thread that is still inside finish().
void GIFEncoderSession::cancel() noexcept { zt_encoder_cancel(handle_); }

uint64_t GIFEncoderSession::estimate(int64_t totalFrames) {
  uint64_t bytes = 0;
  throwIfFailed(zt_encoder_estimate(handle_, toUint32(totalFrames), &bytes));
  return bytes;
}

void GIFEncoderSession::quantizePreview(const uint8_t* bgra, int64_t bytesPerRow, std::span<uint8_t> out) {
  // The engine receives only a pointer, so the size has to be checked here; a 320 x 240 session
  // needs 307200 bytes.
  if (out.size() < frameBytes_) throw EngineError(ZT_INVALID);
  throwIfFailed(zt_encoder_quantize_preview(handle_, bgra, toUint32(bytesPerRow), out.data()));
}

ZtEncodeStats GIFEncoderSession::stats() const {
  // Zeroed first, so a field the engine leaves alone reads as 0.
  ZtEncodeStats stats{};
  zt_encoder_stats(handle_, &stats);
  return stats;
}

}  // namespace zoetra
