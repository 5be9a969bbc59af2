// The recording sources' names and titles.
#include "Capture/CaptureSource.h"

namespace zoetra::CaptureSources {

namespace {

// Keeps the texts of each source in one constant table, indexed by the enumerator's position, so
// rows and enumerators must change together. Reading a raw value back compares the text with the
// same table, which keeps both directions in step.
struct Names {
  const char* raw;
  const char* segment;
  const char* primary;
};

// In the order of the enumeration.
constexpr Names names[] = {
    {"area", "Screen Area", "Select Area…"},
    {"picker", "Window or Display", "Choose Window or Display…"},
    {"camera", "Camera", "Record"},
};

const Names& of(CaptureSource source) { return names[static_cast<int>(source)]; }

}  // namespace

QString rawValue(CaptureSource source) { return QString::fromLatin1(of(source).raw); }

std::optional<CaptureSource> fromRawValue(const QString& text) {
  for (CaptureSource source : all)
    if (rawValue(source) == text) return source;
  return std::nullopt;
}

// The titles are decoded as UTF-8 because the table's "…" is outside Latin-1.
QString segmentTitle(CaptureSource source) { return QString::fromUtf8(of(source).segment); }

QString primaryTitle(CaptureSource source) { return QString::fromUtf8(of(source).primary); }

}  // namespace zoetra::CaptureSources
