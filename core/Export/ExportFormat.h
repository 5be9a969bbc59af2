// ExportFormat: the closed list of formats an export can write, and what the rest asks of each.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zoetra {

// Declaration order is the order of every list of formats the user sees. Raw values are stored in
// presets and must stay as they are.
enum class ExportFormat : uint8_t { gif, mp4, hevc, hevcAlpha, apng, pngSequence, webp };

namespace ExportFormats {

inline constexpr std::array allCases{ExportFormat::gif,       ExportFormat::mp4,  ExportFormat::hevc,
                                     ExportFormat::hevcAlpha, ExportFormat::apng, ExportFormat::pngSequence,
                                     ExportFormat::webp};

// Whether this build can write animated WebP. Tests pass their own probe to available().
using WebPProbe = std::function<bool()>;
bool canWriteWebP();

// The formats this computer can write, in declaration order: all of them, WebP only when the probe
// says yes. Asked afresh on every call. `hevcAlpha` stays listed, for the presets that name it,
// though unwritableReason() gives a reason for it.
std::vector<ExportFormat> available(const WebPProbe& probe = canWriteWebP);

// Why this computer cannot write `format`, for a list that shows it disabled; nothing when it can.
// The HEVC encoder of this build (x265) writes no alpha layer, so `hevcAlpha` is refused.
std::optional<QString> unwritableReason(ExportFormat format);

}  // namespace ExportFormats

// "gif", "mp4", "hevc", "hevc_alpha", "apng", "png_sequence", "webp".
QString rawValue(ExportFormat format);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<ExportFormat> exportFormatFromRaw(QStringView raw);

// "GIF", "MP4 (H.264)", "MOV (HEVC)", ...
QString title(ExportFormat format);
// Without the dot; empty for a PNG sequence, which is a folder.
QString fileExtension(ExportFormat format);
// The MIME type of the written file; empty for a PNG sequence.
QString contentType(ExportFormat format);
bool isMovie(ExportFormat format);
// A GIF counts as keeping transparency; only the two opaque movie formats do not.
bool keepsTransparency(ExportFormat format);

}  // namespace zoetra
