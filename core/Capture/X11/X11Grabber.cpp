// Pixel reads through MIT-SHM and Composite, exclusion repaint and the XFixes pointer.
#include "Capture/X11/X11Grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "Capture/X11/X11Windows.h"

namespace zoetra {

// One System V segment attached to the server and to us.
struct X11Grabber::Shm {
  // Borrowed from the grabber's X11Connection, which must outlive the segment because release()
  // still sends a request on it.
  xcb_connection_t* connection = nullptr;
  xcb_shm_seg_t segment = 0;
  // Set only after both this process and the server have attached, so null means there is nothing
  // to detach.
  uint8_t* memory = nullptr;
  std::size_t size = 0;

  ~Shm() { release(); }

  void release() {
    if (!memory) return;
    xcb_shm_detach(connection, segment);
    // The detach has no reply to wait for; without the flush it could sit in the output buffer and
    // leave the server attached to the old segment.
    xcb_flush(connection);
    ::shmdt(memory);
    memory = nullptr;
    size = 0;
  }

  // Grows the segment to at least `bytes`; false when shared memory cannot be had.
  bool reserve(X11Connection& x, std::size_t bytes) {
    // The segment is reused and never shrinks, so a 1920 × 1080 grab takes 8,294,400 bytes once
    // and smaller copies fit in it afterwards. Growing discards the old contents.
    if (size >= bytes) return true;
    release();
    connection = x.get();
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* attached = ::shmat(id, nullptr, 0);
    if (attached == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    segment = xcb_generate_id(connection);
    // The checked request waits for the server's answer, so the removal below cannot overtake the
    // server's attach. A server on another machine cannot attach; the failure returns false and
    // copy() falls back to plain image requests.
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0));
    // Marked for removal now: it goes once both sides have detached, even if we crash.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      ::shmdt(attached);
      return false;
    }
    memory = static_cast<uint8_t*>(attached);
    size = bytes;
    return true;
  }
};

namespace {

bool extensionPresent(X11Connection& x, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(x.get(), extension);
  return data && data->present;
}

[[noreturn]] void throwMissing(const char* what) {
  throw std::system_error(X11Errc::missingExtension, x11Category(), what);
}

// Rows of 32-bit pixels with the alpha byte forced opaque: depth-24 pictures leave it undefined.
void copyOpaque(const uint8_t* from, std::ptrdiff_t fromStride, uint8_t* to, std::ptrdiff_t toStride,
                int width, int height) {
  for (int row = 0; row < height; ++row) {
    const auto* source = reinterpret_cast<const uint32_t*>(from + row * fromStride);
    auto* target = reinterpret_cast<uint32_t*>(to + row * toStride);
    // For example, 0x00336699 becomes 0xff336699.
    for (int column = 0; column < width; ++column) target[column] = source[column] | 0xff000000u;
  }
}

void fillBlack(const BgraView& out, const QRect& where) {
  // QRect::bottom() is the last row inside the rectangle, hence the inclusive comparison; an empty
  // rectangle has its bottom above its top and paints nothing.
  for (int row = where.top(); row <= where.bottom(); ++row) {
    auto* target = reinterpret_cast<uint32_t*>(out.data + row * out.stride) + where.left();
    std::fill_n(target, where.width(), 0xff000000u);
  }
}

// A named Composite pixmap of a window, freed when it goes.
class WindowPixmap {
 public:
  WindowPixmap(X11Connection& x, xcb_window_t window) : x_(x), pixmap_(xcb_generate_id(x.get())) {
    // If the server refuses, for instance because the window is unmapped, this throws and the
    // destructor does not run, which is right as no pixmap was made.
    x.check(xcb_composite_name_window_pixmap_checked(x.get(), window, pixmap_), "reading a window's picture");
  }
  ~WindowPixmap() { xcb_free_pixmap(x_.get(), pixmap_); }
  WindowPixmap(const WindowPixmap&) = delete;
  WindowPixmap& operator=(const WindowPixmap&) = delete;
  xcb_pixmap_t get() const { return pixmap_; }

 private:
  X11Connection& x_;
  xcb_pixmap_t pixmap_;
};

}  // namespace

X11Grabber::X11Grabber(const QString& display) : x_(std::make_unique<X11Connection>(display)) {
  X11Connection& x = *x_;
  if (!extensionPresent(x, &xcb_composite_id)) throwMissing("the Composite extension is missing");
  if (!extensionPresent(x, &xcb_xfixes_id)) throwMissing("the XFixes extension is missing");
  // Both extensions answer nothing before their versions are agreed.
  std::free(xcb_composite_query_version_reply(x.get(), xcb_composite_query_version(x.get(), 0, 4), nullptr));
  std::free(xcb_xfixes_query_version_reply(x.get(), xcb_xfixes_query_version(x.get(), 4, 0), nullptr));
  // Shared memory is optional: with shm_ left null, copy() receives the pixels through the
  // connection instead.
  if (extensionPresent(x, &xcb_shm_id)) {
    std::free(xcb_shm_query_version_reply(x.get(), xcb_shm_query_version(x.get()), nullptr));
    shm_ = std::make_unique<Shm>();
  }
  try {
    x.check(xcb_composite_redirect_subwindows_checked(x.get(), x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC),
            "redirecting windows");
    // Records that the redirection is ours, so the destructor does not try to undo one that a
    // compositor holds.
    redirected_ = true;
  } catch (const std::system_error& e) {
    // A compositor holds the manual redirection: its windows already keep their pictures.
    if (e.code().value() != X11Errc::badAccess) throw;
  }
}

X11Grabber::~X11Grabber() {
  // The segment goes first, while the connection it detaches through is still open.
  shm_.reset();
  if (redirected_) {
    xcb_composite_unredirect_subwindows(x_->get(), x_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(x_->get());
  }
}

// Reads `source` from a window or pixmap and writes it to `out` with its top left at `to`. Nothing
// is clipped here: callers must pass a rectangle that fits the output. The server answers one
// reaching outside a pixmap with BadMatch, which is thrown.
void X11Grabber::copy(xcb_drawable_t drawable, const QRect& source, const BgraView& out, QPoint to) {
  xcb_connection_t* c = x_->get();
  const auto width = static_cast<uint16_t>(source.width());
  const auto height = static_cast<uint16_t>(source.height());
  const auto x = static_cast<int16_t>(source.x());
  const auto y = static_cast<int16_t>(source.y());
  // With a stride of 7680 bytes, the point (10, 2) starts at byte 2 × 7680 + 10 × 4 = 15400.
  uint8_t* target = out.data + to.y() * out.stride + std::ptrdiff_t{to.x()} * 4;
  const std::size_t bytes = std::size_t{width} * height * 4;
  if (shm_ && shm_->reserve(*x_, bytes)) {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment, 0),
        &error));
    X11Connection::throwIf(error, "reading pixels");
    // Neither a reply nor an error is what a lost connection leaves behind, so that is reported as
    // cannotConnect.
    if (!reply) x_->throwIfBroken();
    // Both accepted depths are read as four bytes per pixel; the copy below would misread a 16-bit
    // picture.
    if (reply->depth != 24 && reply->depth != 32)
      throw std::system_error(X11Errc::badMatch, x11Category(), "a picture of an unusual depth");
    copyOpaque(shm_->memory, std::ptrdiff_t{width} * 4, target, out.stride, width, height);
    return;
  }
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u), &error));
  X11Connection::throwIf(error, "reading pixels");
  if (!reply) x_->throwIfBroken();
  // Here the pixels travel inside the reply, so its length is checked too: copyOpaque would
  // otherwise read past the end of a short one.
  if ((reply->depth != 24 && reply->depth != 32) ||
      xcb_get_image_data_length(reply.get()) < static_cast<int>(bytes))
    throw std::system_error(X11Errc::badMatch, x11Category(), "a picture of an unusual depth");
  copyOpaque(xcb_get_image_data(reply.get()), std::ptrdiff_t{width} * 4, target, out.stride, width, height);
}

void X11Grabber::paintBackground(const QRect& region, const QRect& area, const BgraView& out) {
  // Moves root coordinates into the output: a region at (150, 120) in an area at (100, 100) lands
  // at (50, 20).
  const QRect target = region.translated(-area.topLeft());
  const auto property = readProperty(*x_, x_->root(), x_->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 1);
  // Any client can set this property, so its format and length are checked before the value is
  // read as a pixmap id.
  if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
    const auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
    try {
      // The pixmap is read at root coordinates. One that is already freed, or too small to cover
      // the region, makes copy() throw, and the region turns black.
      copy(pixmap, region, out, target.topLeft());
      return;
    } catch (const std::system_error& e) {
      qCDebug(lcCapture) << "root background unreadable:" << e.what();
    }
  }
  fillBlack(out, target);
}

void X11Grabber::grabArea(const QRect& rect, const BgraView& out, bool cursor,
                          std::span<const xcb_window_t> excluded) {
  // The root is read as it appears, hidden windows included; the steps below then repaint only the
  // parts those windows cover.
  copy(x_->root(), rect, out, {0, 0});
  if (!excluded.empty()) {
    // The stack is matched by frame, so excluded ids are resolved to frames first. Ids sharing a
    // frame collapse into one, and an id without a frame is ignored.
    std::unordered_set<xcb_window_t> frames;
    for (xcb_window_t window : excluded)
      if (const xcb_window_t frame = X11Windows::frameOf(*x_, window); frame != XCB_WINDOW_NONE)
        frames.insert(frame);
    // Read once, so that both loops work from the same order and geometry.
    const auto stack = X11Windows::stack(*x_);
    for (const auto& hidden : stack) {
      if (!frames.contains(hidden.window)) continue;
      const QRect region = hidden.geometry & rect;
      if (region.isEmpty()) continue;
      paintBackground(region, rect, out);
      // Every other window, bottom to top, so windows above the hidden one stay on top.
      for (const auto& shown : stack) {
        if (frames.contains(shown.window)) continue;
        const QRect part = shown.geometry & region;
        if (part.isEmpty()) continue;
        try {
          const WindowPixmap pixmap(*x_, shown.window);
          // The part is read in the window's own coordinates and written in the area's. For a
          // window at (200, 150), an area at (100, 100) and a part starting at (260, 150), it
          // reads from (60, 0) and writes to (160, 50).
          copy(pixmap.get(), part.translated(-shown.geometry.topLeft()), out,
               part.topLeft() - rect.topLeft());
        } catch (const std::system_error& e) {
          // A window that went away meanwhile shows nothing.
          qCDebug(lcCapture) << "window" << shown.window << "skipped:" << e.what();
        }
      }
    }
  }
  // Drawn last, since the repainting above would otherwise cover the pointer.
  if (cursor) drawCursor(rect.topLeft(), out);
}

// Gives the client area's size, the same rectangle grabWindow reads, without the frame around it.
// A missing window throws badWindow, which isGone recognises.
QSize X11Grabber::windowSize(xcb_window_t window) {
  const auto described = X11Windows::describe(*x_, window);
  if (!described) throw std::system_error(X11Errc::badWindow, x11Category(), "finding the window");
  return described->clientGeometry.size();
}

void X11Grabber::grabWindow(xcb_window_t window, const BgraView& out, bool cursor) {
  const auto described = X11Windows::describe(*x_, window);
  if (!described) throw std::system_error(X11Errc::badWindow, x11Category(), "finding the window");
  // The pixmap belongs to the frame, so the client area is expressed relative to the frame's
  // corner.
  const QRect inFrame = described->clientGeometry.translated(-described->frameGeometry.topLeft());
  const QRect source(inFrame.topLeft(), inFrame.size().boundedTo(QSize(out.width, out.height)));
  // The output size is fixed while the window may change. An 800 × 600 output of a window now 700
  // × 500 gets a black strip 100 × 600 on the right and one 700 × 100 below; a larger window is
  // cropped.
  if (source.width() < out.width)
    fillBlack(out, QRect(source.width(), 0, out.width - source.width(), out.height));
  if (source.height() < out.height)
    fillBlack(out, QRect(0, source.height(), source.width(), out.height - source.height()));
  if (!source.isEmpty()) {
    // The root's direct children are what is redirected, so the frame is named here rather than
    // the client window inside it.
    const WindowPixmap pixmap(*x_, described->frame);
    copy(pixmap.get(), source, out, {0, 0});
  }
  if (cursor) drawCursor(described->clientGeometry.topLeft(), out);
}

// Blends the pointer into `out`, where `origin` is the root position of the output's top left
// pixel. Without a pointer image the picture is left as it is.
void X11Grabber::drawCursor(QPoint origin, const BgraView& out) {
  xcb_connection_t* c = x_->get();
  const XcbReply<xcb_xfixes_get_cursor_image_reply_t> image(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!image) return;
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
  // The reported position is that of the hotspot: a pointer at (500, 300) with hotspot (4, 4) and
  // origin (100, 100) starts at (396, 196).
  const QRect cursorRect(image->x - image->xhot - origin.x(), image->y - image->yhot - origin.y(),
                         image->width, image->height);
  // Clipping keeps writes inside the output, while source pixels are still indexed from the
  // unclipped rectangle, so a pointer half off the left edge shows its right half. With no overlap
  // the loops do not run.
  const QRect visible = cursorRect & QRect(0, 0, out.width, out.height);
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out.data + y * out.stride);
    const uint32_t* source = pixels + (y - cursorRect.top()) * image->width;
    for (int x = visible.left(); x <= visible.right(); ++x) {
      // Premultiplied ARGB over the picture, channel by channel.
      const uint32_t s = source[x - cursorRect.left()];
      const uint32_t alpha = s >> 24;
      if (alpha == 0) continue;
      const uint32_t d = row[x];
      uint32_t blended = 0xff000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // The source is already multiplied by its alpha, so only the picture is scaled, and adding
        // 127 rounds the division to the nearest. Source 128 at alpha 128 over 200 gives 128 + 100
        // = 228.
        const uint32_t channel = ((s >> shift) & 0xff) + (((d >> shift) & 0xff) * (255 - alpha) + 127) / 255;
        // The cap keeps a colour brighter than its alpha allows from spilling into the next
        // channel.
        blended |= std::min<uint32_t>(channel, 255) << shift;
      }
      row[x] = blended;
    }
  }
}

}  // namespace zoetra
