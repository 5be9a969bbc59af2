// VideoFrameConverter: libswscale for SDR, a zscale/tonemap filter graph for HDR and BT.2020.
#include "Media/VideoFrameConverter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Media/FFmpegPointers.h"
#include "Media/PaddedFrame.h"
#include "Media/PaddedFramePool.h"

namespace zoetra {

namespace {

struct GraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};

// What the converter's scaler or graph was built for.
struct Shape {
  int width = 0, height = 0, format = -1;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  QSize out;
  bool operator==(const Shape&) const = default;
};

Shape shapeOf(const AVFrame* frame, QSize out) {
  return {frame->width,       frame->height,    frame->format,          frame->colorspace,
          frame->color_range, frame->color_trc, frame->color_primaries, out};
}

bool fullRange(const AVFrame* frame) {
  switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
      return true;
    default:
      return frame->color_range == AVCOL_RANGE_JPEG;
  }
}

// The source's YCbCr matrix; untagged video follows the usual rule: HD and above is BT.709,
// standard definition BT.601.
int swsMatrix(const AVFrame* frame) {
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    default:
      return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// The input tags for zscale. An untagged field is filled with what HDR and wide-gamut video uses,
// since zscale refuses an unspecified one.
std::string zscaleInput(const AVFrame* frame) {
  const bool hdr = isHdrTransfer(frame->color_trc);
  const int primaries =
      frame->color_primaries == AVCOL_PRI_UNSPECIFIED || frame->color_primaries == AVCOL_PRI_RESERVED
          ? (hdr ? AVCOL_PRI_BT2020 : AVCOL_PRI_BT709)
          : frame->color_primaries;
  const int transfer = frame->color_trc == AVCOL_TRC_UNSPECIFIED || frame->color_trc == AVCOL_TRC_RESERVED
                           ? (primaries == AVCOL_PRI_BT2020 ? AVCOL_TRC_BT2020_10 : AVCOL_TRC_BT709)
                           : frame->color_trc;
  const int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED || frame->colorspace == AVCOL_SPC_RESERVED
                         ? (primaries == AVCOL_PRI_BT2020 ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT709)
                         : frame->colorspace;
  return ":tin=" + std::to_string(transfer) + ":pin=" + std::to_string(primaries) +
         ":min=" + std::to_string(matrix) + ":rin=" + std::string(fullRange(frame) ? "full" : "limited");
}

// HDR reference white (the diffuse white of a graded scene) in cd/m²: where PQ puts it at 58% and
// HLG at 75% signal. It becomes SDR white, so HDR footage looks as its SDR grade does.
constexpr double kReferenceWhite = 203;
// The display peak the HLG signal is rendered for (libzimg's HLG system gamma assumes it too).
constexpr double kHlgDisplayPeak = 1000;
// Where the highlight roll-off starts, in linear light relative to reference white: just below it,
// so reference white stays within a few code values of SDR white.
constexpr double kRollOffStart = 0.95;

// The brightest light in the frame relative to reference white: HLG's display peak; for PQ the
// content's own light level or its mastering display's peak, else the usual 1000 cd/m² grade.
double highlightPeak(const AVFrame* frame) {
  double nits = kHlgDisplayPeak;
  if (frame->color_trc == AVCOL_TRC_SMPTE2084) {
    const AVFrameSideData* light = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    const AVFrameSideData* mastering =
        av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    if (light && reinterpret_cast<const AVContentLightMetadata*>(light->data)->MaxCLL > 0) {
      nits = reinterpret_cast<const AVContentLightMetadata*>(light->data)->MaxCLL;
    } else if (mastering) {
      const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(mastering->data);
      if (display->has_luminance && display->max_luminance.num > 0) nits = av_q2d(display->max_luminance);
    }
  }
  return std::max(nits / kReferenceWhite, 1.0);
}

// The libavfilter chain from the frame to BGRA at `out`. Scaled in the first step, in linear light,
// so the rest runs on the reduced picture. Only HDR transfers get the highlight curve (mobius:
// identity below its start, then a smooth shoulder up to the peak, applied to the brightest
// component so hues stay); an SDR BT.2020 picture has nothing above white and is only converted.
std::string filterChain(const AVFrame* frame, QSize out) {
  const bool hdr = isHdrTransfer(frame->color_trc);
  std::string chain = "zscale=t=linear:npl=" + std::to_string(int(kReferenceWhite)) +
                      ":w=" + std::to_string(out.width()) + ":h=" + std::to_string(out.height()) +
                      zscaleInput(frame) + ",format=gbrpf32le,zscale=p=bt709,";
  if (hdr) {
    char curve[96];
    std::snprintf(curve, sizeof curve, "tonemap=tonemap=mobius:param=%.3f:peak=%.3f:desat=0,", kRollOffStart,
                  highlightPeak(frame));
    chain += curve;
  }
  return chain + "zscale=t=bt709:m=bt709:r=full,format=bgra";
}

}  // namespace

struct VideoFrameConverter::State {
  Shape shape;
  ScalerPtr scaler;
  std::unique_ptr<AVFilterGraph, GraphFree> graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  FramePtr filtered{av_frame_alloc()};
  // The converted frames' memory: a reader converts frame after frame of one size.
  PaddedFramePool targets;

  bool buildScaler(const AVFrame* frame, QSize out) {
    scaler.reset(sws_getContext(
        frame->width, frame->height, AVPixelFormat(frame->format), out.width(), out.height(), AV_PIX_FMT_BGRA,
        out.width() < frame->width ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) return false;
    // RGB and palette pictures pass through the scaler's YUV when resized: made and undone with one
    // matrix, or colours shift.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool rgb = layout && (layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
    const int* in = sws_getCoefficients(rgb ? SWS_CS_ITU709 : swsMatrix(frame));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), in, fullRange(frame) ? 1 : 0, bt709, 1, 0, 1 << 16, 1 << 16);
    return true;
  }

  bool buildGraph(const AVFrame* frame, QSize out) {
    graph.reset(avfilter_graph_alloc());
    if (!graph) return false;
    graph->nb_threads = 1;  // readers already run one per thread
    const std::string sourceArgs =
        "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
        ":pix_fmt=" + std::to_string(frame->format) + ":time_base=1/1:pixel_aspect=1/1";
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", sourceArgs.c_str(),
                                     nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0) {
      return false;
    }
    // zscale takes H.273 code points, which FFmpeg's colour enumerations share. The input's tags
    // are spelled out: the buffer source of this FFmpeg does not carry them to the first filter.
    const std::string chain = filterChain(frame, out);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const int parsed = avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return parsed >= 0 && avfilter_graph_config(graph.get(), nullptr) >= 0;
  }

  // Into a frame of the library's own making (a QImage's exact-size buffer would be overrun), which
  // the image then shares.
  QImage scale(const AVFrame* frame, QSize out) {
    FramePtr target = targets.frame(AV_PIX_FMT_BGRA, out.width(), out.height());
    if (!target) return {};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, target->data,
                  target->linesize) <= 0)
      return {};
    return imageOverFrame(std::move(target), QImage::Format_RGB32);
  }

  QImage filter(const AVFrame* frame, QSize out) {
    // The graph takes its own reference; the caller's frame stays untouched.
    if (av_buffersrc_write_frame(source, frame) < 0) return {};
    av_frame_unref(filtered.get());
    if (av_buffersink_get_frame(sink, filtered.get()) < 0) return {};
    if (filtered->width != out.width() || filtered->height != out.height()) return {};
    QImage image(out, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < out.height(); ++y) {
      std::memcpy(image.scanLine(y), filtered->data[0] + y * filtered->linesize[0], size_t(out.width()) * 4);
    }
    av_frame_unref(filtered.get());
    return image;
  }
};

VideoFrameConverter::VideoFrameConverter() : state_(std::make_unique<State>()) {}
VideoFrameConverter::~VideoFrameConverter() = default;

bool VideoFrameConverter::needsToneMapping(const AVFrame* frame) {
  return isHdrTransfer(frame->color_trc) || frame->color_primaries == AVCOL_PRI_BT2020 ||
         frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL;
}

QImage VideoFrameConverter::convert(const AVFrame* frame, QSize size) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);
  const bool toneMap = needsToneMapping(frame);
  const Shape shape = shapeOf(frame, size);
  if (!(shape == state_->shape) || (toneMap ? !state_->graph : !state_->scaler)) {
    state_->scaler.reset();
    state_->graph.reset();
    state_->shape = {};
    if (!(toneMap ? state_->buildGraph(frame, size) : state_->buildScaler(frame, size))) {
      state_->scaler.reset();
      state_->graph.reset();
      return {};
    }
    state_->shape = shape;
  }
  return toneMap ? state_->filter(frame, size) : state_->scale(frame, size);
}

}  // namespace zoetra
