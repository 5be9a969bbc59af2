// The encode run: analysis, header, frame stage, windows of parallel compression, ordered writes.
#include "encode/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "base/file_errors.h"
#include "base/worker_pool.h"
#include "dither/frame_stage.h"
#include "encode/compress.h"
#include "gif/writer.h"
#include "quant/analysis.h"

namespace zt::encode {

using base::Err;

// Carries a run from stored frames to finished file bytes. run() checks the sequence, has
// analyze() supply the global palette, writes the header and hands over to Run. Run maps frames
// strictly in output order, because each may build on the one before, and collects them as jobs;
// full windows are compressed in parallel and written in order. All output passes through the
// Writer, which without a descriptor merely counts, so an estimate follows the same path as a real
// export.
std::optional<Err> Writer::write(const uint8_t* data, size_t n) {
  if (fd_ >= 0) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd_, data + done, n - done);
      if (w < 0) {
        // Interrupted before anything was written: the same range is tried again.
        if (errno == EINTR) continue;
        system_error_ = errno;
        return base::writeErrFromErrno(errno);
      }
      // No progress and no errno to go by; treated as a full disk, which also keeps the loop from
      // spinning.
      if (w == 0) {
        system_error_ = ENOSPC;
        return Err::NoSpaceLeft;
      }
      done += static_cast<size_t>(w);
    }
  }
  // Reached only when all n bytes are out, so a failed write leaves the count as it was.
  bytes_ += n;
  return std::nullopt;
}

namespace {

static_assert(sizeof(base::Rgb8) == 3, "colour tables are written as packed triples");

// The pointer aims into the set's own table and is good only while that set lives and its table
// stays put.
const uint8_t* tableBytes(const quant::PaletteSet& set) {
  return reinterpret_cast<const uint8_t*>(set.table().data());
}

quant::PaletteSettings paletteSettings(const Settings& s) {
  quant::PaletteSettings p;
  p.colors = s.colors;
  p.build.quantizer = s.quantizer == Quantizer::Wu ? quant::Quantizer::Wu : quant::Quantizer::MedianCut;
  p.build.enhanced = s.enhanced;
  p.optimize = s.optimize;
  p.lossy = s.lossy;
  return p;
}

uint64_t since(uint64_t start) {
  uint64_t now = 0;
  // Gives 0 when the clock cannot be read or has not advanced, so the unsigned difference never
  // wraps.
  return monotonicNow(&now) && now > start ? now - start : 0;
}

// State of one run between the header and the trailer.
class Run {
 public:
  Run(ZtEncoder& encoder, Writer& writer, ZtProgressFn progress, void* context)
      : enc_(encoder), s_(encoder.settings), writer_(writer), progress_(progress), context_(context) {}

  std::optional<Err> frames();
  uint64_t compressNs() const { return compress_ns_; }

 private:
  void report(uint32_t stage, uint32_t done, uint32_t total) const {
    if (progress_ != nullptr) progress_(context_, stage, done, total);
  }
  std::optional<Err> writeJobs(size_t count);
  std::optional<Err> flushWindow(bool keep_last);

  ZtEncoder& enc_;
  const Settings& s_;
  Writer& writer_;
  ZtProgressFn progress_;
  void* context_;
  std::vector<Job> pending_;
  std::vector<uint8_t> batch_;
  uint64_t compress_ns_ = 0;
  std::unique_ptr<EncoderSlots> slots_;
};

std::optional<Err> Run::writeJobs(size_t count) {
  // Keeps its capacity, so later windows seldom allocate.
  batch_.clear();
  const bool per_frame = s_.palette_mode == PaletteMode::PerFrame;
  for (size_t i = 0; i < count; ++i) {
    const Job& job = pending_[i];
    const quant::PaletteSet& set = *job.palette.set;
    // Delay and disposal are read here, at write time, not during compression; that is why a
    // held-back job can still have its delay changed after its data is done.
    gif::putGraphicControl(batch_, job.disposal, job.delay, set.transparentIndex());
    // In per-frame mode the header carries no global table, so even an image mapped with the
    // global set must bring its colours along.
    const bool local = job.own_palette || per_frame;
    gif::putImageDescriptor(batch_, job.x, job.y, job.width, job.height, local ? tableBytes(set) : nullptr,
                            local ? set.table().size() : 0);
    batch_.insert(batch_.end(), job.data.begin(), job.data.end());
    ++enc_.stats.written_frames;
  }
  return writer_.write(batch_.data(), batch_.size());
}

// Compresses every pending job and writes them in order; with keep_last the last one stays
// pending, since a following unchanged frame may still lengthen its delay.
std::optional<Err> Run::flushWindow(bool keep_last) {
  if (pending_.empty()) return std::nullopt;
  // Compresses the held-back job too; the next flush skips it by its compressed flag.
  if (auto err = compressJobs(pending_.data(), pending_.size(), *slots_, &compress_ns_)) return err;
  const size_t write = keep_last ? pending_.size() - 1 : pending_.size();
  if (auto err = writeJobs(write)) return err;
  // Moves a kept job to the front, ahead of the frames that follow it.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(write));
  return std::nullopt;
}

std::optional<Err> Run::frames() {
  base::WorkerPool::get();  // fixes the worker count before windows are sized
  const unsigned workers = base::poolThreads();
  // Two jobs per worker, at least 2. With 4 workers the window is 8: the ninth pending job
  // triggers a flush that compresses up to 9, writes 8 and keeps 1.
  const size_t window = std::max<size_t>(size_t{2} * workers, 2);
  slots_ = std::make_unique<EncoderSlots>(workers + 1);
  // One more than the window, because a flush happens only once the window is exceeded.
  pending_.reserve(window + 1);

  quant::PaletteSet& global = *enc_.cache.set;
  const bool transparency = enc_.cache.has_transparency;
  dither::FrameStageSettings stage_settings;
  stage_settings.width = s_.width;
  stage_settings.height = s_.height;
  stage_settings.method = static_cast<dither::Method>(s_.dither);
  // The setting is a percentage: 75 becomes 0.75.
  stage_settings.strength = s_.dither_strength / 100.0f;
  stage_settings.temporal = s_.temporal;
  stage_settings.optimize = s_.optimize;
  stage_settings.transparency = transparency;
  dither::FrameStage stage(stage_settings);
  quant::FramePalettes palettes(static_cast<quant::PaletteMode>(s_.palette_mode), paletteSettings(s_),
                                transparency);
  const quant::TaskRunner runner = quant::poolRunner();
  // Built once and shared by every job that uses the global set.
  const auto global_lists = lzwNeighboursOf(global);
  const base::FrameStore& store = enc_.store;

  const size_t n = enc_.outputCount();
  for (size_t i = 0; i < n; ++i) {
    if (enc_.cancelRequested()) return Err::Cancelled;
    const uint8_t* source = store.frame(enc_.outputFrame(i));
    // Null means the frame is mapped with the global set.
    std::unique_ptr<quant::PaletteSet> own =
        palettes.choose(source, s_.width, s_.height, store.rowBytes(), global, runner);
    if (own) ++enc_.stats.local_palettes;
    quant::PaletteSet& set = own ? *own : global;
    dither::FrameOutcome outcome = stage.next(source, store.rowBytes(), set, enc_.outputDelay(i));
    if (!outcome.emitted) {
      // The frame stage merges only into an emitted frame, and the last one always stays pending.
      if (pending_.empty()) return Err::Unexpected;
      // Assigned, not added: the stage's delay replaces the pending one.
      pending_.back().delay = outcome.delay;
      continue;
    }
    Job job;
    job.indices = std::move(outcome.indices);
    // set still refers to *own here. Moving own into the job below hands over ownership without
    // moving the object, so the stored pointer stays valid for as long as the job lives; the lists
    // must be built before that move empties own.
    job.palette = JobPalette{&set, own ? lzwNeighboursOf(*own) : global_lists};
    job.own_palette = own != nullptr;
    job.own_set = std::move(own);
    job.x = outcome.rect.x;
    job.y = outcome.rect.y;
    job.width = outcome.rect.width;
    job.height = outcome.rect.height;
    job.delay = outcome.delay;
    job.disposal = outcome.disposal;
    pending_.push_back(std::move(job));
    if (pending_.size() > window) {
      if (auto err = flushWindow(true)) return err;
      report(ZT_STAGE_ENCODING, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
    }
  }
  // No later frame can change the last delay now, so everything left is written before the
  // trailer.
  if (auto err = flushWindow(false)) return err;
  const uint8_t trailer = gif::kTrailer;
  return writer_.write(&trailer, 1);
}

}  // namespace

std::optional<Err> analyze(ZtEncoder& encoder) {
  // A cached set means no push has happened since it was built, so estimate, preview and finish
  // can share one analysis.
  if (encoder.cache.set) return std::nullopt;
  // Frames are read through the mapping, and zt_encoder_push refuses new ones from here on.
  if (auto err = encoder.store.map()) return err;
  if (encoder.store.count() == 0) return Err::Invalid;
  quant::GlobalPalette global =
      quant::analyze(quant::framesOf(encoder.store), paletteSettings(encoder.settings), quant::poolRunner());
  encoder.cache.set = std::move(global.set);
  encoder.cache.has_transparency = global.transparency;
  return std::nullopt;
}

std::optional<Err> run(ZtEncoder& encoder, Writer& writer, ZtProgressFn progress, void* context,
                       uint64_t* header_bytes) {
  const size_t n = encoder.outputCount();
  if (n == 0) return Err::Invalid;
  // The accessors do not check indices, so each is checked here before any frame is fetched: with
  // 3 pushed frames, index 3 is refused.
  for (size_t i = 0; i < n; ++i)
    if (encoder.outputFrame(i) >= encoder.store.count()) return Err::Invalid;
  ZtEncodeStats& stats = encoder.stats;
  // Cleared per run because written_frames and local_palettes are counted up from zero.
  stats = ZtEncodeStats{};
  stats.frames = static_cast<uint32_t>(n);
  stats.spilled = encoder.store.spilled() ? 1 : 0;

  uint64_t start = 0;
  if (!monotonicNow(&start)) return Err::Invalid;
  auto report = [&](uint32_t stage, uint32_t done, uint32_t total) {
    if (progress != nullptr) progress(context, stage, done, total);
  };
  report(ZT_STAGE_ANALYZING, 0, static_cast<uint32_t>(n));
  if (auto err = analyze(encoder)) return err;
  stats.analyze_ns = since(start);
  if (encoder.cancelRequested()) return Err::Cancelled;
  report(ZT_STAGE_PALETTE, 0, 1);

  uint64_t palette_start = 0;
  monotonicNow(&palette_start);
  const quant::PaletteSet& global = *encoder.cache.set;
  stats.palette_size = static_cast<uint32_t>(global.table().size());
  stats.has_transparency = encoder.cache.has_transparency ? 1 : 0;

  const Settings& s = encoder.settings;
  std::vector<uint8_t> header;
  // Per-frame mode leaves the table out here; writeJobs then gives every image its own.
  const bool global_table = s.palette_mode != PaletteMode::PerFrame;
  gif::putHeader(header, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                 global_table ? tableBytes(global) : nullptr, global_table ? global.table().size() : 0,
                 global.transparentIndex().value_or(0));
  if (s.loop_count) gif::putLoopExtension(header, *s.loop_count);
  if (auto err = writer.write(header.data(), header.size())) return err;
  *header_bytes = header.size();
  stats.palette_ns = since(palette_start);

  uint64_t frames_start = 0;
  monotonicNow(&frames_start);
  Run frames(encoder, writer, progress, context);
  if (auto err = frames.frames()) return err;
  stats.compress_ns = frames.compressNs();
  const uint64_t frame_stage = since(frames_start);
  // The remainder of the frame phase, so it also covers palette choice and mapping: 900 ms in
  // total with 600 ms of compression gives 300 ms.
  stats.write_ns = frame_stage > stats.compress_ns ? frame_stage - stats.compress_ns : 0;
  stats.bytes = writer.bytes();
  report(ZT_STAGE_ENCODING, static_cast<uint32_t>(n), static_cast<uint32_t>(n));
  return std::nullopt;
}

}  // namespace zt::encode
