// GIF decoding: opening a file, compositing frames with their disposal, and the C entry points.
#include "gif/decoder.h"

#include <cstring>
#include <new>

#include "base/err.h"
#include "gif/lzw_decode.h"

namespace zt::gif {

namespace {

constexpr uint8_t kDisposeToClear = 2;
constexpr uint8_t kDisposeToSaved = 3;

// Opaque RGBA for each of the 256 possible indices; indices the table does not cover are
// opaque black.
struct Palette {
  uint8_t rgba[256][4];

  Palette(const uint8_t* file, const ColorTable& table) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* rgb = i < table.count ? file + table.offset + size_t{3} * i : nullptr;
      rgba[i][0] = rgb ? rgb[0] : 0;
      rgba[i][1] = rgb ? rgb[1] : 0;
      rgba[i][2] = rgb ? rgb[2] : 0;
      rgba[i][3] = 255;
    }
  }
};

// The image data's sub-blocks joined into one run of code bytes. Lengths were checked when the
// file was opened; a sub-block that would still reach past the data ends the stream.
size_t joinSubBlocks(const uint8_t* data, size_t length, uint8_t* out) {
  size_t pos = 0;
  size_t joined = 0;
  while (pos < length) {
    size_t size = data[pos++];
    if (size == 0 || size > length - pos) break;
    std::memcpy(out + joined, data + pos, size);
    joined += size;
    pos += size;
  }
  return joined;
}

// The part of `rect` that lies on the canvas, or false when none does.
bool clipToCanvas(const ZtGifDecoder& decoder, const Rect& rect, Rect& clipped) {
  const uint32_t w = decoder.index.width;
  const uint32_t h = decoder.index.height;
  if (rect.left >= w || rect.top >= h || rect.width == 0 || rect.height == 0) return false;
  clipped.left = rect.left;
  clipped.top = rect.top;
  clipped.width = rect.width < w - rect.left ? rect.width : w - rect.left;
  clipped.height = rect.height < h - rect.top ? rect.height : h - rect.top;
  return true;
}

// Copies the rows of `rect` between the canvas and the packed buffer, in either direction.
void copyRect(ZtGifDecoder& decoder, const Rect& rect, bool to_canvas) {
  const size_t stride = size_t{decoder.index.width} * 4;
  const size_t row_bytes = size_t{rect.width} * 4;
  uint8_t* canvas = decoder.canvas.get() + size_t{rect.top} * stride + size_t{rect.left} * 4;
  uint8_t* packed = decoder.saved.data();
  for (uint32_t y = 0; y < rect.height; ++y, canvas += stride, packed += row_bytes) {
    if (to_canvas)
      std::memcpy(canvas, packed, row_bytes);
    else
      std::memcpy(packed, canvas, row_bytes);
  }
}

void disposePrevious(ZtGifDecoder& decoder) {
  const Previous& previous = decoder.previous;
  if (!previous.present) return;
  Rect clipped;
  if (!clipToCanvas(decoder, previous.rect, clipped)) return;
  // Drawing never reaches outside the frame's clipped rectangle, so putting back the saved
  // rectangle gives the whole canvas as it was before the frame.
  if (previous.disposal == kDisposeToSaved) {
    copyRect(decoder, clipped, true);
    return;
  }
  if (previous.disposal != kDisposeToClear) return;
  const size_t stride = size_t{decoder.index.width} * 4;
  for (uint32_t y = 0; y < clipped.height; ++y) {
    uint8_t* row = decoder.canvas.get() + (clipped.top + y) * stride + size_t{clipped.left} * 4;
    std::memset(row, 0, size_t{clipped.width} * 4);
  }
}

// Draws one decoded row onto canvas row `y` (frame coordinates), skipping pixels off the canvas
// and pixels equal to the transparent index.
void drawRow(ZtGifDecoder& decoder, const FrameEntry& frame, const Palette& palette, const uint8_t* row,
             uint32_t y) {
  const uint32_t canvas_y = uint32_t{frame.top} + y;
  if (canvas_y >= decoder.index.height || frame.left >= decoder.index.width) return;
  const uint32_t visible = decoder.index.width - frame.left;
  const uint32_t count = frame.width < visible ? frame.width : visible;
  uint8_t* out = decoder.canvas.get() + (size_t{canvas_y} * decoder.index.width + frame.left) * 4;
  if (frame.has_transparency) {
    const uint8_t transparent = frame.transparent_index;
    for (uint32_t x = 0; x < count; ++x, out += 4)
      if (row[x] != transparent) std::memcpy(out, palette.rgba[row[x]], 4);
  } else {
    for (uint32_t x = 0; x < count; ++x, out += 4) std::memcpy(out, palette.rgba[row[x]], 4);
  }
}

// Back to the state of a fresh handle: the next request starts again at frame 0.
void restart(ZtGifDecoder& decoder) {
  std::memset(decoder.canvas.get(), 0, decoder.canvasBytes());
  decoder.next = 0;
  decoder.previous = Previous{};
}

// Decodes the frame row by row and draws each row as it comes, so memory stays at one row
// however large the image says it is. Interlaced images send every 8th row from row 0, then
// every 8th from row 4, every 4th from row 2 and every 2nd from row 1. Rows the data never
// reaches keep the fill: the transparent index (nothing drawn) or index 0.
Status drawImage(ZtGifDecoder& decoder, const FrameEntry& frame, const Palette& palette, const uint8_t* codes,
                 size_t code_length, uint8_t* row) {
  static constexpr uint32_t kStart[] = {0, 4, 2, 1};
  static constexpr uint32_t kStep[] = {8, 8, 4, 2};
  const uint8_t fill = frame.has_transparency ? frame.transparent_index : 0;
  LzwDecoder lzw(codes, code_length, frame.min_code_size);
  bool data_left = true;
  const uint32_t passes = frame.interlaced ? 4 : 1;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    const uint32_t step = frame.interlaced ? kStep[pass] : 1;
    for (uint32_t y = frame.interlaced ? kStart[pass] : 0; y < frame.height; y += step) {
      if (data_left) {
        const size_t got = lzw.read(row, frame.width);
        if (!lzw.valid()) return Status::Unreadable;
        if (got < frame.width) {
          std::memset(row + got, fill, frame.width - got);
          data_left = false;
          drawRow(decoder, frame, palette, row, y);
          std::memset(row, fill, frame.width);
          continue;
        }
      } else if (frame.has_transparency) {
        return Status::Ok;  // every remaining pixel is transparent
      }
      drawRow(decoder, frame, palette, row, y);
    }
  }
  return Status::Ok;
}

// Composites frame `k` on top of the canvas. A frame whose data turns out to be refused may
// have drawn part of itself; the handle then starts over, which gives every later request
// the same result as keeping the canvas of frame k - 1 would.
Status compositeFrame(ZtGifDecoder& decoder, uint32_t k) {
  const FrameEntry& frame = decoder.index.frames[k];
  const ColorTable& table = frame.local.count ? frame.local : decoder.index.global;
  if (table.count == 0) return Status::Unreadable;
  Bytes codes(static_cast<uint8_t*>(std::malloc(frame.data_length ? frame.data_length : 1)));
  Bytes row(static_cast<uint8_t*>(std::malloc(frame.width ? frame.width : 1)));
  if (!codes || !row) return Status::NoMemory;
  // Memory for the saved rectangle is had before the canvas changes, so that running out of it
  // leaves the handle where it was.
  Rect to_save;
  const bool saves = frame.disposal == kDisposeToSaved &&
                     clipToCanvas(decoder, Rect{frame.left, frame.top, frame.width, frame.height}, to_save);
  if (saves && !decoder.saved.resize(size_t{to_save.width} * to_save.height * 4)) return Status::NoMemory;
  const size_t code_length =
      joinSubBlocks(decoder.file.get() + frame.data_offset, frame.data_length, codes.get());

  disposePrevious(decoder);
  if (saves) copyRect(decoder, to_save, false);
  const Palette palette(decoder.file.get(), table);
  if (drawImage(decoder, frame, palette, codes.get(), code_length, row.get()) != Status::Ok) {
    restart(decoder);
    return Status::Unreadable;
  }
  decoder.previous = Previous{true, frame.disposal, Rect{frame.left, frame.top, frame.width, frame.height}};
  decoder.next = k + 1;
  return Status::Ok;
}

}  // namespace

Status openDecoder(ZtGifDecoder& decoder, const uint8_t* data, size_t length) {
  // The header check runs on the caller's bytes first, so that a refused file costs no copy.
  if (scanFile(data, length, decoder.index) != ScanResult::Ok) return Status::Unreadable;
  decoder.file.reset(static_cast<uint8_t*>(std::malloc(length)));
  if (!decoder.file) return Status::NoMemory;
  std::memcpy(decoder.file.get(), data, length);
  // At most kMaxPixels x 4 bytes: scanFile refused larger screens.
  decoder.canvas.reset(static_cast<uint8_t*>(std::calloc(decoder.canvasBytes(), 1)));
  if (!decoder.canvas) return Status::NoMemory;
  return Status::Ok;
}

Status compositeUpTo(ZtGifDecoder& decoder, uint32_t index) {
  if (index >= decoder.index.frames.size()) return Status::Unreadable;
  if (index < decoder.next) restart(decoder);
  while (decoder.next <= index)
    if (Status status = compositeFrame(decoder, decoder.next); status != Status::Ok) return status;
  return Status::Ok;
}

}  // namespace zt::gif

using zt::gif::Status;

extern "C" int32_t zt_gif_open(const uint8_t* data, size_t length, ZtGifDecoder** out, ZtError* error) {
  *out = nullptr;
  ZtGifDecoder* decoder = new (std::nothrow) ZtGifDecoder();
  if (decoder == nullptr) return ZT_NO_MEMORY;
  Status status;
  try {
    status = zt::gif::openDecoder(*decoder, data, length);
  } catch (const std::bad_alloc&) {
    status = Status::NoMemory;
  }
  if (status != Status::Ok) {
    delete decoder;
    return zt::base::fillError(error, static_cast<int32_t>(status), "", "The file is not a readable GIF");
  }
  *out = decoder;
  return ZT_OK;
}

extern "C" void zt_gif_info(const ZtGifDecoder* decoder, ZtGifInfo* out) {
  const zt::gif::FileIndex& index = decoder->index;
  out->width = index.width;
  out->height = index.height;
  out->frame_count = static_cast<uint32_t>(index.frames.size());
  out->loop_count = index.has_loop ? index.loop_count : -1;
  out->total_duration_cs = 0;
  for (const zt::gif::FrameEntry& frame : index.frames) out->total_duration_cs += frame.delay_cs;
}

extern "C" int32_t zt_gif_frame(ZtGifDecoder* decoder, uint32_t index, uint8_t* out, uint16_t* delay) {
  const Status status = zt::gif::compositeUpTo(*decoder, index);
  if (status != Status::Ok) return static_cast<int32_t>(status);
  std::memcpy(out, decoder->canvas.get(), decoder->canvasBytes());
  if (delay != nullptr) *delay = decoder->index.frames[index].delay_cs;
  return ZT_OK;
}

extern "C" void zt_gif_free(ZtGifDecoder* decoder) { delete decoder; }
