// FilterRow and MaskSection: one filter of a clip in the effects panel (enable, move, reset,
// remove, amount and the kind's own settings), and the clip's mask (shape, feather, invert, brush
// and editing on the canvas).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class CanvasSlice;
class CanvasTools;
class DocumentWindowProperties;
class InspectorSlice;

// Every control writes the whole filter, changed, through setFilter under a name of its own; the
// row keeps nothing. The chroma key's eyedropper state is the model's, shared with the canvas.
// Made for one run of the panel: holds references into it, its actions capture copies.
class FilterRow {
 public:
  FilterRow(const DocumentWindowProperties& state, InspectorSlice& inspector, CanvasTools& tools,
            const ProjectSnapshot::Clip& clip, const ProjectSnapshot::Filter& filter, bool isFirst,
            bool isLast);
  void build(PanelBuilder& builder) const;

  static QString key(const QString& filterID, const QString& control);
  // The integer part of value × 100, then "%": 0.756 reads "75%", and a stored 0.42 "42%".
  static QString truncatedPercent(double value);
  static QString transparencyHint();
  // Entry `index` of the params, 0 past their end.
  static double param(const ProjectSnapshot::Filter& filter, std::size_t index);
  // The filter with entry `index` set, its params padded to four entries first.
  static ProjectSnapshot::Filter withParam(ProjectSnapshot::Filter filter, std::size_t index, double value);

 private:
  void buildHeader(PanelBuilder& builder) const;
  void buildKind(PanelBuilder& builder) const;
  void paramSlider(PanelBuilder& builder, const QString& control, const QString& label, std::size_t index,
                   double lower, double upper, double step, std::function<QString(double)> format) const;
  void buildChromaKey(PanelBuilder& builder) const;

  const DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  CanvasTools& tools_;
  const ProjectSnapshot::Clip& clip_;
  const ProjectSnapshot::Filter& filter_;
  bool isFirst_;
  bool isLast_;
};

class MaskSection {
 public:
  // The shapes offered; the tokens are the mask kinds' with "none" for no mask.
  enum class Choice { none, rect, ellipse, path, painted };

  MaskSection(CanvasSlice& canvas, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // The mask a choice writes: the present mask's rectangle, points, strokes, feather and inversion
  // kept (or the new mask's), and a path of fewer than three points given the default four.
  static ProjectSnapshot::Mask shaped(const std::optional<ProjectSnapshot::Mask>& present,
                                      ProjectSnapshot::MaskKind kind);
  static QString pathHint();
  static QString paintHint();

 private:
  void buildMask(PanelBuilder& builder, const ProjectSnapshot::Mask& mask) const;

  CanvasSlice& canvas_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
