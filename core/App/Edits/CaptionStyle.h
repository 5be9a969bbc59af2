// Caption styling for the placement presets: the measured size of a caption record, the title and
// bottom style fitted to the canvas width, and where a preset caption sits.
#pragma once

#include <functional>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// A caption's laid-out size in whole pixels.
struct TextSize {
  int width = 0;
  int height = 0;
};
// Measures a caption record; the renderer's layout in the application, a stand-in in tests.
using TextMeasure = std::function<TextSize(const ProjectSnapshot::Text&)>;
// The caption renderer's layout.
TextMeasure rendererTextMeasure();

namespace captions {

// The default string of a new caption of each preset: "Your text", "Top text", "Bottom text".
QString defaultString(ProjectSnapshot::TextPreset preset);
// Big white outlined capitals sized from the canvas height, shrunk by 0.88 up to twelve times
// while wider than 94% of the canvas. Nothing changes for `none`.
void applyStyle(ProjectSnapshot::TextPreset preset, ProjectSnapshot::Text& text,
                const ProjectSnapshot::Canvas& canvas, const TextMeasure& measure);
// Centred, unscaled and unrotated, its top (title) or bottom (bottom) edge 4% of the canvas height
// inside the canvas; `keeping` for `none`.
ProjectSnapshot::Transform presetTransform(ProjectSnapshot::TextPreset preset,
                                           const ProjectSnapshot::Text& text,
                                           const ProjectSnapshot::Canvas& canvas,
                                           const ProjectSnapshot::Transform& keeping);
// The record with its width and height from `measure`.
ProjectSnapshot::Text measured(ProjectSnapshot::Text text, const TextMeasure& measure);

}  // namespace captions
}  // namespace zoetra
