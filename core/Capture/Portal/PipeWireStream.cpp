// PipeWireStream: a video input stream on a thread loop of its own, its newest frame kept as BGRA.
#include "Capture/Portal/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Capture/CaptureError.h"

namespace zoetra {

namespace {

// The byte orders a desktop offers for screen frames; the first two copy as they are.
constexpr spa_video_format kFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                         SPA_VIDEO_FORMAT_RGBA};

bool swapsRedAndBlue(uint32_t format) {
  return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

void convertRow(const uint8_t* from, uint8_t* to, int pixels, bool swap) {
  if (!swap) {
    std::memcpy(to, from, size_t(pixels) * 4);
    for (int x = 0; x < pixels; ++x) to[x * 4 + 3] = 0xff;
    return;
  }
  for (int x = 0; x < pixels; ++x, from += 4, to += 4) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = 0xff;
  }
}

}  // namespace

struct PipeWireStream::Impl {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_info_raw format{};

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::shared_ptr<Picture> current;  // the newest frame
  QSize size;                        // of the frames, once the desktop has named it
  int64_t count = 0;
  bool ended = false;
  // Frames no longer the newest, for the next ones to be converted into outside the lock once no
  // reader holds them: a reader never waits for a conversion, nor a conversion for a reader.
  // Touched by PipeWire's thread only.
  std::vector<std::shared_ptr<Picture>> spares;
  std::string why;

  void end(const std::string& reason) {
    {
      std::lock_guard lock(mutex);
      if (ended) return;
      ended = true;
      why = reason;
    }
    arrived.notify_all();
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR)
      self->end(error ? error : "the stream failed");
    else if (state == PW_STREAM_STATE_UNCONNECTED)
      self->end("the stream was disconnected");
  }

  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    if (!param || id != SPA_PARAM_Format) return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0) return;
    if (mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) return;
    spa_video_info_raw format{};
    if (spa_format_video_raw_parse(param, &format) < 0) return;
    self->format = format;
    {
      std::lock_guard lock(self->mutex);
      self->size = QSize(int(format.size.width), int(format.size.height));
    }
    self->arrived.notify_all();
    // Frames are read by the processor, so they come in memory it can map; each says when its
    // picture was on screen, where the desktop tells. Each is copied and handed back at once, but a
    // busy machine may be slow to read: a few buffers more keep the desktop from running out meanwhile.
    uint8_t buffer[512];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
    pw_stream_update_params(self->stream, params, 2);
  }

  static void onProcess(void* data) {
    auto* self = static_cast<Impl*>(data);
    const Clock::time_point arrived = Clock::now();
    pw_buffer* newest = pw_stream_dequeue_buffer(self->stream);
    if (!newest) return;
    // Only the newest frame counts; older ones waiting go straight back.
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
      pw_stream_queue_buffer(self->stream, newest);
      newest = next;
    }
    self->take(*newest->buffer, shownAt(*newest->buffer, arrived));
    pw_stream_queue_buffer(self->stream, newest);
  }

  // The desktop's time of the picture (the monotonic clock, as steady_clock's), when it tells one
  // that can be true; otherwise the arrival, which is never earlier than the picture.
  static Clock::time_point shownAt(const spa_buffer& buffer, Clock::time_point arrived) {
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (!header || header->pts <= 0) return arrived;
    const Clock::time_point stamped{
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(header->pts))};
    if (stamped > arrived || arrived - stamped > std::chrono::seconds(10)) return arrived;
    return stamped;
  }

  void take(const spa_buffer& buffer, Clock::time_point picture) {
    if (buffer.n_datas < 1) return;
    const spa_data& plane = buffer.datas[0];
    const int w = static_cast<int>(format.size.width), h = static_cast<int>(format.size.height);
    if (!plane.data || !plane.chunk || plane.chunk->size == 0 || w <= 0 || h <= 0) return;
    if (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) return;
    const int64_t stride = plane.chunk->stride > 0 ? plane.chunk->stride : int64_t(w) * 4;
    // A frame whose rows would reach past its memory is not read.
    const uint64_t needed =
        uint64_t(plane.chunk->offset) + uint64_t(stride) * uint64_t(h - 1) + uint64_t(w) * 4;
    if (stride < int64_t(w) * 4 || needed > plane.maxsize) return;
    const auto* pixels = static_cast<const uint8_t*>(plane.data) + plane.chunk->offset;
    const bool swap = swapsRedAndBlue(format.format);
    std::shared_ptr<Picture> next = freeSpare();
    next->pixels.resize(size_t(w) * size_t(h) * 4);
    next->width = w;
    next->height = h;
    next->shown = picture;
    for (int y = 0; y < h; ++y)
      convertRow(pixels + stride * y, next->pixels.data() + size_t(y) * size_t(w) * 4, w, swap);
    {
      std::lock_guard lock(mutex);
      next->sequence = ++count;
      current.swap(next);
    }
    if (next) spares.push_back(std::move(next));
    arrived.notify_all();
  }

  // A frame no reader holds any more, or a new one.
  std::shared_ptr<Picture> freeSpare() {
    for (auto at = spares.begin(); at != spares.end(); ++at) {
      if (at->use_count() != 1) continue;
      // The last reader's release happens before this frame is written again.
      std::atomic_thread_fence(std::memory_order_acquire);
      std::shared_ptr<Picture> spare = std::move(*at);
      spares.erase(at);
      return spare;
    }
    return std::make_shared<Picture>();
  }
};

namespace {

pw_stream_events streamEvents() {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = &PipeWireStream::Impl::onStateChanged;
  events.param_changed = &PipeWireStream::Impl::onParamChanged;
  events.process = &PipeWireStream::Impl::onProcess;
  return events;
}

const pw_stream_events kStreamEvents = streamEvents();

CaptureError pipeWireFailed(const char* what) {
  return CaptureError::failed(QStringLiteral("PipeWire %1.").arg(QLatin1String(what)));
}

}  // namespace

PipeWireStream::PipeWireStream(int remote, uint32_t node) : impl_(std::make_unique<Impl>()) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  Impl& s = *impl_;
  s.loop = pw_thread_loop_new("zoetra.pipewire", nullptr);
  if (!s.loop) {
    ::close(remote);
    throw pipeWireFailed("could not start");
  }
  s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
  if (!s.context || pw_thread_loop_start(s.loop) < 0) {
    ::close(remote);
    throw pipeWireFailed("could not start");
  }
  pw_thread_loop_lock(s.loop);
  // The core owns the remote from here on, whether it connects or not.
  s.core = pw_context_connect_fd(s.context, remote, nullptr, 0);
  if (s.core)
    s.stream = pw_stream_new(s.core, "zoetra-recording",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  int connected = -1;
  if (s.stream) {
    pw_stream_add_listener(s.stream, &s.listener, &kStreamEvents, &s);
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{30, 1}, slowest{0, 1}, fastest{240, 1};
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, kFormats[0], kFormats[0], kFormats[1], kFormats[2], kFormats[3]),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)))};
    connected = pw_stream_connect(
        s.stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  }
  pw_thread_loop_unlock(s.loop);
  if (connected < 0) throw pipeWireFailed("could not connect to the shared screen");
}

PipeWireStream::~PipeWireStream() {
  Impl& s = *impl_;
  if (s.loop) {
    pw_thread_loop_lock(s.loop);
    if (s.stream) {
      spa_hook_remove(&s.listener);
      pw_stream_disconnect(s.stream);
      pw_stream_destroy(s.stream);
    }
    if (s.core) pw_core_disconnect(s.core);
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
  }
  if (s.context) pw_context_destroy(s.context);
  if (s.loop) pw_thread_loop_destroy(s.loop);
}

QSize PipeWireStream::waitForFirstFrame(std::chrono::milliseconds bound) {
  Impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  s.arrived.wait_for(lock, bound, [&] { return s.count > 0 || s.ended; });
  if (s.count == 0) throw StreamEnded(s.ended ? s.why : "no frame came from the shared screen");
  return {s.current->width, s.current->height};
}

QSize PipeWireStream::waitForSize(std::chrono::milliseconds bound) {
  Impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  s.arrived.wait_for(lock, bound, [&] { return !s.size.isEmpty() || s.ended; });
  if (s.ended) throw StreamEnded(s.why);
  if (s.size.isEmpty()) throw StreamEnded("the shared screen named no size");
  return s.size;
}

std::shared_ptr<const PipeWireStream::Picture> PipeWireStream::newest() const {
  const Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  if (s.ended) throw StreamEnded(s.why);
  return s.current;
}

bool PipeWireStream::waitForFrameSince(Clock::time_point since, Clock::time_point deadline) const {
  Impl& s = *impl_;
  std::unique_lock lock(s.mutex);
  const auto fresh = [&] { return s.current && s.current->shown >= since; };
  s.arrived.wait_until(lock, deadline, [&] { return fresh() || s.ended; });
  if (s.ended) throw StreamEnded(s.why);
  return fresh();
}

void PipeWireStream::copy(const Picture& s, const QRect& rect, const BgraView& out) {
  const QRect inside = rect.intersected(QRect(0, 0, s.width, s.height));
  const int first = inside.isEmpty() ? out.width : std::min(inside.left() - rect.x(), out.width);
  const int count = inside.isEmpty() ? 0 : std::min(inside.width(), out.width - first);
  // Opaque black where the frame does not reach (a window that shrank, say).
  const auto black = [](uint8_t* pixels, int n) {
    for (int x = 0; x < n; ++x) {
      pixels[x * 4] = pixels[x * 4 + 1] = pixels[x * 4 + 2] = 0;
      pixels[x * 4 + 3] = 0xff;
    }
  };
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = out.data + out.stride * y;
    const int sourceY = rect.y() + y;
    if (count <= 0 || sourceY < inside.top() || sourceY > inside.bottom()) {
      black(row, out.width);
      continue;
    }
    black(row, first);
    std::memcpy(row + size_t(first) * 4,
                s.pixels.data() + (size_t(sourceY) * size_t(s.width) + size_t(inside.left())) * 4,
                size_t(count) * 4);
    black(row + size_t(first + count) * 4, out.width - first - count);
  }
}

int64_t PipeWireStream::frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->count;
}

}  // namespace zoetra
