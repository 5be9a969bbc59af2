// One filter of the effects panel and the clip's mask section.
#include "Views/Inspector/FilterRow.h"

#include <cmath>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GPanel.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using Filter = ProjectSnapshot::Filter;
using FilterKind = ProjectSnapshot::FilterKind;
using Mask = ProjectSnapshot::Mask;
using MaskKind = ProjectSnapshot::MaskKind;

// Every kind of the engine's table is offered; one added there fails the build here until it has a title.
QString maskKindTitle(MaskKind kind) {
  switch (kind) {
    case MaskKind::rect:
      return QStringLiteral("Rectangle");
    case MaskKind::ellipse:
      return QStringLiteral("Ellipse");
    case MaskKind::path:
      return QStringLiteral("Path");
    case MaskKind::painted:
      return QStringLiteral("Painted");
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return {};
}

}  // namespace

// Made for one run, like the clip and filter it refers to. The callbacks outlast it, so they copy
// the ids and the filter and keep references only to the inspector and the canvas tools.
FilterRow::FilterRow(const DocumentWindowProperties& state, InspectorSlice& inspector, CanvasTools& tools,
                     const ProjectSnapshot::Clip& clip, const Filter& filter, bool isFirst, bool isLast)
    : state_(state),
      inspector_(inspector),
      tools_(tools),
      clip_(clip),
      filter_(filter),
      isFirst_(isFirst),
      isLast_(isLast) {}

QString FilterRow::key(const QString& filterID, const QString& control) {
  // The filter's id keeps the controls of two filters of one kind apart: for an id f1 the amount
  // slider is filter.f1.amount.
  return QStringLiteral("filter.") + filterID + QLatin1Char('.') + control;
}

// For a stored 0.4199999869 the sum is 41.99999869 + 0.0001 = 42.00009869, cut to 42%. A real
// fraction is still dropped, so 0.429 also reads 42%. copysign turns the margin away from zero for
// negative values, so -0.42 reads -42%.
QString FilterRow::truncatedPercent(double value) {
  // The engine keeps params as 32-bit floats: 0.42 comes back as 0.4199999869, which must not read
  // 41%. The margin is far below a slider step and far above a float's error at this scale.
  return QString::number(static_cast<long long>(std::trunc(value * 100 + std::copysign(1e-4, value)))) +
         QLatin1Char('%');
}

QString FilterRow::transparencyHint() {
  return QStringLiteral(
      "Keyed areas show the tracks below, or the canvas background. Make the canvas transparent (Canvas) for "
      "a "
      "transparent GIF.");
}

double FilterRow::param(const Filter& filter, std::size_t index) {
  // A list too short for the index reads as 0, the same value withParam pads with, so what a
  // slider shows agrees with what the next write stores.
  return index < filter.params.size() ? filter.params[index] : 0;
}

Filter FilterRow::withParam(Filter filter, std::size_t index, double value) {
  // Up to three params are padded to four with zeros: {0.5} with 0.3 written at index 1 becomes
  // {0.5, 0.3, 0, 0}. An index past the end of the list, such as 4 in a list of four, changes
  // nothing.
  if (filter.params.size() <= 3) filter.params.resize(4, 0.0);
  if (index < filter.params.size()) filter.params[index] = value;
  return filter;
}

void FilterRow::build(PanelBuilder& b) const {
  b.vstack(key(filter_.id, QStringLiteral("row")), 4, QMargins(0, 4, 0, 4), [&] {
    buildHeader(b);
    const FilterTraits& traits = DocumentRules::traits(filter_.kind);
    // A fixed kind has no amount to set and goes straight from its header to the controls of
    // buildKind.
    if (!traits.fixed()) {
      InspectorSlice& inspector = inspector_;
      const QString clipID = clip_.id;
      // setFilter takes a whole filter, so each edit starts from this copy and changes one part of
      // it. The other fields go back as they were in this run, which is why the row has to be
      // described again after each change.
      const Filter filter = filter_;
      // Shown and stored in the same unit, with limits, step and text taken from the kind's
      // traits. The title is copied to name the edit. A switched-off filter keeps the slider but
      // disables it; the controls of buildKind are not tied to that switch.
      b.slider(
           key(filter_.id, QStringLiteral("amount")),
           PanelBuilder::Slider::plain(
               filter_.kind == FilterKind::chromaKey ? QStringLiteral("Tolerance") : QStringLiteral("Amount"),
               filter_.amount, traits.lower, traits.upper, traits.step,
               [kind = filter_.kind](double value) { return DocumentRules::traits(kind).format(value); }),
           [&inspector, clipID, filter, title = traits.title](double value) {
             Filter changed = filter;
             changed.amount = value;
             inspector.setFilter(clipID, changed, title);
           })
          .enabled(filter_.enabled);
    }
    buildKind(b);
    b.custom<GRule>(key(filter_.id, QStringLiteral("rule")), QStringLiteral("rule"),
                    [] { return new GRule(false); });
  });
}

void FilterRow::buildHeader(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString clipID = clip_.id;
  const QString id = filter_.id;
  const Filter filter = filter_;
  const QString title = DocumentRules::traits(filter_.kind).title;
  b.hstack(key(id, QStringLiteral("header")), 4, [&] {
    b.checkbox(key(id, QStringLiteral("enabled")), title, filter_.enabled,
               [&inspector, clipID, filter](bool on) {
                 Filter changed = filter;
                 changed.enabled = on;
                 inspector.setFilter(clipID, changed,
                                     on ? QStringLiteral("Enable Filter") : QStringLiteral("Disable Filter"));
               });
    b.spacer(key(id, QStringLiteral("space")));
    // The end rows leave the impossible direction out instead of disabling it. The last argument
    // of moveFilter is the direction: true for earlier, false for later.
    if (!isFirst_) {
      b.iconButton(
          key(id, QStringLiteral("earlier")),
          {QStringLiteral("chevron.up"), QStringLiteral("Move ") + title + QStringLiteral(" earlier")},
          [&inspector, clipID, id] { inspector.moveFilter(clipID, id, true); });
    }
    if (!isLast_) {
      b.iconButton(
          key(id, QStringLiteral("later")),
          {QStringLiteral("chevron.down"), QStringLiteral("Move ") + title + QStringLiteral(" later")},
          [&inspector, clipID, id] { inspector.moveFilter(clipID, id, false); });
    }
    // Amount and params only: a picked key colour or chosen false colours survive a reset.
    b.iconButton(key(id, QStringLiteral("reset")),
                 {QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset ") + title},
                 [&inspector, clipID, filter] {
                   const Filter defaults = DocumentRules::defaultFilter(filter.kind);
                   // Starting from the filter and not from the defaults also keeps its id and
                   // whether it is switched on.
                   Filter changed = filter;
                   changed.amount = defaults.amount;
                   changed.params = defaults.params;
                   inspector.setFilter(clipID, changed, QStringLiteral("Reset Filter"));
                 });
    b.iconButton(key(id, QStringLiteral("remove")),
                 {QStringLiteral("trash"), QStringLiteral("Remove ") + title, GButtonRole::danger},
                 [&inspector, clipID, id] { inspector.removeFilter(clipID, id); });
  });
}

void FilterRow::paramSlider(PanelBuilder& b, const QString& control, const QString& label, std::size_t index,
                            double lower, double upper, double step,
                            std::function<QString(double)> format) const {
  // Backs each numeric setting that lives in params. The same index is used for reading and
  // writing, and the control name must be unique within the filter because it ends the key. The
  // format affects the text alone: a softness of 0.25 reads 25% and is stored as 0.25.
  InspectorSlice& inspector = inspector_;
  const QString clipID = clip_.id;
  const Filter filter = filter_;
  b.slider(key(filter_.id, control),
           PanelBuilder::Slider::plain(label, param(filter_, index), lower, upper, step, std::move(format)),
           [&inspector, clipID, filter, index](double value) {
             inspector.setFilter(clipID, withParam(filter, index, value), QStringLiteral("Filter Setting"));
           });
}

void FilterRow::buildKind(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString clipID = clip_.id;
  const Filter filter = filter_;
  // Only kinds with settings beyond the amount have a case. The default leaves the rest with
  // nothing more, so a new kind compiles here without being given controls.
  switch (filter_.kind) {
    case FilterKind::sharpen:
      // The step of half a pixel needs the one decimal: 2.5 reads 2.5 px.
      paramSlider(b, QStringLiteral("radius"), QStringLiteral("Radius"), 0, 0.5, 10, 0.5,
                  [](double value) { return printfText("%.1f px", value); });
      break;
    case FilterKind::vignette:
      // Stored as a fraction that may exceed 1, so the range of 0.2 to 1.5 reads 20% to 150%.
      paramSlider(b, QStringLiteral("radius"), QStringLiteral("Radius"), 0, 0.2, 1.5, 0.01,
                  &truncatedPercent);
      break;
    case FilterKind::falseColor:
      // The two wells write different fields of the same filter, color for the shadows and color2
      // for the highlights, and each passes the other colour on unchanged.
      b.row(key(filter_.id, QStringLiteral("shadows.row")), QStringLiteral("Shadows"), [&] {
        b.colorWell(key(filter_.id, QStringLiteral("shadows")), QStringLiteral("Shadow color"), filter_.color,
                    false, [&inspector, clipID, filter](const QString& hex) {
                      Filter changed = filter;
                      changed.color = hex;
                      inspector.setFilter(clipID, changed, QStringLiteral("False Color"));
                    });
      });
      b.row(key(filter_.id, QStringLiteral("highlights.row")), QStringLiteral("Highlights"), [&] {
        b.colorWell(key(filter_.id, QStringLiteral("highlights")), QStringLiteral("Highlight color"),
                    filter_.color2, false, [&inspector, clipID, filter](const QString& hex) {
                      Filter changed = filter;
                      changed.color2 = hex;
                      inspector.setFilter(clipID, changed, QStringLiteral("False Color"));
                    });
      });
      break;
    case FilterKind::chromaKey:
      buildChromaKey(b);
      break;
    default:
      break;
  }
}

void FilterRow::buildChromaKey(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  CanvasTools& tools = tools_;
  const QString clipID = clip_.id;
  const Filter filter = filter_;
  const QString id = filter_.id;
  // The canvas tools hold at most one armed filter id. An empty optional equals no id, so with the
  // eyedropper off every chroma key row reads false.
  const bool picking = tools_.eyedropperFilter() == id;
  b.hstack(key(id, QStringLiteral("key.row")), 8, [&] {
    b.colorWell(key(id, QStringLiteral("key")), QStringLiteral("Key color"), filter_.color, false,
                [&inspector, clipID, filter](const QString& hex) {
                  Filter changed = filter;
                  changed.color = hex;
                  inspector.setFilter(clipID, changed, QStringLiteral("Key Color"));
                })
        .stretch(1);
    // Only arms or disarms the eyedropper; unlike the colour well beside it, this button writes no
    // colour.
    b.button(key(id, QStringLiteral("pick")),
             {picking ? QStringLiteral("Click the canvas\u2026") : QStringLiteral("Pick"),
              QStringLiteral("eyedropper"), picking ? GButtonRole::primary : GButtonRole::secondary},
             [&tools, id] {
               // Asked again at the click, since picking tells only how things stood when the row
               // was described. A second click on the armed row cancels, while a click when
               // another filter is armed starts the eyedropper for this one.
               if (tools.eyedropperFilter() == id)
                 tools.endEyedropper();
               else
                 tools.startEyedropper(id);
             })
        .tooltip(QStringLiteral("Pick the key colour from the canvas"));
  });
  // Softness is params[0] and spill is params[1]. With an empty list, setting spill to 0.4 stores
  // {0, 0.4, 0, 0}, so softness stays at the 0 it already showed.
  paramSlider(b, QStringLiteral("softness"), QStringLiteral("Softness"), 0, 0, 1, 0.01, &truncatedPercent);
  paramSlider(b, QStringLiteral("spill"), QStringLiteral("Spill Suppression"), 1, 0, 1, 0.01,
              &truncatedPercent);
  // The advice is pointless on a canvas that is already transparent, and without a snapshot there
  // is no canvas to ask, so both cases show no hint.
  if (const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
      snapshot && !snapshot->canvas.isTransparent()) {
    b.status(key(id, QStringLiteral("hint")), transparencyHint(), GBadgeTone::neutral);
  }
}

// --- Mask ---

MaskSection::MaskSection(CanvasSlice& canvas, const ProjectSnapshot::Clip& clip)
    : canvas_(canvas), clip_(clip) {}

QString MaskSection::pathHint() {
  return QStringLiteral(
      "Drag the points; Alt+click the outline to add one, Ctrl+click a point to remove it.");
}

QString MaskSection::paintHint() {
  return QStringLiteral("Paint where the picture moves; hold Ctrl to erase.");
}

Mask MaskSection::shaped(const std::optional<Mask>& present, MaskKind kind) {
  // Changes the kind and carries the rest over, including what the new kind may not use. Going
  // from ellipse to path and back therefore finds the old rectangle, and painted strokes survive a
  // detour through another shape.
  Mask mask;
  mask.kind = kind;
  mask.rect = present ? present->rect : std::vector<double>{0.3, 0.3, 0.4, 0.4};
  mask.points = present ? present->points : std::vector<snapshot::Point>{};
  // Two points or fewer enclose no area, so a path then starts as a square with corners at 0.3 and
  // 0.7. That matches the default rect, where 0.3 + 0.4 = 0.7. Three or more points are kept as
  // they are.
  if (kind == MaskKind::path && mask.points.size() <= 2)
    mask.points = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
  mask.strokes = present ? present->strokes : std::vector<ProjectSnapshot::Stroke>{};
  // A first mask starts with a feather of 8 and is not inverted.
  mask.feather = present ? present->feather : 8;
  mask.invert = present && present->invert;
  return mask;
}

void MaskSection::build(PanelBuilder& b) const {
  CanvasSlice& canvas = canvas_;
  const QString clipID = clip_.id;
  // Copied because the callback of the select needs it after this run, both to tell whether there
  // is a mask to remove and as the base that shaped carries over.
  const std::optional<Mask> present = clip_.mask;
  b.section(QStringLiteral("mask"), QStringLiteral("Mask"), QStringLiteral("selection"), [&] {
    b.row(QStringLiteral("mask.shape.row"), QStringLiteral("Shape"), [&] {
      const auto option = [](const QString& value, const QString& title) {
        return GSelectOption{value, title, std::nullopt, std::nullopt, std::nullopt};
      };
      // None is no MaskKind, so it is added by hand ahead of the enum's cases. Their raw values
      // serve as option values, which lets the callback turn a choice back into a kind.
      QList<GSelectOption> shapes{option(QStringLiteral("none"), QStringLiteral("None"))};
      for (MaskKind kind : snapshot::allCases<MaskKind>()) {
        shapes << option(QString::fromLatin1(snapshot::rawValue(kind)), maskKindTitle(kind));
      }
      const QString shown =
          present ? QString::fromLatin1(snapshot::rawValue(present->kind)) : QStringLiteral("none");
      b.select(QStringLiteral("mask.shape"), QStringLiteral("Mask shape"), shown, shapes,
               [&canvas, clipID, present](const QVariant& raw) {
                 const QString choice = raw.toString();
                 // Has to be caught before the conversion below, which knows only the raw values
                 // of mask kinds.
                 if (choice == QStringLiteral("none")) {
                   // No mask to remove writes nothing, so no step is recorded.
                   if (present) canvas.setMask(clipID, std::nullopt, QStringLiteral("Remove Mask"));
                   // Editing ends even if there was no mask to remove.
                   canvas.canvasTools().editMask(false);
                   return;
                 }
                 const std::optional<MaskKind> kind = snapshot::fromRawValue<MaskKind>(choice.toStdString());
                 // Text that names no kind leaves both the mask and the editing state untouched.
                 if (!kind) return;
                 canvas.setMask(clipID, shaped(present, *kind), QStringLiteral("Mask Shape"));
                 // Comes after setMask, so editing is switched on once the mask has been handed to
                 // the clip.
                 canvas.canvasTools().editMask(true);
               });
    });
    if (present) buildMask(b, *present);
  });
}

void MaskSection::buildMask(PanelBuilder& b, const Mask& mask) const {
  CanvasSlice& canvas = canvas_;
  const QString clipID = clip_.id;
  // The text cuts the fraction off while the mask keeps it: a feather of 8.5 reads 8 px and stays
  // 8.5 until the slider writes a new value.
  b.slider(QStringLiteral("mask.feather"),
           PanelBuilder::Slider::plain(QStringLiteral("Feather"), mask.feather, 0, 60, 1,
                                       [](double value) {
                                         return QString::number(static_cast<long long>(std::trunc(value))) +
                                                QStringLiteral(" px");
                                       }),
           [&canvas, clipID, mask](double value) {
             // setMask takes the whole mask, so the copy from this run supplies the shape, strokes
             // and other fields that this edit leaves alone. The invert and clear callbacks work
             // the same way.
             Mask changed = mask;
             changed.feather = value;
             canvas.setMask(clipID, changed, QStringLiteral("Mask Feather"));
           });
  b.checkbox(QStringLiteral("mask.invert"), QStringLiteral("Invert"), mask.invert,
             [&canvas, clipID, mask](bool on) {
               Mask changed = mask;
               changed.invert = on;
               canvas.setMask(clipID, changed, QStringLiteral("Invert Mask"));
             });
  if (mask.kind == MaskKind::path)
    b.status(QStringLiteral("mask.path.hint"), pathHint(), GBadgeTone::neutral);
  // The radius is a fraction and the slider works in percent: 0.05 shows as 5.0%, and choosing 7.5
  // stores 0.075. The limits of 1 and 25 stand for 0.01 and 0.25.
  if (mask.kind == MaskKind::painted) {
    // The brush belongs to the window, not the project: no edit and no undo step.
    b.slider(
        QStringLiteral("mask.brush"),
        PanelBuilder::Slider::plain(QStringLiteral("Brush Size"), canvas_.canvasTools().brushRadius() * 100,
                                    1, 25, 0.5, [](double value) { return printfText("%.1f%%", value); }),
        [&canvas](double value) { canvas.canvasTools().chooseBrushRadius(value / 100); });
    b.status(QStringLiteral("mask.paint.hint"), paintHint(), GBadgeTone::neutral);
  }
  b.hstack(QStringLiteral("mask.buttons"), 8, [&] {
    // Settles the button's text and role for this run. The click reads the state afresh and flips
    // it, so it acts on how things stand by then.
    const bool editing = canvas_.canvasTools().maskEditing();
    b.button(
        QStringLiteral("mask.edit"),
        {editing ? QStringLiteral("Done Editing") : QStringLiteral("Edit on Canvas"),
         QStringLiteral("pencil.tip.crop.circle"), editing ? GButtonRole::primary : GButtonRole::secondary},
        [&canvas] { canvas.canvasTools().editMask(!canvas.canvasTools().maskEditing()); });
    // Strokes can linger in a mask that has since taken another shape, so the kind is checked too
    // and Clear shows only where the strokes are in use.
    if (mask.kind == MaskKind::painted && !mask.strokes.empty()) {
      b.button(QStringLiteral("mask.clear"), {QStringLiteral("Clear")}, [&canvas, clipID, mask] {
        Mask changed = mask;
        // Empties the strokes and keeps the mask with its feather and inversion, whereas choosing
        // None removes it from the clip.
        changed.strokes.clear();
        canvas.setMask(clipID, changed, QStringLiteral("Clear Mask"));
      });
    }
  });
}

}  // namespace zoetra
