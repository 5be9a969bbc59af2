// CaptureSource: what a new recording records, in the order the New Recording window offers it.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zoetra {

enum class CaptureSource { area, picker, camera };

namespace CaptureSources {

inline constexpr std::array<CaptureSource, 3> all = {CaptureSource::area, CaptureSource::picker,
                                                     CaptureSource::camera};

// "area", "picker", "camera".
QString rawValue(CaptureSource source);
// Exactly the three raw values; any other text gives none.
std::optional<CaptureSource> fromRawValue(const QString& text);
// "Screen Area", "Window or Display", "Camera".
QString segmentTitle(CaptureSource source);
// "Select Area…", "Choose Window or Display…", "Record".
QString primaryTitle(CaptureSource source);

}  // namespace CaptureSources
}  // namespace zoetra
