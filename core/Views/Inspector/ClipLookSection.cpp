// The clip's look (opacity, blend, fades) and framing (fit and crop) sections.
#include "Views/Inspector/ClipLookSection.h"

#include <algorithm>
#include <cmath>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/EditFields.h"
#include "App/Model/Window/InspectorSlice.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"
#include "Views/Inspector/BlendMenu.h"
#include "Views/Inspector/ClipPositionSection.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using KeyProperty = ProjectSnapshot::KeyProperty;

// Describes how a clip is composited and framed, and turns slider positions into the values the
// project stores. Opacity goes through setAnimated, because it can carry keys and is shown at the
// play-head; blend, fades, fit and crop are plain clip fields written with setClip. Fades are
// shown in seconds and stored in flicks, and the limit that keeps both within the clip is applied
// on writing, not in the slider's range. Each action works from copies taken during the run.
constexpr double perSecond = static_cast<double>(Flicks::perSecond);

// Fills in only the value and the title, for a menu without sections.
GSelectOption plain(const QVariant& value, const QString& title) {
  return GSelectOption{value, title, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

// --- Look ---

ClipLookSection::ClipLookSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), clip_(clip) {}

double ClipLookSection::lengthSeconds(const ProjectSnapshot::Clip& clip) {
  return static_cast<double>(DocumentRules::length(clip)) / perSecond;
}

// A 12 s clip gives 5, a 3 s clip gives 3, and a 0.04 s clip gives 0.1, so the slider's range
// never shrinks to nothing.
double ClipLookSection::fadeUpper(const ProjectSnapshot::Clip& clip) {
  return std::max(std::min(lengthSeconds(clip), 5.0), 0.1);
}

// In a 4 s clip whose other fade lasts 3 s, the limit is 1 s: asking for 2 s stores 1 s, while
// asking for 0.5 s stores 0.5 s.
std::int64_t ClipLookSection::fadeFlicks(const ProjectSnapshot::Clip& clip, double seconds,
                                         std::int64_t otherFade) {
  const double limit = lengthSeconds(clip) - static_cast<double>(otherFade) / perSecond;
  return roundHalfAwayTo<std::int64_t>(std::min(seconds, limit) * perSecond);
}

QString ClipLookSection::opacityText(double value) { return printfText("%d", value) + QStringLiteral("%"); }

void ClipLookSection::build(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  b.section(QStringLiteral("look"), QStringLiteral("Look"), QStringLiteral("drop-half"), [&] {
    buildOpacity(b);
    b.row(QStringLiteral("look.blend.row"), QStringLiteral("Blend"), [&] {
      // The current mode is passed in the same form as the options' values so that the menu can
      // find it; chosenCase turns the picked value back into a mode.
      b.select(QStringLiteral("look.blend"), QStringLiteral("Blend"), choiceValue(clip_.blend),
               BlendMenu::menuOptions(), [&inspector, id](const QVariant& mode) {
                 inspector.setClip(id, ClipFields{.blend = chosenCase<snapshot::Blend>(mode)},
                                   QStringLiteral("Blend Mode"));
               });
    });
    buildFade(b, true);
    buildFade(b, false);
  });
}

void ClipLookSection::buildOpacity(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  // Read once here, so the slider shows the value at the play-head rather than one fixed for the
  // whole clip.
  const double opacity = inspector.value(clip_, KeyProperty::opacity);
  b.hstack(QStringLiteral("look.opacity.row"), 2, [&] {
    b.slider(QStringLiteral("look.opacity"),
             {QStringLiteral("Opacity"), opacity, 0, 100, 1, 0, true, false, opacityText},
             [&inspector, id](double value) {
               // Rounded to a whole percent before writing: 37.5 is stored as 38.
               inspector.setAnimated(id, {{KeyProperty::opacity, roundHalfAway(value)}},
                                     QStringLiteral("Clip Opacity"));
             })
        .align(Qt::AlignBottom)
        .stretch(1);
    ClipPositionSection::diamond(b, QStringLiteral("look.opacity.key"), inspector, clip_,
                                 KeyProperty::opacity, QStringLiteral("Opacity"))
        .align(Qt::AlignBottom);
  });
}

// Serves both fades: the flag picks the control's key, its name, which is also the undo name, and
// the field that is shown and written.
void ClipLookSection::buildFade(PanelBuilder& b, bool in) const {
  InspectorSlice& inspector = inspector_;
  // The action needs the clip's length and its other fade, so the whole clip is copied.
  const ProjectSnapshot::Clip clip = clip_;
  const QString name = in ? QStringLiteral("Fade In") : QStringLiteral("Fade Out");
  const std::int64_t shown = in ? clip_.fadeIn : clip_.fadeOut;
  b.slider(in ? QStringLiteral("look.fade_in") : QStringLiteral("look.fade_out"),
           {name, static_cast<double>(shown) / perSecond, 0, fadeUpper(clip_), 0.1, 0, false, false,
            [](double value) { return printfText("%.1f s", value); }},
           [&inspector, clip, name, in](double seconds) {
             // The limit comes from the opposite fade: a new fade in is held against the fade out,
             // and the other way round.
             const std::int64_t flicks = fadeFlicks(clip, seconds, in ? clip.fadeOut : clip.fadeIn);
             inspector.setClip(clip.id, in ? ClipFields{.fadeIn = flicks} : ClipFields{.fadeOut = flicks},
                               name);
           });
}

// --- Framing ---

ClipFramingSection::ClipFramingSection(InspectorSlice& inspector, CanvasSlice& canvas,
                                       const MediaFiles& files, const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), canvas_(canvas), files_(files), clip_(clip) {}

void ClipFramingSection::build(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  CanvasSlice& canvas = canvas_;
  const QString id = clip_.id;
  b.section(QStringLiteral("framing"), QStringLiteral("Framing"), QStringLiteral("crop"), [&] {
    b.row(QStringLiteral("framing.fit.row"), QStringLiteral("Fit"), [&] {
      using Fit = ProjectSnapshot::Fit;
      // The options are built from the same enumerators that chosenCase reads back, so a new fit
      // needs only its own line here.
      b.select(QStringLiteral("framing.fit"), QStringLiteral("Fit"), choiceValue(clip_.fit),
               {plain(choiceValue(Fit::fit), QStringLiteral("Fit")),
                plain(choiceValue(Fit::fill), QStringLiteral("Fill")),
                plain(choiceValue(Fit::stretch), QStringLiteral("Stretch"))},
               [&inspector, id](const QVariant& fit) {
                 inspector.setClip(id, ClipFields{.fit = chosenCase<Fit>(fit)},
                                   QStringLiteral("Picture Fit"));
               });
    });
    b.hstack(QStringLiteral("framing.crop.row"), 8, [&] {
      // Cropping can start only when the clip's file is loaded. beginCrop is given no clip, so it
      // works from the canvas's own state and not from the clip described here.
      b.button(QStringLiteral("framing.crop"), {QStringLiteral("Crop…"), QStringLiteral("crop")}, [&canvas] {
         canvas.beginCrop();
       }).enabled(files_.media().contains(clip_.asset));
      // Shown only while there is a crop to remove; writing the full frame makes the button go
      // away on the next run.
      if (clip_.crop != ProjectSnapshot::Crop::full()) {
        b.button(QStringLiteral("framing.uncrop"), {QStringLiteral("Remove Crop")}, [&inspector, id] {
          inspector.setClip(id, ClipFields{.crop = ProjectSnapshot::Crop::full()},
                            QStringLiteral("Remove Crop"));
        });
      }
    });
  });
}

}  // namespace zoetra
