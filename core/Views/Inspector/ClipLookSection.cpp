// The clip's look (opacity, blend, fades) and framing (fit and crop) sections.
#include "Views/Inspector/ClipLookSection.h"

#include <algorithm>
#include <cmath>

#include "App/Model/DocumentWindowSlices.h"
#include "App/Model/EditFields.h"
#include "App/Model/MediaFiles.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"
#include "Views/Inspector/BlendMenu.h"
#include "Views/Inspector/ClipPositionSection.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using KeyProperty = ProjectSnapshot::KeyProperty;

constexpr double perSecond = static_cast<double>(Flicks::perSecond);

GSelectOption plain(const QVariant& value, const QString& title) {
  return GSelectOption{value, title, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

// --- Look ---

ClipLookSection::ClipLookSection(DocumentWindowSlices& model, const ProjectSnapshot::Clip& clip)
    : model_(model), clip_(clip) {}

double ClipLookSection::lengthSeconds(const ProjectSnapshot::Clip& clip) {
  return static_cast<double>(DocumentWindowSlices::length(clip)) / perSecond;
}

double ClipLookSection::fadeUpper(const ProjectSnapshot::Clip& clip) {
  return std::max(std::min(lengthSeconds(clip), 5.0), 0.1);
}

std::int64_t ClipLookSection::fadeFlicks(const ProjectSnapshot::Clip& clip, double seconds,
                                         std::int64_t otherFade) {
  const double limit = lengthSeconds(clip) - static_cast<double>(otherFade) / perSecond;
  return roundHalfAwayTo<std::int64_t>(std::min(seconds, limit) * perSecond);
}

QString ClipLookSection::opacityText(double value) { return printfText("%d", value) + QStringLiteral("%"); }

void ClipLookSection::build(PanelBuilder& b) const {
  DocumentWindowSlices& model = model_;
  const QString id = clip_.id;
  b.section(QStringLiteral("look"), QStringLiteral("Look"), QStringLiteral("drop-half"), [&] {
    buildOpacity(b);
    b.row(QStringLiteral("look.blend.row"), QStringLiteral("Blend"), [&] {
      b.select(QStringLiteral("look.blend"), QStringLiteral("Blend"), choiceValue(clip_.blend),
               BlendMenu::menuOptions(), [&model, id](const QVariant& mode) {
                 model.setClip(id, ClipFields{.blend = chosenCase<snapshot::Blend>(mode)},
                               QStringLiteral("Blend Mode"));
               });
    });
    buildFade(b, true);
    buildFade(b, false);
  });
}

void ClipLookSection::buildOpacity(PanelBuilder& b) const {
  DocumentWindowSlices& model = model_;
  const QString id = clip_.id;
  const double opacity = model.value(clip_, KeyProperty::opacity);
  b.hstack(QStringLiteral("look.opacity.row"), 2, [&] {
    b.slider(QStringLiteral("look.opacity"),
             {QStringLiteral("Opacity"), opacity, 0, 100, 1, 0, true, false, opacityText},
             [&model, id](double value) {
               model.setAnimated(id, {{KeyProperty::opacity, roundHalfAway(value)}},
                                 QStringLiteral("Clip Opacity"));
             })
        .align(Qt::AlignBottom)
        .stretch(1);
    ClipPositionSection::diamond(b, QStringLiteral("look.opacity.key"), model, clip_, KeyProperty::opacity,
                                 QStringLiteral("Opacity"))
        .align(Qt::AlignBottom);
  });
}

void ClipLookSection::buildFade(PanelBuilder& b, bool in) const {
  DocumentWindowSlices& model = model_;
  const ProjectSnapshot::Clip clip = clip_;
  const QString name = in ? QStringLiteral("Fade In") : QStringLiteral("Fade Out");
  const std::int64_t shown = in ? clip_.fadeIn : clip_.fadeOut;
  b.slider(in ? QStringLiteral("look.fade_in") : QStringLiteral("look.fade_out"),
           {name, static_cast<double>(shown) / perSecond, 0, fadeUpper(clip_), 0.1, 0, false, false,
            [](double value) { return printfText("%.1f s", value); }},
           [&model, clip, name, in](double seconds) {
             const std::int64_t flicks = fadeFlicks(clip, seconds, in ? clip.fadeOut : clip.fadeIn);
             model.setClip(clip.id, in ? ClipFields{.fadeIn = flicks} : ClipFields{.fadeOut = flicks}, name);
           });
}

// --- Framing ---

ClipFramingSection::ClipFramingSection(DocumentWindowSlices& model, const ProjectSnapshot::Clip& clip)
    : model_(model), clip_(clip) {}

void ClipFramingSection::build(PanelBuilder& b) const {
  DocumentWindowSlices& model = model_;
  const QString id = clip_.id;
  b.section(QStringLiteral("framing"), QStringLiteral("Framing"), QStringLiteral("crop"), [&] {
    b.row(QStringLiteral("framing.fit.row"), QStringLiteral("Fit"), [&] {
      using Fit = ProjectSnapshot::Fit;
      b.select(QStringLiteral("framing.fit"), QStringLiteral("Fit"), choiceValue(clip_.fit),
               {plain(choiceValue(Fit::fit), QStringLiteral("Fit")),
                plain(choiceValue(Fit::fill), QStringLiteral("Fill")),
                plain(choiceValue(Fit::stretch), QStringLiteral("Stretch"))},
               [&model, id](const QVariant& fit) {
                 model.setClip(id, ClipFields{.fit = chosenCase<Fit>(fit)}, QStringLiteral("Picture Fit"));
               });
    });
    b.hstack(QStringLiteral("framing.crop.row"), 8, [&] {
      b.button(QStringLiteral("framing.crop"), {QStringLiteral("Crop…"), QStringLiteral("crop")}, [&model] {
         model.beginCrop();
       }).enabled(model.mediaFiles().media().contains(clip_.asset));
      if (clip_.crop != ProjectSnapshot::Crop::full()) {
        b.button(QStringLiteral("framing.uncrop"), {QStringLiteral("Remove Crop")}, [&model, id] {
          model.setClip(id, ClipFields{.crop = ProjectSnapshot::Crop::full()}, QStringLiteral("Remove Crop"));
        });
      }
    });
  });
}

}  // namespace zoetra
