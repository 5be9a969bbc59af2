// ExportFormat: the per-format table and the list of formats this build can write.
#include "Export/ExportFormat.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace zoetra {

namespace {

struct Row {
  const char16_t* raw;
  const char16_t* title;
  const char16_t* extension;
  const char16_t* mime;
  bool movie;
  bool transparency;
};

// One row per format, in declaration order.
constexpr Row kRows[] = {
    {u"gif", u"GIF", u"gif", u"image/gif", false, true},
    {u"mp4", u"MP4 (H.264)", u"mp4", u"video/mp4", true, false},
    {u"hevc", u"MOV (HEVC)", u"mov", u"video/quicktime", true, false},
    {u"hevc_alpha", u"MOV (HEVC with transparency)", u"mov", u"video/quicktime", true, true},
    {u"apng", u"Animated PNG", u"png", u"image/png", false, true},
    {u"png_sequence", u"PNG Sequence", u"", u"", false, true},
    {u"webp", u"Animated WebP", u"webp", u"image/webp", false, true},
};
static_assert(std::size(kRows) == ExportFormats::allCases.size());

const Row& row(ExportFormat format) { return kRows[static_cast<size_t>(format)]; }

}  // namespace

bool ExportFormats::canWriteWebP() {
  // libwebp is linked into the library; a zero version would mean a stub without an encoder.
  return WebPGetEncoderVersion() > 0 && WebPGetMuxVersion() > 0;
}

std::vector<ExportFormat> ExportFormats::available(const WebPProbe& probe) {
  std::vector<ExportFormat> formats;
  for (ExportFormat format : allCases) {
    if (format == ExportFormat::webp && !(probe && probe())) continue;
    formats.push_back(format);
  }
  return formats;
}

std::optional<QString> ExportFormats::unwritableReason(ExportFormat format) {
  if (format == ExportFormat::hevcAlpha) return QStringLiteral("This computer can't write it.");
  return std::nullopt;
}

QString rawValue(ExportFormat format) { return QString::fromUtf16(row(format).raw); }

std::optional<ExportFormat> exportFormatFromRaw(QStringView raw) {
  for (ExportFormat format : ExportFormats::allCases) {
    if (raw == QStringView(row(format).raw)) return format;
  }
  return std::nullopt;
}

QString title(ExportFormat format) { return QString::fromUtf16(row(format).title); }
QString fileExtension(ExportFormat format) { return QString::fromUtf16(row(format).extension); }
QString contentType(ExportFormat format) { return QString::fromUtf16(row(format).mime); }
bool isMovie(ExportFormat format) { return row(format).movie; }
bool keepsTransparency(ExportFormat format) { return row(format).transparency; }

}  // namespace zoetra
