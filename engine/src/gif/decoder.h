// The GIF decoder handle: the file's copy, its index, the canvas and the sequential state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/growable.h"
#include "base/malloced.h"
#include "gif/file_index.h"
#include "zoetra_engine.h"

namespace zt::gif {

using Bytes = base::Malloced<uint8_t>;

struct Rect {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// What the last composited frame asks of the canvas before the next one is drawn.
struct Previous {
  bool present = false;
  uint8_t disposal = 0;
  Rect rect;
};

// Result codes of the decoder's own steps, as the C interface returns them.
enum class Status : int32_t { Ok = ZT_OK, Unreadable = ZT_INVALID, NoMemory = ZT_NO_MEMORY };

}  // namespace zt::gif

// Not safe for concurrent use; different handles share nothing.
struct ZtGifDecoder {
  zt::gif::Bytes file;
  zt::gif::FileIndex index;
  zt::gif::Bytes canvas;  // width x height RGBA, straight alpha
  // The pixels under the last frame whose disposal restores them, as they were before it was
  // drawn: only its rectangle (clipped to the screen), rows packed. Made the first time a frame
  // needs it, since most files never restore.
  zt::base::Growable<uint8_t> saved;
  uint32_t next = 0;  // frames composited since the last restart
  zt::gif::Previous previous;

  size_t canvasBytes() const { return size_t{index.width} * index.height * 4; }
};

namespace zt::gif {

// Copies and indexes the file; allocates the canvas. The handle is complete on Ok.
Status openDecoder(ZtGifDecoder& decoder, const uint8_t* data, size_t length);

// Composites frames up to `index` (restarting at frame 0 when `index` < next) and leaves the
// result in decoder.canvas. After a failure the next request gives what it would have given
// had the failing frame never been tried: a frame refused for its data restarts the handle.
Status compositeUpTo(ZtGifDecoder& decoder, uint32_t index);

}  // namespace zt::gif
