// The selected transition's kind, duration, dip colour and removal.
#include "Views/Inspector/TransitionSection.h"

#include <algorithm>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/EditFields.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Base/Rounding.h"
#include "Engine/EngineError.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using TransitionKind = ProjectSnapshot::TransitionKind;

// A double, so that dividing a length by it keeps the fraction of a second; integer division would
// cut 2.5 s to 2.
constexpr double perSecond = static_cast<double>(Flicks::perSecond);

// Length in flicks of the clip with this id, or 0 when no clip has it, which lets upperBound go on
// without a special case.
std::int64_t lengthOf(const std::vector<ProjectSnapshot::Clip>& clips, const QString& id) {
  const auto found = std::find_if(clips.begin(), clips.end(),
                                  [&](const ProjectSnapshot::Clip& clip) { return clip.id == id; });
  return found == clips.end() ? 0 : DocumentRules::length(*found);
}

}  // namespace

TransitionSection::TransitionSection(TimelineSlice& timeline, const ProjectSnapshot::Transition& transition)
    : timeline_(timeline), transition_(transition) {}

double TransitionSection::upperBound(const std::vector<ProjectSnapshot::Clip>& clips,
                                     const ProjectSnapshot::Transition& transition) {
  const std::int64_t shorter = std::min(lengthOf(clips, transition.left), lengthOf(clips, transition.right));
  // Clips of 6 s and 2.5 s give 2.5, clips of 10 s and 8 s give 4, and a missing clip gives 0,
  // raised to 0.2. The floor lies above the slider's minimum of 0.1, so its range can't become
  // empty or inverted.
  return std::max(std::min(static_cast<double>(shorter) / perSecond, 4.0), 0.2);
}

void TransitionSection::build(PanelBuilder& b) const {
  // The handlers below run when a control is used, after this section may be gone. They therefore
  // hold the timeline itself and a copy of the id, and must not capture this or transition_.
  TimelineSlice& timeline = timeline_;
  const QString id = transition_.id;
  b.section(
      QStringLiteral("transition"), QStringLiteral("Transition"), QStringLiteral("arrows-left-right"), [&] {
        b.row(QStringLiteral("transition.kind.row"), QStringLiteral("Kind"), [&] {
          QList<GSelectOption> kinds;
          // The index is cast straight to the kind, so the enum's values must run from 0 without
          // gaps, in the order of the token table. Options and current selection both go through
          // choiceValue, which lets them match.
          for (std::size_t i = 0; i < snapshot::EnumTable<TransitionKind>::tokens.size(); ++i) {
            const auto kind = static_cast<TransitionKind>(i);
            kinds.push_back(
                {choiceValue(kind), snapshot::title(kind), std::nullopt, std::nullopt, std::nullopt});
          }
          b.select(QStringLiteral("transition.kind"), QStringLiteral("Kind"), choiceValue(transition_.kind),
                   kinds, [&timeline, id](const QVariant& raw) {
                     // Just the changed field is named in each edit, and each edit carries its own
                     // undo name.
                     timeline.setTransition(id, TransitionFields{.kind = chosenCase<TransitionKind>(raw)},
                                            QStringLiteral("Transition Kind"));
                   });
        });
        // A stored duration past the bound (a neighbour trimmed later) stays until the slider moves.
        b.slider(QStringLiteral("transition.duration"),
                 {QStringLiteral("Duration"), static_cast<double>(transition_.duration) / perSecond, 0.1,
                  upperBound(timeline.allClips(), transition_), 0.05, 0, false, false,
                  [](double value) { return printfText("%.2f s", value); }},
                 [&timeline, id](double seconds) {
                   // Seconds go back to whole flicks by rounding: a product that lands a hair
                   // under a whole number would lose one flick if it were truncated.
                   timeline.setTransition(
                       id, TransitionFields{.duration = roundHalfAwayTo<std::int64_t>(seconds * perSecond)},
                       QStringLiteral("Transition Duration"));
                 });
        // The note is read from the panels on each run; the row is left out when there is none.
        if (const std::optional<QString>& note = timeline_.panels().transitionNote())
          b.status(QStringLiteral("transition.note"), *note, GBadgeTone::neutral);
        // Only a dip has a colour to choose. The test reads the stored kind, so the row comes or
        // goes with the next run after the kind changes.
        if (transition_.kind == TransitionKind::dip) {
          b.row(QStringLiteral("transition.color.row"), QStringLiteral("Color"), [&] {
            b.colorWell(QStringLiteral("transition.color"), QStringLiteral("Dip color"), transition_.color,
                        false, [&timeline, id](const QString& hex) {
                          timeline.setTransition(id, TransitionFields{.color = hex},
                                                 QStringLiteral("Dip Color"));
                        });
          });
        }
        b.button(QStringLiteral("transition.remove"),
                 {QStringLiteral("Remove Transition"), {}, GButtonRole::danger, GButtonSize::small},
                 [&timeline, id] { timeline.removeTransition(id); });
      });
}

}  // namespace zoetra
