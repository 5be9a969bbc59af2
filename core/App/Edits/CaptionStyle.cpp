// The preset caption style and placement.
#include "App/Edits/CaptionStyle.h"

#include <algorithm>

#include "Render/TextRasterizer.h"

namespace zoetra {

TextMeasure rendererTextMeasure() {
  return [](const ProjectSnapshot::Text& text) {
    const TextRasterizer::Layout layout = TextRasterizer::layout(text);
    return TextSize{layout.width, layout.height};
  };
}

namespace captions {

using TextPreset = ProjectSnapshot::TextPreset;

QString defaultString(TextPreset preset) {
  switch (preset) {
    case TextPreset::title:
      return QStringLiteral("Top text");
    case TextPreset::bottom:
      return QStringLiteral("Bottom text");
    case TextPreset::none:
      break;
  }
  return QStringLiteral("Your text");
}

void applyStyle(TextPreset preset, ProjectSnapshot::Text& text, const ProjectSnapshot::Canvas& canvas,
                const TextMeasure& measure) {
  if (preset == TextPreset::none) return;
  text.preset = preset;
  // The name written whatever face the renderer substitutes for it.
  text.font = QStringLiteral("Impact");
  text.color = QStringLiteral("#FFFFFFFF");
  text.allCaps = true;
  text.alignment = ProjectSnapshot::TextAlignment::center;
  text.size = std::max(static_cast<double>(canvas.height) * 0.14, 12.0);
  text.stroke.color = QStringLiteral("#000000FF");
  text.stroke.width = std::max(text.size * 0.08, 1.0);
  const auto limit = static_cast<std::int64_t>(static_cast<double>(canvas.width) * 0.94);
  // A bounded number of rounds rather than a loop until it fits: a caption too long for any size
  // stops at about a fifth of its first size instead of vanishing.
  for (int round = 0; round < 12; ++round) {
    if (measure(text).width <= limit) continue;
    text.size *= 0.88;
    text.stroke.width = std::max(text.size * 0.08, 1.0);
  }
}

ProjectSnapshot::Transform presetTransform(TextPreset preset, const ProjectSnapshot::Text& text,
                                           const ProjectSnapshot::Canvas& canvas,
                                           const ProjectSnapshot::Transform& keeping) {
  if (preset == TextPreset::none) return keeping;
  const double height = static_cast<double>(canvas.height);
  const double half = static_cast<double>(text.height) / 2;
  ProjectSnapshot::Transform placed;
  placed.y = preset == TextPreset::title ? (0.04 * height + half) / height : (0.96 * height - half) / height;
  return placed;
}

ProjectSnapshot::Text measured(ProjectSnapshot::Text text, const TextMeasure& measure) {
  const TextSize size = measure(text);
  text.width = size.width;
  text.height = size.height;
  return text;
}

}  // namespace captions
}  // namespace zoetra
