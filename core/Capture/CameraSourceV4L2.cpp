// CameraSourceV4L2: ioctls, four mmap buffers, MJPEG through libavcodec, YUYV wrapped, both converted
// to BGRA by the media layer's converter.
#include "Capture/CameraSourceV4L2.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Capture/CaptureError.h"
#include "Capture/X11/X11Connection.h"
#include "Media/FFmpegPointers.h"
#include "Media/PaddedFrame.h"
#include "Media/VideoFrameConverter.h"

namespace zoetra {

namespace {

// Reads a V4L2 camera: finds the capture nodes, picks a format, maps the driver's buffers and
// turns each filled one into an image on a polling thread. start() negotiates everything into a
// Stream, which owns the descriptor, the mappings and the decoder, and hands it to the thread once
// streaming is on; stop() joins the thread before the Stream goes. Listing and starting share the
// same format choice, so a listed size is the one start() will ask for. The provider tells cameras
// apart by an identifier, not by node path.
int xioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Call it straight after the failing call, before anything else can change errno. EBUSY, which
// means another user holds the camera, becomes cameraBusy; other errors keep their code and
// `what`.
[[noreturn]] void throwErrno(const char* what) {
  if (errno == EBUSY) throw CaptureError::cameraBusy();
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor and closes it when it goes; a negative value owns nothing. Copying is
// deleted because two owners would close the same descriptor twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Three nested enumerations: formats, sizes of a format, frame intervals of a size. Each ends when
// the driver refuses an index past its last entry. Formats other than MJPEG and YUYV are passed
// over, since convert() reads just these two.
std::vector<V4L2Offer> offers(int fd) {
  std::vector<V4L2Offer> found;
  v4l2_fmtdesc format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (format.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
    if (format.pixelformat != V4L2_PIX_FMT_MJPEG && format.pixelformat != V4L2_PIX_FMT_YUYV) continue;
    v4l2_frmsizeenum size{};
    size.pixel_format = format.pixelformat;
    for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
        // Stepwise sizes: offer the largest within 1280 × 720 and the smallest.
        const auto& s = size.stepwise;
        // Each side is capped by itself: a largest size of 1600 × 1200 is offered as 1280 × 720.
        // Such an entry describes the whole range, hence the break after it.
        found.push_back({format.pixelformat,
                         QSize(int(std::min(s.max_width, 1280u)), int(std::min(s.max_height, 720u))),
                         {30}});
        found.push_back({format.pixelformat, QSize(int(s.min_width), int(s.min_height)), {30}});
        break;
      }
      V4L2Offer offer{format.pixelformat, QSize(int(size.discrete.width), int(size.discrete.height)), {}};
      v4l2_frmivalenum interval{};
      interval.pixel_format = format.pixelformat;
      interval.width = size.discrete.width;
      interval.height = size.discrete.height;
      for (interval.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
          offer.rates.push_back(30);
          break;
        }
        // The driver gives seconds per frame, so the fraction is turned over: 1/30 s becomes 30
        // and 1001/30000 s about 29.97. A zero numerator would divide by zero and is skipped.
        if (interval.discrete.numerator > 0)
          offer.rates.push_back(double(interval.discrete.denominator) / interval.discrete.numerator);
      }
      if (offer.rates.empty()) offer.rates.push_back(30);
      found.push_back(std::move(offer));
    }
  }
  return found;
}

// The /dev/v4l/by-id link that names `node`, if any.
QString byIdName(const QString& node) {
  const QDir folder(QStringLiteral("/dev/v4l/by-id"));
  // Both sides are resolved to the real device file before comparing, as the folder holds symbolic
  // links. With several links to one node the first by name wins, which keeps the answer the same
  // from call to call.
  const QString target = QFileInfo(node).canonicalFilePath();
  for (const QFileInfo& link :
       folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
    if (link.canonicalFilePath() == target) return link.absoluteFilePath();
  return {};
}

}  // namespace

// MJPEG wins whenever it is offered, whatever YUYV has. Within a format the largest size inside
// 1280 × 720 is taken, else the smallest: from 1920 × 1080, 1280 × 720 and 640 × 480 it picks the
// second, from 2560 × 1440 and 1920 × 1080 the latter.
std::optional<V4L2Choice> chooseV4L2Format(const std::vector<V4L2Offer>& offers) {
  for (const uint32_t fourcc : {uint32_t{V4L2_PIX_FMT_MJPEG}, uint32_t{V4L2_PIX_FMT_YUYV}}) {
    const V4L2Offer* best = nullptr;
    const V4L2Offer* smallest = nullptr;
    const auto area = [](const V4L2Offer& o) { return int64_t{o.size.width()} * o.size.height(); };
    for (const V4L2Offer& offer : offers) {
      if (offer.fourcc != fourcc) continue;
      if (!smallest || area(offer) < area(*smallest)) smallest = &offer;
      if (offer.size.width() <= 1280 && offer.size.height() <= 720 && (!best || area(offer) > area(*best)))
        best = &offer;
    }
    const V4L2Offer* chosen = best ? best : smallest;
    if (!chosen) continue;
    double rate = 0;
    // The fastest rate up to 30, else the slowest there is: {60, 30, 15} gives 30 and {60, 50}
    // gives 50.
    for (double r : chosen->rates)
      if (r <= 30 && r > rate) rate = r;
    if (rate == 0)
      rate = chosen->rates.empty() ? 30 : *std::min_element(chosen->rates.begin(), chosen->rates.end());
    return V4L2Choice{fourcc, chosen->size, rate};
  }
  return std::nullopt;
}

// All that one run of the camera needs. Its destructor also cleans up when start() throws halfway,
// so a buffer must be in `buffers` as soon as it is mapped.
struct CameraSourceV4L2::Stream {
  Fd fd;
  V4L2Choice choice;
  std::vector<std::pair<void*, size_t>> buffers;
  CodecContextPtr decoder;
  FramePtr decoded;
  PacketPtr packet;
  VideoFrameConverter converter;

  explicit Stream(int descriptor) : fd(descriptor) {}
  ~Stream() {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming ends before the buffers are unmapped; the descriptor closes last, since members
    // are destroyed after this body.
    xioctl(fd.get(), VIDIOC_STREAMOFF, &type);
    for (auto& [address, length] : buffers) ::munmap(address, length);
  }

  // The frame in buffer `data` as BGRA; a null image when it cannot be read (a damaged JPEG).
  QImage convert(const uint8_t* data, size_t used) {
    const int width = choice.size.width(), height = choice.size.height();
    if (choice.fourcc == V4L2_PIX_FMT_YUYV) {
      // YUYV takes two bytes a pixel, so 1280 × 720 needs 1,843,200 bytes. A shorter frame is
      // dropped, as copying its rows would read beyond what the driver filled.
      if (used < size_t(width) * height * 2) return {};
      // The converter reads whole vectors past the last row, which would run off the driver's
      // mapping: it reads a padded copy.
      FramePtr frame = paddedFrame(AV_PIX_FMT_YUYV422, width, height);
      if (!frame) return {};
      copyRowsIn(*frame, data, std::ptrdiff_t(width) * 2, size_t(width) * 2, height);
      return converter.convert(frame.get());
    }
    // Not reference counted: the decoder copies it into a padded buffer of its own.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = int(used);
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return {};
    if (avcodec_receive_frame(decoder.get(), decoded.get()) < 0) return {};
    QImage image = converter.convert(decoded.get());
    av_frame_unref(decoded.get());
    return image;
  }
};

CameraSourceV4L2::CameraSourceV4L2(QString node, CameraDevice device)
    : node_(std::move(node)), device_(std::move(device)) {}

CameraSourceV4L2::~CameraSourceV4L2() { stop(); }

// The stream stays in a local until the camera runs, so a throw on the way closes the device and
// leaves this object stopped. The order is V4L2's: format and rate, then buffers, then streaming.
void CameraSourceV4L2::start(FrameHandler onFrame) {
  if (thread_.joinable()) return;
  // Non-blocking, so that taking a buffer when none is ready returns EAGAIN instead of holding the
  // thread where it cannot see `stopping_`.
  const int descriptor = ::open(QFile::encodeName(node_).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) throwErrno("opening the camera");
  auto stream = std::make_unique<Stream>(descriptor);
  const int fd = stream->fd.get();
  const auto choice = chooseV4L2Format(offers(fd));
  if (!choice)
    throw CaptureError::failed(QStringLiteral("The camera offers no picture format this computer reads."));
  stream->choice = *choice;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = uint32_t(choice->size.width());
  format.fmt.pix.height = uint32_t(choice->size.height());
  format.fmt.pix.pixelformat = choice->fourcc;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (xioctl(fd, VIDIOC_S_FMT, &format) < 0) throwErrno("choosing the camera's format");
  // The driver writes back the size it granted, which may differ from the one asked for; convert()
  // and the device's frame size go by this one.
  stream->choice.size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
  stream->choice.fourcc = format.fmt.pix.pixelformat;
  v4l2_streamparm rate{};
  rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Seconds per frame, in thousandths to keep fractional rates: 30 becomes 1000/30000 and 7.5
  // becomes 1000/7500.
  rate.parm.capture.timeperframe = {1000, uint32_t(choice->rate * 1000)};
  xioctl(fd, VIDIOC_S_PARM, &rate);  // a camera with a fixed rate keeps its own
  if (stream->choice.fourcc == V4L2_PIX_FMT_MJPEG) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) throw CaptureError::failed(QStringLiteral("This computer can't read the camera's pictures."));
    stream->decoder.reset(avcodec_alloc_context3(codec));
    if (!stream->decoder || avcodec_open2(stream->decoder.get(), codec, nullptr) < 0)
      throw CaptureError::failed(QStringLiteral("This computer can't read the camera's pictures."));
    stream->decoded.reset(av_frame_alloc());
    stream->packet.reset(av_packet_alloc());
  }
  v4l2_requestbuffers request{};
  request.count = 4;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0) throwErrno("preparing the camera's buffers");
  // The driver has put the number it granted into `count`, which need not be 4. Mapping in index
  // order makes a buffer's place in the vector equal its driver index, which the thread relies on.
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) < 0) throwErrno("preparing the camera's buffers");
    void* address = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
    if (address == MAP_FAILED) throwErrno("preparing the camera's buffers");
    stream->buffers.emplace_back(address, buffer.length);
    if (xioctl(fd, VIDIOC_QBUF, &buffer) < 0) throwErrno("preparing the camera's buffers");
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(fd, VIDIOC_STREAMON, &type) < 0) throwErrno("starting the camera");
  device_.frameSize = stream->choice.size;
  // The thread reads both `stream_` and `stopping_`, so they are set before it starts.
  stream_ = std::move(stream);
  stopping_ = false;
  thread_ = std::thread([this, onFrame = std::move(onFrame)] {
    pthread_setname_np(pthread_self(), "zoetra.camera");
    Stream& s = *stream_;
    while (!stopping_) {
      pollfd ready{s.fd.get(), POLLIN, 0};
      // The 100 ms limit bounds how long a camera that sends nothing can keep stop() waiting.
      const int polled = ::poll(&ready, 1, 100);
      if (polled < 0 && errno != EINTR) return;
      if (polled <= 0) continue;
      if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the node went away
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (xioctl(s.fd.get(), VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN) continue;
        qCWarning(lcCapture) << "the camera stopped:" << strerror(errno);
        return;
      }
      // Converted before the buffer is queued again, because from then on the driver may write the
      // next frame over it.
      QImage image = s.convert(static_cast<const uint8_t*>(s.buffers[buffer.index].first), buffer.bytesused);
      const auto time =
          std::chrono::seconds(buffer.timestamp.tv_sec) + std::chrono::microseconds(buffer.timestamp.tv_usec);
      // Given back even when the picture could not be read; otherwise each damaged frame would
      // cost the driver a buffer until it had none to fill.
      xioctl(s.fd.get(), VIDIOC_QBUF, &buffer);
      if (!image.isNull()) onFrame(CameraFrame{std::move(image), time});
    }
  });
}

void CameraSourceV4L2::stop() {
  stopping_ = true;
  // Joined before the stream is released, since the thread works on its buffers and decoder.
  if (thread_.joinable()) thread_.join();
  stream_.reset();
}

namespace {

struct Node {
  QString path;
  CameraDevice device;
};

// The capture nodes, in N order, each with its device description.
std::vector<Node> captureNodes() {
  std::vector<std::pair<int, QString>> paths;
  const QDir dev(QStringLiteral("/dev"));
  for (const QString& name : dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files)) {
    bool ok = false;
    // The digits after "video", as a number, so that video10 sorts after video2. Names with
    // anything else there are skipped.
    const int number = name.mid(5).toInt(&ok);
    if (ok) paths.emplace_back(number, dev.filePath(name));
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Node> nodes;
  for (const auto& [number, path] : paths) {
    const Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) continue;
    v4l2_capability caps{};
    if (xioctl(fd.get(), VIDIOC_QUERYCAP, &caps) < 0) continue;
    // Where the driver reports both, `capabilities` covers the whole device and `device_caps` this
    // node alone. The narrower one keeps out a camera's extra nodes that deliver no pictures.
    const uint32_t deviceCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE) || !(deviceCaps & V4L2_CAP_STREAMING)) continue;
    const QString card = QString::fromUtf8(reinterpret_cast<const char*>(caps.card));
    QString id = byIdName(path);
    // Without a link, the bus position and card name stand in, so the identifier changes when the
    // camera is plugged in elsewhere.
    if (id.isEmpty()) id = QString::fromUtf8(reinterpret_cast<const char*>(caps.bus_info)) + u':' + card;
    const auto choice = chooseV4L2Format(offers(fd.get()));
    // A camera with no readable format is still listed, with an invalid size; start() is what
    // reports it.
    nodes.push_back({path, {id, card, choice ? choice->size : QSize()}});
  }
  return nodes;
}

}  // namespace

std::vector<CameraDevice> V4L2CameraProvider::devices() {
  std::vector<CameraDevice> devices;
  for (Node& node : captureNodes()) devices.push_back(std::move(node.device));
  return devices;
}

std::unique_ptr<CameraSource> V4L2CameraProvider::open(const CameraDevice& device) {
  // The nodes are scanned afresh, so a camera whose node number changed since it was listed is
  // still found, and the source gets its present path.
  for (Node& node : captureNodes())
    if (node.device.uniqueID == device.uniqueID)
      return std::make_unique<CameraSourceV4L2>(node.path, node.device);
  throw CaptureError::noCamera();
}

}  // namespace zoetra
