// The caption's entrance animation: preset, length and slide side.
#include "Views/Inspector/TextAnimationSection.h"

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/InspectorSlice.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

// Lays out the entrance animation of a caption and sends changes to the inspector slice. build
// reads preset and options back from the clip, then adds the style select, the duration slider and
// the side select, stopping early when the preset has no use for the next one. Each handler sends
// the clip's id and the preset, plus the option it leaves alone, so changing one does not reset
// the other.
TextAnimationSection::TextAnimationSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), clip_(clip) {}

void TextAnimationSection::build(PanelBuilder& b) const {
  // The handlers capture this reference and a copy of the id, not this section, because they can
  // fire after the section is gone.
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  const TextAnimation preset = DocumentRules::textAnimation(clip_);
  // Unrecognised options (keyframes edited by hand) fall back to what the preset would write.
  const TextAnimationOptions shown = DocumentRules::textAnimationOptions(clip_).value_or(TextAnimationOptions{
      DocumentRules::defaultSeconds(preset, clip_.text.value_or(ProjectSnapshot::Text{})),
      AnimationDirection::left});

  b.section(QStringLiteral("animation"), QStringLiteral("Animation"), QStringLiteral("sparkle"), [&] {
    b.row(QStringLiteral("animation.style.row"), QStringLiteral("Style"), [&] {
      QList<GSelectOption> options;
      for (const TextAnimation animation : allTextAnimations)
        options.push_back(
            {rawValue(animation), title(animation), std::nullopt, group(animation), std::nullopt});
      b.select(QStringLiteral("animation.style"), QStringLiteral("Animation"), rawValue(preset), options,
               [&inspector, id](const QVariant& raw) {
                 // A raw value that names no preset is ignored. No options are passed along, so
                 // the previous preset's length and side are not carried over.
                 if (const auto chosen = textAnimationFromRaw(raw.toString()))
                   inspector.applyTextAnimation(id, *chosen, std::nullopt);
               });
    });
    // Leaves only the section's closure: without an animation the Style row stands alone.
    if (preset == TextAnimation::none) return;
    // A stored length past the range (a long typed caption) stays as it is until the slider moves.
    b.slider(QStringLiteral("animation.duration"),
             {QStringLiteral("Duration"), shown.seconds, minSeconds, maxSeconds, 0.05, 0, false, false,
              [](double value) { return printfText("%.2f s", value); }},
             [&inspector, id, preset, shown](double seconds) {
               // The side shown goes along unchanged with the new length.
               inspector.applyTextAnimation(id, preset, TextAnimationOptions{seconds, shown.direction});
             });
    if (!hasDirection(preset)) return;
    b.row(QStringLiteral("animation.from.row"), QStringLiteral("From"), [&] {
      QList<GSelectOption> sides;
      for (const AnimationDirection side : allAnimationDirections)
        sides.push_back({rawValue(side), title(side), std::nullopt, std::nullopt, std::nullopt});
      b.select(QStringLiteral("animation.from"), QStringLiteral("From"), rawValue(shown.direction), sides,
               [&inspector, id, preset, shown](const QVariant& raw) {
                 for (const AnimationDirection side : allAnimationDirections) {
                   // Sides are matched by raw value, so an unknown choice applies nothing.
                   if (rawValue(side) == raw.toString())
                     inspector.applyTextAnimation(id, preset, TextAnimationOptions{shown.seconds, side});
                 }
               });
    });
  });
}

}  // namespace zoetra
